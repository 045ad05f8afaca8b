// The projection bake as the rules read: literal visibility for "Sunrays", then every face of
// every object walked in order into a working image.
#include "literal_projection_bake.h"

#include "literal_depth_map.h"
#include "literal_texel_walk.h"
#include "literal_visibility.h"

#include "bake/depth_view.h"
#include "imaging/bitmap_ops.h"

#include <algorithm>

namespace velura::test {

// Bakes one side view of a source picture into the matching layer of each object's texture. Unless
// BakeType is 1, it first builds a depth map along the view axis and derives visibility maps from
// it; otherwise the maps stay at 1. The faces are then walked texel by texel, their corner
// positions blended into picture coordinates, and the sampled colours gathered in a working image
// that is copied to the layer and padded. textures must hold an entry for every object of the
// model.
void LiteralProjectionBake(const TOBJStates& model, const Bitmap& source, std::vector<TTxClass>& textures,
                           const TProjectionBakeSettings& settings)
{
    const int N = settings.TxWidth;
    const int side = settings.SoDir;
    const TSideAxes axes = settings.CurSideAxes;
    std::vector<LiteralMap> maps(model.CS.size(), LiteralMap(static_cast<std::size_t>(N) * N, 1.0));
    if (settings.BakeType != 1) {
        TDbl3D D{0, 0, 0};
        D[axes.depthAxis] = -axes.depthSign;
        D = NormalizeDbl3D(D);
        const TViewAngles angles = SideAngles(side);
        const std::vector<double> normals = LiteralDepthNormals(model, D);
        const LiteralDepthMap depthMap =
            LiteralBuildDepthMap(model, normals, angles.AngleX, angles.AngleZ, settings.dpWidth, settings.dpWidth);
        maps = LiteralVisibility(model, normals, depthMap, angles.AngleX, angles.AngleZ, settings.dpWidth,
                                 settings.dpWidth, N);
    }
    std::vector<TAlphaColor> working(static_cast<std::size_t>(N) * N);
    for (std::size_t i = 0; i < model.CS.size(); ++i) {
        const TOBJState& object = model.CS[i];
        TTxLayer& L = textures[i].Tx[static_cast<std::size_t>(side)];
        Bitmap& pixels = textures[i].WritableLayer(side);
        SetAlpha(pixels, 0);
        L.isVisible = true;
        // The buffer is shared by all objects, so without this reset an object would inherit the
        // colours of the one before it.
        std::fill(working.begin(), working.end(), 0);
        for (int k = 0; k < object.c; ++k) {
            const TObjFace& face = object.f[static_cast<std::size_t>(k)];
            double sx[3], sy[3];
            for (int m = 0; m < 3; ++m) {
                sx[m] = face.v[static_cast<std::size_t>(m)][axes.uAxis] * axes.uSign;
                sy[m] = face.v[static_cast<std::size_t>(m)][axes.vAxis] * axes.vSign;
            }
            LiteralTexelWalk(face.t, object.UVProf, N, [&](int tx, int ty, double w0, double w1, double w2) {
                // The maps are indexed by column and the working image by row: with N 16, texel
                // (3, 2) is entry 50 of the map and entry 35 of the image.
                if (settings.BakeType == 1 || maps[i][static_cast<std::size_t>(tx * N + ty)] > 0.9) {
                    const TAlphaColor colour = SampleSource(source, settings.Placement, w0 * sx[0] + w1 * sx[1] + w2 * sx[2],
                                                            w0 * sy[0] + w1 * sy[1] + w2 * sy[2]);
                    // A fully transparent sample leaves what an earlier face wrote; otherwise the
                    // later face wins where two share a texel.
                    if ((colour >> 24) != 0)
                        working[static_cast<std::size_t>(ty * N + tx)] = colour;
                }
            });
        }
        for (int y = 0; y < N; ++y)
            for (int x = 0; x < N; ++x)
                pixels.SetPixel(x, y, working[static_cast<std::size_t>(y * N + x)]);
        EdgePadding(pixels);
        EdgePadding(pixels);
    }
}

} // namespace velura::test
