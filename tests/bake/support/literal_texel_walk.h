// The oracle of the texel walk: the set-up and the visit of every inside texel as the rules
// read, with wrapping by repeated addition.
#pragma once

#include "geometry/model.h"

#include <functional>

namespace velura::test {

// a brought into 0 .. N - 1 by adding or subtracting N.
int LiteralWrap(int a, int N);

// Calls visit(tx, ty, w0, w1, w2) for every inside texel of the face in walk order; nothing
// when det = 0.
void LiteralTexelWalk(const T3Dbl2D& t, const TUVProf& prof, int N,
                      const std::function<void(int, int, double, double, double)>& visit);

} // namespace velura::test
