// The oracle of the depth map: facing values, the turn into depth space and the depth map
// as the rules read, one thread, one loop per rule.
#pragma once

#include "geometry/model.h"

#include <cstdint>
#include <vector>

namespace velura::test {

struct LiteralCell {
    double Depth = -65535.0;
    std::int32_t Face = -1;
};

struct LiteralDepthMap {
    int W = 0;
    std::vector<LiteralCell> cells; // x + y * W
};

std::vector<double> LiteralDepthNormals(const TOBJStates& model, TDbl3D D);
TDbl3D LiteralToDepthSpace(double angleX, double angleZ, double scale, double half, TDbl3D p);
LiteralDepthMap LiteralBuildDepthMap(const TOBJStates& model, const std::vector<double>& normals, double angleX,
                                     double angleZ, double scale, int half);

} // namespace velura::test
