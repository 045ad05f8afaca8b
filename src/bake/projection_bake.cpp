// The projection bake: the worker, the visibility masks of "Sunrays", the texel pass and
// the sampling of the placed source.
#include "bake/projection_bake.h"

#include "bake/depth_map.h"
#include "bake/depth_view.h"
#include "bake/rounding.h"
#include "bake/row_bands.h"
#include "bake/source_sampler.h"
#include "bake/texel_walk.h"
#include "bake/visibility_mask.h"
#include "geometry/model_ops.h"
#include "imaging/bitmap_ops.h"
#include "platform/block_pool.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_group.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>
#include <utility>

namespace velura {

namespace {

// Texels whose smoothed visibility is above this receive colour in "Sunrays".
constexpr double PaintedVisibility = 0.9;

struct TChannels {
    double a, r, g, b;
};

TChannels ChannelsOf(TAlphaColor c) noexcept
{
    return {static_cast<double>(c >> 24), static_cast<double>((c >> 16) & 0xFF), static_cast<double>((c >> 8) & 0xFF),
            static_cast<double>(c & 0xFF)};
}

// v rounded half away from zero, held within 0 .. 255 (NaN as 0).
inline std::uint32_t RoundedByte(double v) noexcept
{
    return static_cast<std::uint32_t>(RoundedInto(v, 255));
}

inline TAlphaColor ColorOf(double a, double r, double g, double b) noexcept
{
    return (RoundedByte(a) << 24) | (RoundedByte(r) << 16) | (RoundedByte(g) << 8) | RoundedByte(b);
}

// One face ready for the texel pass: its texture set-up and its corners in side-view units.
struct TProjectionFace {
    TUVSetup uv;
    double sx[3];
    double sy[3];
};

// Work handed to another core while the caller goes on; waited for before it is used, and at
// the end in any case.
class TBackgroundTask {
public:
    TBackgroundTask() = default;
    ~TBackgroundTask()
    {
        try {
            tasks_.wait();
        } catch (...) {
            // What failed is of no more use once its caller has ended.
        }
    }
    TBackgroundTask(const TBackgroundTask&) = delete;
    TBackgroundTask& operator=(const TBackgroundTask&) = delete;

