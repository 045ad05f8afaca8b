// Texel visibility against a depth map: faces binned by the texture rows they wrap onto,
// each band walking its faces in order, each texel's point looked up in the map.
#include "bake/visibility.h"

#include "bake/row_bands.h"
#include "bake/texel_walk.h"
#include "geometry/model_ops.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <cmath>
#include <cstdint>
#include <memory>

namespace velura {

namespace {

int ClampIndex(double v, int limit) noexcept
{
    if (!(v > 0))
        return 0;
    if (v >= limit)
        return limit;
    return static_cast<int>(v);
}

} // namespace

void ComputeObjectVisibility(const TOBJStates& model, std::size_t j, const TDepthNormals& normals,
                             const TDepthMap& depthMap, const TDepthView& view, TTxShadowMap& map)
{
    const int N = map.N();
    if (j >= model.CS.size() || N == 0)
        return;
    const TOBJState& object = model.CS[j];
    std::size_t g0 = 0;
    for (std::size_t i = 0; i < j; ++i)
        g0 += ValidFaceCount(model.CS[i]);
    const std::size_t c = ValidFaceCount(object);
    const int W = depthMap.Width();
    const int limit = view.LastCell();
    const TDepthTransform toDepth(view);

    const auto spans = std::make_unique_for_overwrite<TRowSpan[]>(c);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, c, 1024), [&](const tbb::blocked_range<std::size_t>& r) {
        for (std::size_t k = r.begin(); k != r.end(); ++k) {
            const std::size_t g = g0 + k;
            spans[k] = g < normals.size() && normals[g] >= 0 ? RowsOf(UVTriangleSetup(object.f[k].t, object.UVProf, N)) : NoRows;
        }
    });
    // A map that does not match the view (or none) leaves the faces' texels unwritten.
    const bool mapUsable = W > 0 && W == view.Width();
    TRowBands bands(N);
    BinByWrappedRows(bands, spans.get(), c, N);
    bands.RunBatch(c, [&](int, int rowBegin, int rowEnd, std::size_t k) {
        if (!mapUsable)
            return true;
        const TObjFace& face = object.f[k];
        const TUVSetup uv = UVTriangleSetup(face.t, object.UVProf, N);
        const TDbl3D V0 = toDepth(face.v[0]);
        const TDbl3D V1 = toDepth(face.v[1]);
        const TDbl3D V2 = toDepth(face.v[2]);
        const auto g = static_cast<std::int32_t>(g0 + k);
        WalkTexels(uv, N, rowBegin, rowEnd, [&](int tx, int ty, double w0, double w1, double w2) {
            const double px = w0 * V0.x + w1 * V1.x + w2 * V2.x;
            const double py = w0 * V0.y + w1 * V1.y + w2 * V2.y;
            const double pz = w0 * V0.z + w1 * V1.z + w2 * V2.z;
            const int ix = ClampIndex(std::round(px), limit);
            const int iy = ClampIndex(std::round(py), limit);
            const double depth = depthMap.Depth(ix, iy);
            const bool visible = depthMap.Face(ix, iy) == g || depth == EmptyDepth || pz - depth + VisibilityTolerance >= 0;
            map(tx, ty) = visible ? 1.0 : 0.0;
        });
        return true;
    });
    SmoothTexelMap(map, 0);
}

void ComputeVisibility(const TOBJStates& model, const TDepthNormals& normals, const TDepthMap& depthMap,
                       const TDepthView& view, TTxShadowMaps& maps)
{
    for (std::size_t j = 0; j < model.CS.size() && j < maps.size(); ++j)
        ComputeObjectVisibility(model, j, normals, depthMap, view, maps[j]);
}

} // namespace velura
