// The projection bake: the worker, the visibility masks of "Sunrays", the texel pass and
// the sampling of the placed source.
#include "bake/projection_bake.h"

#include "bake/depth_map.h"
#include "bake/depth_view.h"
#include "bake/row_bands.h"
#include "bake/texel_map.h"
#include "bake/texel_walk.h"
#include "bake/visibility.h"
#include "geometry/model_ops.h"
#include "imaging/bitmap_ops.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>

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

// v rounded half away from zero, held within 0 .. 255 (NaN as 0). Rounding gives more than
// 0 exactly from 0.5 up and 255 or more exactly from 254.5 up; between them the whole part
// and the fraction, which subtracting the whole part gives exactly, decide. This is
// std::round's result without a call to it per channel.
inline std::uint32_t RoundedByte(double v) noexcept
{
    if (!(v >= 0.5))
        return 0;
    if (v >= 254.5)
        return 255;
    const auto whole = static_cast<std::uint32_t>(v);
    return whole + (v - static_cast<double>(whole) >= 0.5 ? 1u : 0u);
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

// The working image: N x N pixels taken uninitialised and cleared over all cores, since a
// Bitmap would be zeroed (and its pages touched) on one thread.
class TWorkingImage {
public:
    explicit TWorkingImage(int n)
        : n_(static_cast<std::size_t>(n)), pixels_(std::make_unique_for_overwrite<TAlphaColor[]>(n_ * n_))
    {
    }
    TAlphaColor* Row(int y) noexcept { return pixels_.get() + static_cast<std::size_t>(y) * n_; }
    const TAlphaColor* Row(int y) const noexcept { return pixels_.get() + static_cast<std::size_t>(y) * n_; }

private:
    std::size_t n_;
    std::unique_ptr<TAlphaColor[]> pixels_;
};

void FillRows(TWorkingImage& image, int N, TAlphaColor value)
{
    tbb::parallel_for(tbb::blocked_range<int>(0, N, 16), [&](const tbb::blocked_range<int>& r) {
        for (int y = r.begin(); y != r.end(); ++y)
            std::fill_n(image.Row(y), N, value);
    });
}

TTexelMask MaskOf(const TTxShadowMap& map)
{
    const int N = map.N();
    TTexelMask mask(static_cast<std::size_t>(N) * static_cast<std::size_t>(N));
    tbb::parallel_for(tbb::blocked_range<int>(0, N, 16), [&](const tbb::blocked_range<int>& r) {
        for (int y = r.begin(); y != r.end(); ++y) {
            const double* row = map.Row(y);
            std::uint8_t* out = mask.data() + static_cast<std::size_t>(y) * N;
            for (int x = 0; x < N; ++x)
                out[x] = row[x] > PaintedVisibility ? 1 : 0;
        }
    });
    return mask;
}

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

bool BakeProjection(const TOBJStates& model, const Bitmap& source, std::vector<TTxClass>& textures,
                    const TProjectionBakeSettings& settings, const TTexelMasks& masks, IStageControl& control)
{
    const float base = control.Status();
    const int N = settings.TxWidth;
    const int side = settings.SoDir;
    if (N < 1 || side < 0 || side >= SideCount)
        return true;
    const TSideAxes& axes = settings.CurSideAxes;
    const std::size_t count = std::min(model.CS.size(), textures.size());
    // The working image, allocated once and reused for every object.
    TWorkingImage working(N);
    TRowBands bands(N);
    for (std::size_t i = 0; i < count; ++i) {
        const TOBJState& object = model.CS[i];
        TTxLayer& layer = textures[i].Tx[static_cast<std::size_t>(side)];
        Bitmap& pixels = textures[i].WritableLayer(side);
        SetAlpha(pixels, 0);
        layer.isVisible = true;
        FillRows(working, N, 0);

        const std::size_t c = ValidFaceCount(object);
        const auto spans = std::make_unique_for_overwrite<TRowSpan[]>(c);
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, c, 1024), [&](const tbb::blocked_range<std::size_t>& r) {
            for (std::size_t k = r.begin(); k != r.end(); ++k)
                spans[k] = RowsOf(UVTriangleSetup(object.f[k].t, object.UVProf, N));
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
            const TObjFace& face = object.f[k];
            TProjectionFace f;
            f.uv = UVTriangleSetup(face.t, object.UVProf, N);
            for (int m = 0; m < 3; ++m) {
                f.sx[m] = face.v[static_cast<std::size_t>(m)][axes.uAxis] * axes.uSign;
                f.sy[m] = face.v[static_cast<std::size_t>(m)][axes.vAxis] * axes.vSign;
            }
            WalkTexels(f.uv, N, rowBegin, rowEnd, [&](int tx, int ty, double w0, double w1, double w2) {
                if (!everyTexel && !(mask && mask[static_cast<std::size_t>(ty) * N + tx]))
                    return;
                const TAlphaColor colour = SampleSource(source, settings.Placement, w0 * f.sx[0] + w1 * f.sx[1] + w2 * f.sx[2],
                                                        w0 * f.sy[0] + w1 * f.sy[1] + w2 * f.sy[2]);
                if ((colour >> 24) != 0)
                    working.Row(ty)[tx] = colour;
            });
            return true;
        };
        const bool whole = RunFaceBatches(static_cast<int>(i), c, 0, base, control, [&](std::size_t end) {
            bands.RunBatch(end, walk);
            return !stopped.load(std::memory_order_relaxed);
        });
        if (!whole)
            return false;

        // The layer is the texture's side; should it differ, it is remade at that side rather
        // than written past its end.
        if (pixels.Width() != N || pixels.Height() != N)
            pixels.SetSize(N, N);
        tbb::parallel_for(tbb::blocked_range<int>(0, N, 16), [&](const tbb::blocked_range<int>& r) {
            for (int y = r.begin(); y != r.end(); ++y)
                std::copy_n(working.Row(y), N, pixels.Row(y));
        });
        EdgePadding(pixels);
        EdgePadding(pixels);
    }
    control.SetStatus(StageEndUnits(base, model.CS.size()));
    return true;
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
        TDepthMap depthMap;
        // A stop here still lets the visibility run; the texel pass then stops at its first face.
        BuildDepthMap(model, normals, view, depthMap, control);
        // One visibility map at a time: only its mask is kept for the texel pass.
        TTxShadowMap map;
        map.Reset(N, UnsetTexel);
        masks.resize(model.CS.size());
        for (std::size_t j = 0; j < model.CS.size(); ++j) {
            if (j > 0)
                FillTexelMap(map, UnsetTexel);
            ComputeObjectVisibility(model, j, normals, depthMap, view, map);
            masks[j] = MaskOf(map);
        }
        FreeTexelMap(map);
        depthMap.Clear();
    }
    return masks;
}

void RunProjectionBake(const TOBJStates& model, const Bitmap& source, std::vector<TTxClass>& textures,
                       const TProjectionBakeSettings& settings, IStageControl& control)
{
    const TTexelMasks masks = ProjectionMasks(model, settings, control);
    BakeProjection(model, source, textures, settings, masks, control);
}

TVELURAAeraWorker::TVELURAAeraWorker(const TOBJStates& model, const Bitmap& source, std::vector<TTxClass>& textures,
                                     const TProjectionBakeSettings& settings)
    : TWorkerThread(ProjectionBakeMaxStatus(model, settings.BakeType)), model_(model), source_(source),
      textures_(textures), settings_(settings)
{
}

TVELURAAeraWorker::~TVELURAAeraWorker()
{
    StopAndJoin();
}

void TVELURAAeraWorker::Execute()
{
    TStageControl control(StopToken(), &FStatus);
    RunProjectionBake(model_, source_, textures_, settings_, control);
}

} // namespace velura