    template <class Fn>
    void Run(Fn&& fn)
    {
        tasks_.run(std::forward<Fn>(fn));
    }
    // Rethrows what the work threw.
    void Wait() { tasks_.wait(); }

private:
    tbb::task_group tasks_;
};

// Scratch handed to the tasks in flight, one each, and kept for the next: a task that waits
// inside a parallel loop may start another on its thread, so scratch per thread would be
// shared between the two.
template <class T>
class TScratchPool {
public:
    std::unique_ptr<T> Take()
    {
        const std::lock_guard lock(mutex_);
        if (free_.empty())
            return std::make_unique<T>();
        std::unique_ptr<T> item = std::move(free_.back());
        free_.pop_back();
        return item;
    }
    void Give(std::unique_ptr<T> item)
    {
        const std::lock_guard lock(mutex_);
        free_.push_back(std::move(item));
    }

private:
    std::mutex mutex_;
    std::vector<std::unique_ptr<T>> free_;
};

} // namespace

TAlphaColor SampleSource(const Bitmap& source, const TSoRect& placement, double sx, double sy)
{
    const int Ws = source.Width();
    const int Hs = source.Height();
    if (Ws <= 0 || Hs <= 0)
        return 0;
    // A placement of size 0 (or a point that is not finite) gives an infinite or undefined
    // u or v: such a sample lies outside the placement.
    const double u = (sx - placement.XOffset) / placement.XSize * (Ws - 1);
    if (!std::isfinite(u) || u < 0 || u > Ws - 1)
        return 0;
    const double v = (sy - placement.YOffset) / placement.YSize * (Hs - 1);
    if (!std::isfinite(v) || v < 0 || v > Hs - 1)
        return 0;
    const int iu = static_cast<int>(u);
    const int iv = static_cast<int>(v);
    const double fu = u - iu;
    const double fv = v - iv;
    if (fu == 0 && fv == 0)
        return source.Pixel(iu, iv);
    if (fv == 0) {
        const TChannels c0 = ChannelsOf(source.Pixel(iu, iv));
        const TChannels c1 = ChannelsOf(source.Pixel(iu + 1, iv));
        return ColorOf((1 - fu) * c0.a + fu * c1.a, (1 - fu) * c0.r + fu * c1.r, (1 - fu) * c0.g + fu * c1.g,
                       (1 - fu) * c0.b + fu * c1.b);
    }
    if (fu == 0) {
        const TChannels c0 = ChannelsOf(source.Pixel(iu, iv));
        const TChannels c1 = ChannelsOf(source.Pixel(iu, iv + 1));
        return ColorOf((1 - fv) * c0.a + fv * c1.a, (1 - fv) * c0.r + fv * c1.r, (1 - fv) * c0.g + fv * c1.g,
                       (1 - fv) * c0.b + fv * c1.b);
    }
    const TChannels c00 = ChannelsOf(source.Pixel(iu, iv));
    const TChannels c10 = ChannelsOf(source.Pixel(iu + 1, iv));
    const TChannels c01 = ChannelsOf(source.Pixel(iu, iv + 1));
    const TChannels c11 = ChannelsOf(source.Pixel(iu + 1, iv + 1));
    const double w00 = (1 - fu) * (1 - fv);
    const double w10 = fu * (1 - fv);
    const double w01 = (1 - fu) * fv;
    const double w11 = fu * fv;
    return ColorOf(w00 * c00.a + w10 * c10.a + w01 * c01.a + w11 * c11.a,
                   w00 * c00.r + w10 * c10.r + w01 * c01.r + w11 * c11.r,
                   w00 * c00.g + w10 * c10.g + w01 * c01.g + w11 * c11.g,
                   w00 * c00.b + w10 * c10.b + w01 * c01.b + w11 * c11.b);
}

int ProjectionBakeMaxStatus(const TOBJStates& model, int bakeType) noexcept
{
    return (bakeType == 1 ? 1 : 2) * model.Count * 100;
}

namespace {

bool BakeProjectionWith(const TOBJStates& model, const Bitmap& source, std::vector<TTxClass>& textures,
                        const TProjectionBakeSettings& settings, const TTexelMasks& masks, IStageControl& control,
                        const TObjectBaked& objectBaked)
{
    const float base = control.Status();
    const int N = settings.TxWidth;
    const int side = settings.SoDir;
    if (N < 1 || side < 0 || side >= SideCount)
        return true;
    const TSideAxes& axes = settings.CurSideAxes;
    const std::size_t count = std::min(model.CS.size(), textures.size());
    const TSourceSampler sample(source, settings.Placement);
    TRowBands bands(N);
    // Every face's set-up, made once per object on all cores and read by each band the face
    // touches; one table for all objects.
    std::size_t most = 0;
    for (std::size_t i = 0; i < count; ++i)
        most = std::max(most, ValidFaceCount(model.CS[i]));
    const TBlockArray<TProjectionFace> faces = MakeBlockArray<TProjectionFace>(most);
    const auto spans = std::make_unique_for_overwrite<TRowSpan[]>(most);
    // An object's image, once painted, is bled outward and handed to its texture on another
    // core while the next object is painted; a stop waits for it, so that every object before
    // the one stopped holds its new layer. The padding's image between its two rounds serves
    // every object: each round writes every pixel.
    Bitmap finished, between;
    TBackgroundTask finishing;
    for (std::size_t i = 0; i < count; ++i) {
        const TOBJState& object = model.CS[i];
        // The new layer, transparent black (zero from its allocation) where no face paints;
        // the old one stays as it is until the object is done.
        Bitmap painted(N, N);
        textures[i].Tx[static_cast<std::size_t>(side)].isVisible = true;

        const std::size_t c = ValidFaceCount(object);
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, c, 1024), [&](const tbb::blocked_range<std::size_t>& r) {
            for (std::size_t k = r.begin(); k != r.end(); ++k) {
                const TObjFace& face = object.f[k];
                TProjectionFace& f = faces[k];
                f.uv = UVTriangleSetup(face.t, object.UVProf, N);
                for (int m = 0; m < 3; ++m) {
                    f.sx[m] = face.v[static_cast<std::size_t>(m)][axes.uAxis] * axes.uSign;
                    f.sy[m] = face.v[static_cast<std::size_t>(m)][axes.vAxis] * axes.vSign;
                }
                spans[k] = RowsOf(f.uv);
            }
        });
        BinByWrappedRows(bands, spans.get(), c, N);

