// The walk behind every visibility map: the texels of one object's facing faces, each looked
// up in a depth map and found seen or hidden. Shared by the map of doubles (visibility.h)
// and the bytes the projection bake turns into its masks (visibility_mask.h), so that both
// see exactly the same texels in the same order.
//
// Runs over all cores, texture rows in bands, each band visiting its faces in model order:
// write(tx, ty, seen) is called from several threads at once, but for any one texel always
// from the same band and in face order, so the later face wins as on one thread.
#pragma once

#include "bake/depth_map.h"
#include "bake/depth_view.h"
#include "bake/rounding.h"
#include "bake/row_bands.h"
#include "bake/texel_walk.h"
#include "bake/visibility.h"
#include "geometry/model.h"
#include "geometry/model_ops.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace velura {

namespace visibility_detail {

// The walk of both entry points below: faces in order with every visit, or last first with
// the texels already written passed over.
template <bool LastFirst, class Written, class Write>
void WalkObject(const TOBJStates& model, std::size_t j, const TDepthNormals& normals, const TDepthMap& depthMap,
                const TDepthView& view, int N, Written&& written, Write&& write)
{
    const TOBJState& object = model.CS[j];
    std::size_t g0 = 0;
    for (std::size_t i = 0; i < j; ++i)
        g0 += ValidFaceCount(model.CS[i]);
    const std::size_t c = ValidFaceCount(object);
    const int W = depthMap.Width();
    // A map that does not match the view (or none) leaves the faces' texels unwritten.
    if (!(W > 0 && W == view.Width()))
        return;
    const int limit = view.LastCell();
    const TDepthTransform toDepth(view);

    const auto spans = std::make_unique_for_overwrite<TRowSpan[]>(c);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, c, 1024), [&](const tbb::blocked_range<std::size_t>& r) {
        for (std::size_t k = r.begin(); k != r.end(); ++k) {
            const std::size_t g = g0 + k;
            spans[k] = g < normals.size() && normals[g] >= 0 ? RowsOf(UVTriangleSetup(object.f[k].t, object.UVProf, N)) : NoRows;
        }
    });
    TRowBands bands(N);
    BinByWrappedRows(bands, spans.get(), c, N);
    auto walkFace = [&](int, int rowBegin, int rowEnd, std::size_t k) {
        const TObjFace& face = object.f[k];
        const TUVSetup uv = UVTriangleSetup(face.t, object.UVProf, N);
        const TDbl3D V0 = toDepth(face.v[0]);
        const TDbl3D V1 = toDepth(face.v[1]);
        const TDbl3D V2 = toDepth(face.v[2]);
        const auto g = static_cast<std::int32_t>(g0 + k);
        auto visit = [&](int tx, int ty, double w0, double w1, double w2) {
            const double px = w0 * V0.x + w1 * V1.x + w2 * V2.x;
            const double py = w0 * V0.y + w1 * V1.y + w2 * V2.y;
            const double pz = w0 * V0.z + w1 * V1.z + w2 * V2.z;
            const int ix = RoundedInto(px, limit);
            const int iy = RoundedInto(py, limit);
            const double depth = depthMap.Depth(ix, iy);
            write(tx, ty, depthMap.Face(ix, iy) == g || depth == EmptyDepth || pz - depth + VisibilityTolerance >= 0);
        };
        if constexpr (LastFirst)
            WalkTexelsLastFirst(uv, N, rowBegin, rowEnd, written, visit);
        else
            WalkTexels(uv, N, rowBegin, rowEnd, visit);
        return true;
    };
    if constexpr (LastFirst)
        bands.RunBatchLastFirst(0, walkFace);
    else
        bands.RunBatch(c, walkFace);
}

} // namespace visibility_detail

// Walks object j's faces whose facing value is >= 0 over a texture of side N (N >= 1, j an
// object of the model): write(tx, ty, seen) for every texel each covers, seen where the
// texel's point is what depthMap holds in its cell, lies within VisibilityTolerance behind
// it, or falls on an empty cell. Writes nothing when depthMap is not view.Width() cells wide.
template <class Write>
void WalkObjectVisibility(const TOBJStates& model, std::size_t j, const TDepthNormals& normals,
                          const TDepthMap& depthMap, const TDepthView& view, int N, Write&& write)
{
    visibility_detail::WalkObject<false>(model, j, normals, depthMap, view, N, [](int, int) { return false; }, write);
}

// The same walk for a caller that keeps only the last write to each texel: faces last first,
// each texel written at most once, by the visit that writes it last in the walk above.
// written(tx, ty) says whether a texel has been written (before the walk: none has), and
// holds once write has been called for it.
template <class Written, class Write>
void WalkObjectVisibilityLastWrite(const TOBJStates& model, std::size_t j, const TDepthNormals& normals,
                                   const TDepthMap& depthMap, const TDepthView& view, int N, Written&& written,
                                   Write&& write)
{
    visibility_detail::WalkObject<true>(model, j, normals, depthMap, view, N, written, write);
}

} // namespace velura
