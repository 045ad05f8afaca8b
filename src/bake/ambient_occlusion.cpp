// The occlusion pass: faces binned by the texture rows they wrap onto, every inside texel's
// surface point sampled against the light's depth map.
#include "bake/ambient_occlusion.h"

#include "bake/row_bands.h"
#include "bake/texel_walk.h"
#include "geometry/model_ops.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <numbers>

namespace velura {

int OcclusionSampleCount(int aoParticle) noexcept
{
    const double count = std::round(static_cast<double>(aoParticle) * 300 / 100);
    return count >= 1 ? static_cast<int>(count) : 1;
}

double SampleOcclusion(TDbl3D P, const TDepthMap& depthMap, double scale, const TOcclusionSettings& settings,
                       TOcclusionRandom& random) noexcept
{
    const int count = OcclusionSampleCount(settings.AOParticle);
    const double R = settings.AOWidth * 0.5 / 100;
    const int limit = depthMap.Width() - 1;
    int n = 0;
    for (int j = 0; j < count; ++j) {
        const double r1 = random();
        const double r2 = random();
        const double r3 = random();
        const double phi = 2 * std::numbers::pi * r1;
        const double m = 2 * r2 - 1;
        const double o = r3 * R * scale * std::sqrt(1 - m * m);
        const double sx = P.x + o * std::cos(phi);
        const double sy = P.y + o * std::sin(phi);
        const double sz = P.z + std::fabs(o * m);
        // Compared as doubles first: a point far outside (or undefined) never becomes an index.
        const double rx = std::round(sx);
        if (!(rx > 0 && rx < limit))
            continue;
        const double ry = std::round(sy);
        if (!(ry >= 0 && ry <= limit))
            continue;
        if (sz - depthMap.Depth(static_cast<int>(rx), static_cast<int>(ry)) > 0)
            ++n;
    }
    return static_cast<double>(n) / count;
}

bool AmbientOcclusionPass(const TOBJStates& model, const TDepthMap& depthMap, const TDepthView& view,
                          const TOcclusionSettings& settings, TTxShadowMaps& maps, IStageControl& control)
{
    const float base = control.Status();
    const TDepthTransform toDepth(view);
    const bool mapUsable = !depthMap.IsEmpty() && depthMap.Width() == view.Width();
    for (std::size_t i = 0; i < model.CS.size(); ++i) {
        if (i >= maps.size())
            break;
        TTxShadowMap& map = maps[i];
        const int N = map.N();
        const TOBJState& object = model.CS[i];
        const std::size_t c = ValidFaceCount(object);
        const auto spans = std::make_unique_for_overwrite<TRowSpan[]>(c);
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, c, 1024), [&](const tbb::blocked_range<std::size_t>& r) {
            for (std::size_t k = r.begin(); k != r.end(); ++k)
                spans[k] = N > 0 && mapUsable ? RowsOf(UVTriangleSetup(object.f[k].t, object.UVProf, N)) : NoRows;
        });
        TRowBands bands(N);
        BinByWrappedRows(bands, spans.get(), c, N);
        std::atomic<bool> stopped{false};
        auto walk = [&](int, int rowBegin, int rowEnd, std::size_t k) {
            if (control.Terminated()) {
                stopped.store(true, std::memory_order_relaxed);
                return false;
            }
            const TObjFace& face = object.f[k];
            const TUVSetup uv = UVTriangleSetup(face.t, object.UVProf, N);
            const TDbl3D V0 = toDepth(face.v[0]);
            const TDbl3D V1 = toDepth(face.v[1]);
            const TDbl3D V2 = toDepth(face.v[2]);
            WalkTexels(uv, N, rowBegin, rowEnd, [&](int tx, int ty, double w0, double w1, double w2) {
                const TDbl3D P{w0 * V0.x + w1 * V1.x + w2 * V2.x, w0 * V0.y + w1 * V1.y + w2 * V2.y,
                               w0 * V0.z + w1 * V1.z + w2 * V2.z};
                TOcclusionRandom random(settings.Seed, i,
                                        static_cast<std::uint64_t>(ty) * static_cast<std::uint64_t>(N) +
                                            static_cast<std::uint64_t>(tx));
                map(tx, ty) = SampleOcclusion(P, depthMap, view.Scale, settings, random);
            });
            return true;
        };
        const bool whole = RunFaceBatches(static_cast<int>(i), c, 0, base, control, [&](std::size_t end) {
            bands.RunBatch(end, walk);
            return !stopped.load(std::memory_order_relaxed);
        });
        if (!whole)
            return false;
        SmoothTexelMap(map, 1);
    }
    control.SetStatus(StageEndUnits(base, model.CS.size()));
    return true;
}

} // namespace velura
