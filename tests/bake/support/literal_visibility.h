// The oracle of the texel visibility: every object's faces walked in order against a
// literal depth map, then smoothed.
#pragma once

#include "literal_depth_map.h"
#include "literal_texel_map.h"

#include "geometry/model.h"

#include <vector>

namespace velura::test {

std::vector<LiteralMap> LiteralVisibility(const TOBJStates& model, const std::vector<double>& normals,
                                          const LiteralDepthMap& depthMap, double angleX, double angleZ, double scale,
                                          int half, int N);

} // namespace velura::test
