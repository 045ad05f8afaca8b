// The occlusion pass: faces binned by the texture rows they wrap onto, every inside texel's
// surface point sampled against the light's depth map.
#include "bake/ambient_occlusion.h"

#include "bake/row_bands.h"
#include "bake/texel_walk.h"
#include "geometry/model_ops.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <limits>
#include <numbers>
#include <optional>

namespace velura {

int OcclusionSampleCount(int aoParticle) noexcept
{
    const double count = std::round(static_cast<double>(aoParticle) * 300 / 100);
    return count >= 1 ? static_cast<int>(count) : 1;
}

namespace {

// The nearest and farthest depth of every 8 x 8 block of depth-map cells. A sample above a
// block's farthest depth is open, one at or below its nearest depth occluded, whatever cell
// it falls on, so only the samples between the two read the map itself: the few thousand
// blocks around a texel stay in the nearest cache while the map's cells do not.
class TDepthBounds {
public:
    static constexpr int Shift = 3;
    struct TRange {
        double low, high;
    };

    explicit TDepthBounds(const TDepthMap& map) : blocks_((map.Width() + (1 << Shift) - 1) >> Shift)
    {
        const int W = map.Width();
        const auto count = static_cast<std::size_t>(blocks_) * static_cast<std::size_t>(blocks_);
        range_ = std::make_unique_for_overwrite<TRange[]>(count);
        tbb::parallel_for(tbb::blocked_range<int>(0, blocks_, 4), [&](const tbb::blocked_range<int>& r) {
            for (int by = r.begin(); by != r.end(); ++by) {
                TRange* range = range_.get() + static_cast<std::size_t>(by) * static_cast<std::size_t>(blocks_);
                std::fill_n(range, blocks_,
                            TRange{std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()});
                const int y1 = std::min(W, (by + 1) << Shift);
                for (int y = by << Shift; y < y1; ++y) {
                    const double* depth = map.DepthRow(y);
                    for (int x = 0; x < W; ++x) {
                        const double d = depth[x];
                        TRange& b = range[x >> Shift];
                        if (std::isnan(d)) {
                            // No bound holds for an undefined depth: every sample reads the cell.
                            b = {-std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()};
                        } else {
                            b.low = d < b.low ? d : b.low;
                            b.high = d > b.high ? d : b.high;
                        }
                    }
                }
            }
        });
    }

    const TRange& Of(int x, int y) const noexcept
    {
        return range_[static_cast<std::size_t>(x >> Shift) +
                      static_cast<std::size_t>(y >> Shift) * static_cast<std::size_t>(blocks_)];
    }

private:
    int blocks_;
    std::unique_ptr<TRange[]> range_;
};

// cos and sin of 2 pi k / AngleSteps for every angle step k, each computed as the sample's
// formula computes it.
struct TAngleTable {
    double cos[TOcclusionRandom::AngleSteps], sin[TOcclusionRandom::AngleSteps];
    TAngleTable() noexcept
    {
        for (int k = 0; k < TOcclusionRandom::AngleSteps; ++k) {
            const double phi = 2 * std::numbers::pi * (k * (1.0 / TOcclusionRandom::AngleSteps));
            cos[k] = std::cos(phi);
            sin[k] = std::sin(phi);
        }
    }
};

const TAngleTable& Angles() noexcept
{
    static const TAngleTable table;
    return table;
}

// SampleOcclusion, deciding what it can from the block bounds (null: from the cells alone).
// sz - Depth > 0 is sz > Depth for any two values, so a bound decides as the cell would.
double Occlusion(TDbl3D P, const TDepthMap& depthMap, const TDepthBounds* bounds, double scale,
                 const TOcclusionSettings& settings, TOcclusionRandom& random) noexcept
{
    const TAngleTable& angles = Angles();
    const int count = OcclusionSampleCount(settings.AOParticle);
    const double R = settings.AOWidth * 0.5 / 100;
    const int limit = depthMap.Width() - 1;
    // round(sx) half away from zero lies within 1 .. limit - 1 exactly when sx does within
    // 0.5 .. limit - 0.5, and round(sy) within 0 .. limit when sy does within -0.5 .. limit
    // + 0.5; there floor(v + 0.5) is round(v), but for the one double just below 0.5 (whose
    // sum rounds up to 1), so the rounding needs no call.
    const double xLow = 0.5, xHigh = limit - 0.5, yLow = -0.5, yHigh = limit + 0.5;
    int n = 0;
    for (int j = 0; j < count; ++j) {
        const TOcclusionRandom::TSample r = random.Sample();
        const double m = 2 * r.r2 - 1;
        const double o = r.r3 * R * scale * std::sqrt(1 - m * m);
        const double sx = P.x + o * angles.cos[r.angleStep];
        const double sy = P.y + o * angles.sin[r.angleStep];
        const double sz = P.z + std::fabs(o * m);
        // Compared as doubles first: a point far outside (or undefined) never becomes an index.
        if (!(sx >= xLow && sx < xHigh))
            continue;
        if (!(sy > yLow && sy < yHigh))
            continue;
        const int ix = static_cast<int>(sx + 0.5);
        const int iy = sy < 0.5 ? 0 : static_cast<int>(sy + 0.5);
        if (bounds) {
            const TDepthBounds::TRange& block = bounds->Of(ix, iy);
            if (sz > block.high) {
                ++n;
                continue;
            }
            if (sz <= block.low)
                continue;
        }
        if (sz - depthMap.Depth(ix, iy) > 0)
            ++n;
    }
    return static_cast<double>(n) / count;
}

} // namespace

double SampleOcclusion(TDbl3D P, const TDepthMap& depthMap, double scale, const TOcclusionSettings& settings,
                       TOcclusionRandom& random) noexcept
{
    return Occlusion(P, depthMap, nullptr, scale, settings, random);
}

bool AmbientOcclusionPass(const TOBJStates& model, const TDepthMap& depthMap, const TDepthView& view,
                          const TOcclusionSettings& settings, TTxShadowMaps& maps, IStageControl& control)
{
    const float base = control.Status();
    const TDepthTransform toDepth(view);
    const bool mapUsable = !depthMap.IsEmpty() && depthMap.Width() == view.Width();
    const std::optional<TDepthBounds> bounds = mapUsable ? std::optional<TDepthBounds>(depthMap) : std::nullopt;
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
                map(tx, ty) = Occlusion(P, depthMap, bounds ? &*bounds : nullptr, view.Scale, settings, random);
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
