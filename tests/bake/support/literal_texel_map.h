// The oracle of the smoothing filter, over a map stored column by column.
#pragma once

#include <vector>

namespace velura::test {

// A map indexed [x][y] as x * N + y.
using LiteralMap = std::vector<double>;
void LiteralSmooth(LiteralMap& map, int N, double fill);

} // namespace velura::test
