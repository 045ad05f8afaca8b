// The slow, obviously right corner smoothing: every corner against every corner of its object.
// The fast version must match it bit for bit.
#pragma once

#include "geometry/model.h"

namespace velura::test {

void AllPairsSmoothNormals(TOBJStates& model);

} // namespace velura::test
