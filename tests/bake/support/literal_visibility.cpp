// The visibility as the rules read: one global face counter, one walk per face, one cell per texel.
#include "literal_visibility.h"

#include "literal_texel_walk.h"

#include <cmath>

namespace velura::test {

// Gives one map per object, 1 where a texel is seen and 0 where it is hidden. Each texel a face
// covers is carried into depth space by its weights, rounded to a cell and compared with what the
// cell holds; where faces overlap in the texture, the later one wins. An object's map is smoothed
// after its last face.
std::vector<LiteralMap> LiteralVisibility(const TOBJStates& model, const std::vector<double>& normals,
                                          const LiteralDepthMap& depthMap, double angleX, double angleZ, double scale,
                                          int half, int N)
{
    const int W = 2 * half - 1;
    const int limit = 2 * half - 2;
    std::vector<LiteralMap> maps(model.CS.size(), LiteralMap(static_cast<std::size_t>(N) * N, -2.0));
    int g = -1;
    for (std::size_t j = 0; j < model.CS.size(); ++j) {
        const TOBJState& object = model.CS[j];
        for (int k = 0; k < object.c; ++k) {
            // Counted before the skip, so that g stays in step with normals and the depth map's
            // face numbers.
            g = g + 1;
            if (normals[static_cast<std::size_t>(g)] < 0)
                continue;
            const TObjFace& face = object.f[static_cast<std::size_t>(k)];
            const TDbl3D V0 = LiteralToDepthSpace(angleX, angleZ, scale, half, face.v[0]);
            const TDbl3D V1 = LiteralToDepthSpace(angleX, angleZ, scale, half, face.v[1]);
            const TDbl3D V2 = LiteralToDepthSpace(angleX, angleZ, scale, half, face.v[2]);
            const int faceNumber = g;
            LiteralTexelWalk(face.t, object.UVProf, N, [&](int tx, int ty, double w0, double w1, double w2) {
                const double px = w0 * V0.x + w1 * V1.x + w2 * V2.x;
                const double py = w0 * V0.y + w1 * V1.y + w2 * V2.y;
                const double pz = w0 * V0.z + w1 * V1.z + w2 * V2.z;
                int ix = static_cast<int>(std::round(px));
                int iy = static_cast<int>(std::round(py));
                // With half = 20 the cells run 0 .. 38, and a point beyond them takes the border
                // cell.
                ix = ix < 0 ? 0 : (ix > limit ? limit : ix);
                iy = iy < 0 ? 0 : (iy > limit ? limit : iy);
                const LiteralCell& cell = depthMap.cells[static_cast<std::size_t>(ix + iy * W)];
                // A larger depth is nearer, with 0.1 of slack: against a cell of 5, 4.95 is seen
                // and 4.8 hidden.
                const bool visible = cell.Face == faceNumber || cell.Depth == -65535.0 || pz - cell.Depth + 0.1 >= 0;
                maps[j][static_cast<std::size_t>(tx * N + ty)] = visible ? 1.0 : 0.0;
            });
        }
        LiteralSmooth(maps[j], N, 0);
    }
    return maps;
}

} // namespace velura::test
