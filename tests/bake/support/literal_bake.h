// Straightforward single-threaded versions of the depth map, the texel walk, the
// visibility, the smoothing filter and the texel pass, written as plainly as the rules
// read: the oracle the banded, parallel engine must match byte for byte.
#pragma once

#include "bake/projection_bake.h"
#include "geometry/model.h"
#include "imaging/bitmap.h"
#include "imaging/tx_class.h"

#include <cstdint>
#include <functional>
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

// Calls visit(tx, ty, w0, w1, w2) for every inside texel of the face in walk order; nothing
// when det = 0.
void LiteralTexelWalk(const T3Dbl2D& t, const TUVProf& prof, int N,
                      const std::function<void(int, int, double, double, double)>& visit);

// A map indexed [x][y] as x * N + y.
using LiteralMap = std::vector<double>;
void LiteralSmooth(LiteralMap& map, int N, double fill);
std::vector<LiteralMap> LiteralVisibility(const TOBJStates& model, const std::vector<double>& normals,
                                          const LiteralDepthMap& depthMap, double angleX, double angleZ, double scale,
                                          int half, int N);

// The whole projection bake, one thread, no cancellation.
void LiteralProjectionBake(const TOBJStates& model, const Bitmap& source, std::vector<TTxClass>& textures,
                           const TProjectionBakeSettings& settings);

} // namespace velura::test
