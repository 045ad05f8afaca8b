// The silhouette of the model from a side, from a depth map of its own or the caller's.
#include "bake/silhouette.h"

#include "bake/depth_map.h"
#include "bake/depth_view.h"
#include "geometry/side_axes.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <cmath>

namespace velura {

namespace {

void PaintSilhouette(const TDepthMap& map, Bitmap& image)
{
    const int n = map.Width();
    if (image.Width() != n || image.Height() != n)
        image.SetSize(n, n);
    tbb::parallel_for(tbb::blocked_range<int>(0, n, 8), [&](const tbb::blocked_range<int>& rows) {
        for (int i = rows.begin(); i != rows.end(); ++i) {
            // The map's row 0 is the image's bottom row.
            TAlphaColor* out = image.Row(n - 1 - i);
            const double* depth = map.DepthRow(i);
            for (int j = 0; j < n; ++j) {
                if (depth[j] == EmptyDepth) {
                    out[j] = 0;
                    continue;
                }
                const double d = std::clamp(depth[j], 0.0, 254.0);
                // Halves to the even neighbour, as the template has always been drawn.
                const auto g = static_cast<TAlphaColor>(std::nearbyint(d / 254 * 229.5));
                out[j] = 0xFF000000u | (g << 16) | (g << 8) | g;
            }
        }
    });
}

int SeenSide(int side) { return side >= 0 && side < SideCount ? side : 5; }

} // namespace

Bitmap DrawSilhouette(const TOBJStates& model, int side, int resolution)
{
    if (resolution < 1)
        return {};
    const int s = SeenSide(side);
    const TDepthNormals normals = ComputeDepthNormals(model, SideViewDirection(s));
    const TDepthMap map = BuildDepthMap(model, normals, SideDepthView(s, resolution));
    Bitmap image;
    PaintSilhouette(map, image);
    return image;
}

void DrawSilhouette(const TOBJStates& model, int side, int resolution, Bitmap& image, TSilhouetteScratch& scratch)
{
    if (resolution < 1) {
        image.SetSize(0, 0);
        return;
    }
    const int s = SeenSide(side);
    ComputeDepthNormals(model, SideViewDirection(s), scratch.normals);
    BuildDepthMap(model, scratch.normals, SideDepthView(s, resolution), scratch.map, scratch.build);
    PaintSilhouette(scratch.map, image);
}

} // namespace velura