        const std::uint8_t* mask = masks.empty() || i >= masks.size() || masks[i].empty() ? nullptr : masks[i].data();
        const bool everyTexel = settings.BakeType == 1 || masks.empty();
        std::atomic<bool> stopped{false};
        auto walk = [&](int, int rowBegin, int rowEnd, std::size_t k) {
            if (control.Terminated()) {
                stopped.store(true, std::memory_order_relaxed);
                return false;
            }
            const TProjectionFace& f = faces[k];
            // The last face to paint a texel wins: faces go last first, and a texel painted
            // already, or one the mask keeps out, costs no more than a look.
            auto passed = [&](int tx, int ty) {
                return (!everyTexel && !(mask && mask[static_cast<std::size_t>(ty) * N + tx])) || (painted.Row(ty)[tx] >> 24) != 0;
            };
            WalkTexelsLastFirst(f.uv, N, rowBegin, rowEnd, passed, [&](int tx, int ty, double w0, double w1, double w2) {
                const TAlphaColor colour = sample(w0 * f.sx[0] + w1 * f.sx[1] + w2 * f.sx[2], w0 * f.sy[0] + w1 * f.sy[1] + w2 * f.sy[2]);
                if ((colour >> 24) != 0)
                    painted.Row(ty)[tx] = colour;
            });
            return true;
        };
        const bool whole = RunFaceBatches(static_cast<int>(i), c, 0, base, control, [&](std::size_t end) {
            bands.RunBatchLastFirst(c - end, walk);
            return !stopped.load(std::memory_order_relaxed);
        });
        finishing.Wait();
        if (!whole) {
            // Stopped: the object in progress shows its old colours, made transparent.
            SetAlpha(textures[i].WritableLayer(side), 0);
            return false;
        }
        finished = std::move(painted);
        finishing.Run([&finished, &between, &texture = textures[i], side, i, &objectBaked] {
            EdgePaddingInto(finished, between);
            EdgePaddingInto(between, finished);
            // At the texture's side whatever side the layer had.
            texture.SetLayerPixels(side, std::move(finished));
            if (objectBaked)
                objectBaked(i);
        });
    }
    finishing.Wait();
    control.SetStatus(StageEndUnits(base, model.CS.size()));
    return true;
}

} // namespace

bool BakeProjection(const TOBJStates& model, const Bitmap& source, std::vector<TTxClass>& textures,
                    const TProjectionBakeSettings& settings, const TTexelMasks& masks, IStageControl& control,
                    const TObjectBaked& objectBaked)
{
    return BakeProjectionWith(model, source, textures, settings, masks, control, objectBaked);
}

TTexelMasks ProjectionMasks(const TOBJStates& model, const TProjectionBakeSettings& settings, IStageControl& control)
{
    // Scale = Half = dpWidth: one model unit spans dpWidth cells.
    const TDepthView view = SideDepthView(settings.SoDir, settings.dpWidth);
    const int N = settings.TxWidth;
    TTexelMasks masks;
    if (settings.BakeType != 1 && N >= 1) {
        TDbl3D D{0, 0, 0};
        D[settings.CurSideAxes.depthAxis] = -settings.CurSideAxes.depthSign;
        D = NormalizeDbl3D(D);
        const TDepthNormals normals = ComputeDepthNormals(model, D);
        masks.resize(model.CS.size());
        TDepthMap depthMap;
        // A stop here still lets the visibility run; the texel pass then stops at its first face.
        BuildDepthMap(model, normals, view, depthMap, control);
        // The objects side by side, each on all cores: one object's serial steps and its
        // stragglers overlap the others' work. Each takes scratch bytes of its own.
        TScratchPool<TVisibilityBytes> scratch;
        tbb::parallel_for(std::size_t{0}, model.CS.size(), [&](std::size_t j) {
            auto bytes = scratch.Take();
            ComputeObjectVisibilityMask(model, j, normals, depthMap, view, N, PaintedVisibility, *bytes, masks[j]);
            scratch.Give(std::move(bytes));
        });
        depthMap.Clear();
    }
    return masks;
}

void RunProjectionBake(const TOBJStates& model, const Bitmap& source, std::vector<TTxClass>& textures,
                       const TProjectionBakeSettings& settings, IStageControl& control)
{
    const TTexelMasks masks = ProjectionMasks(model, settings, control);
    BakeProjectionWith(model, source, textures, settings, masks, control, {});
}

TVELURAAeraWorker::TVELURAAeraWorker(const TOBJStates& model, const Bitmap& source, std::vector<TTxClass>& textures,
                                     const TProjectionBakeSettings& settings, const TTexelMasks* masks,
                                     TObjectBaked objectBaked)
    : TWorkerThread(ProjectionBakeMaxStatus(model, settings.BakeType)), model_(model), source_(source),
      textures_(textures), settings_(settings), masks_(masks), objectBaked_(std::move(objectBaked))
{
}

TVELURAAeraWorker::~TVELURAAeraWorker()
{
    StopAndJoin();
}

void TVELURAAeraWorker::Execute()
{
    TStageControl control(StopToken(), &FStatus);
    if (!masks_) {
        const TTexelMasks masks = ProjectionMasks(model_, settings_, control);
        BakeProjection(model_, source_, textures_, settings_, masks, control, objectBaked_);
        return;
    }
    if (settings_.BakeType != 1)
        control.SetStatus(StageEndUnits(control.Status(), model_.CS.size())); // the masks' stage, done
    BakeProjection(model_, source_, textures_, settings_, *masks_, control, objectBaked_);
}

} // namespace velura
