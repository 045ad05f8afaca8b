// The Aging Metal pass, step by step per object.
#include "bake/sumi_shade.h"

#include "bake/row_bands.h"
#include "bake/sumi_distance.h"
#include "bake/sumi_regions.h"
#include "bake/texel_map.h"
#include "bake/texel_walk.h"
#include "geometry/model_ops.h"
#include "imaging/bitmap_ops.h"
#include "platform/canvas.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <atomic>
#include <cmath>
#include <memory>

namespace velura {

// Values outside 0..255 wrap instead of being clamped: 300 gives 44 and -1 gives 255. Both grey
// formulas go through here, so settings that push a grey past white come out dark.
std::uint8_t SumiLowByte(double x) noexcept
{
    const double r = std::round(x);
    if (!std::isfinite(r))
        return 0;
    double m = std::fmod(r, 256.0);
    // fmod keeps the sign of its first argument, so a negative remainder is lifted into 0..255
    // before the cast.
    if (m < 0)
        m += 256;
    return static_cast<std::uint8_t>(static_cast<int>(m));
}

// Ridges and open edges scale with the value. At the default settings an open edge (1) gives 255
// and a crease of -1 gives 127 - 63.5 * 0.8 = 76.2, so 76.
std::uint8_t SumiLineGrey(float e, const TSumiSettings& s) noexcept
{
    const double v = e;
    if (v > 0)
        return SumiLowByte(static_cast<double>(s.SumiWhite) * 255 * v);
    const double black = s.SumiBlack;
    return SumiLowByte(127 - static_cast<double>(s.SumiStrength) * 127 * ((1 - black) * 2 * v - black + 2));
}

std::uint8_t SumiBaseGrey(double d, const TSumiSettings& s) noexcept
{
    const double half = static_cast<double>(s.SumiArea) / 2;
    // Written as a negated test so that a NaN distance also yields the neutral 127. With SumiArea
    // 0 a distance of 0 or more leaves here, before the division by half.
    if (!(d < 0.5 && d < half))
        return 127;
    const double t = (half - d) / half;
    // The darkening is rounded before it is subtracted, which decides ties: at the defaults d = 0
    // gives 127 - round(63.5) = 63, where rounding only the difference would give 64.
    return SumiLowByte(127 - std::round(static_cast<double>(s.SumiStrength) * 127 * t * t));
}

// The sign of v picks white or black and its size the opacity. Grey 63 reads back as -64/127 and
// becomes black at 129; the neutral 127 becomes white at 0. Grey 255 gives 257, hence the cap at
// 255.
std::uint32_t SumiFinalPixel(double v, double m) noexcept
{
    if (m != 0)
        return MakeColor(255, 255, 255, 0);
    const std::uint8_t colour = v >= 0 ? 255 : 0;
    const double a = std::round(std::fabs(v) * 255);
    return MakeColor(colour, colour, colour, a < 255 ? static_cast<std::uint8_t>(a) : 255);
}

namespace {

template <class Fn>
void ForRows(int N, Fn&& fn)
{
    // Rows run concurrently in no set order, so fn may write only to row y.
    tbb::parallel_for(tbb::blocked_range<int>(0, N, 8), [&](const tbb::blocked_range<int>& r) {
        for (int y = r.begin(); y != r.end(); ++y)
            fn(y);
    });
}

// Lines of the object's non-smooth edges on the layer's canvas, in face and edge order.
void DrawLines(const TOBJState& object, const std::vector<TSumiFace>& sumiObject, const TSumiSettings& s, int N,
               Bitmap& pixels)
{
    Canvas canvas(CanvasPixels{pixels.Row(0), N, N});
    canvas.BeginDrawing();
    const std::size_t c = std::min(ValidFaceCount(object), sumiObject.size());
    for (std::size_t k = 0; k < c; ++k) {
        const TObjFace& face = object.f[k];
        for (int e = 0; e < 3; ++e) {
            const float value = sumiObject[k].EdgeValue[static_cast<std::size_t>(e)];
            if (value == 0 || std::isnan(value))
                continue;
            const std::uint8_t grey = SumiLineGrey(value, s);
            // Scaling by N - 1 puts u = 1 on the last column instead of one past it: 511 for N =
            // 512.
            const TDbl2D a = face.t[static_cast<std::size_t>(e)], b = face.t[static_cast<std::size_t>(SumiNext(e))];
            canvas.DrawLine({static_cast<float>(a.u * (N - 1)), static_cast<float>(a.v * (N - 1))},
                            {static_cast<float>(b.u * (N - 1)), static_cast<float>(b.v * (N - 1))}, s.SumiLine,
                            MakeColor(grey, grey, grey, 255));
        }
    }
    canvas.EndDrawing();
}

} // namespace

bool SumiShade(const TOBJStates& model, const TSumiSettings& settings, int N, std::vector<TTxClass>& textures,
               IStageControl& control)
{
    const float base = control.Status();
    if (N < 1)
        return true;
    const TSumiCorners corners(model);
    TSumi sumi = SumiClassifyEdges(corners, settings.SumiEdge);
    const std::int32_t K = SumiLabelRegions(corners, sumi);
    // Both maps serve every object in turn. Dm holds distances first and later the values read
    // back from the drawn greys.
    TTxShadowMap Dm(N);
    TTxShadowMap Mm(N);
    TRowBands bands(N);
    const std::size_t count = std::min(model.CS.size(), textures.size());
    for (std::size_t i = 0; i < count; ++i) {
        const TOBJState& object = model.CS[i];
        const std::vector<TSumiFace>& sumiObject = sumi[i];
        TTxClass& texture = textures[i];
        texture.Tx[ShadowLayer].isVisible = true;
        SumiDrawEdgeLines(object, sumiObject, Dm);
        SumiDistance(K, object, sumiObject, Dm);
        // A texel with no written neighbour takes 1, which is beyond the 0.5 limit in SumiBaseGrey
        // and so stays at 127.
        SmoothTexelMap(Dm, 1);

        Bitmap& pixels = texture.WritableLayer(ShadowLayer);
        if (pixels.Width() != N || pixels.Height() != N)
            pixels.SetSize(N, N);
        ForRows(N, [&](int y) {
            const double* d = Dm.Row(y);
            TAlphaColor* out = pixels.Row(y);
            for (int x = 0; x < N; ++x) {
                const std::uint8_t h = SumiBaseGrey(d[x], settings);
                out[x] = MakeColor(h, h, h, 255);
            }
        });
        // The lines go on after the base image, whose opaque fill would otherwise erase them.
        DrawLines(object, sumiObject, settings, N, pixels);
        // The greys return to Dm as signed values around 127, so the layer can then be overwritten
        // with final pixels.
        ForRows(N, [&](int y) {
            double* d = Dm.Row(y);
            const TAlphaColor* in = pixels.Row(y);
            for (int x = 0; x < N; ++x)
                d[x] = (static_cast<double>((in[x] >> 16) & 0xFFu) - 127) / 127;
        });

        // The mask: every texel of the object's faces, faces binned by the rows they wrap onto.
        FillTexelMap(Mm, UnsetTexel);
        const std::size_t c = ValidFaceCount(object);
        BinFacesByWrappedRows(bands, object, c, N);
        std::atomic<bool> stopped{false};
        auto walk = [&](int, int rowBegin, int rowEnd, std::size_t k) {
            if (control.Terminated()) {
                stopped.store(true, std::memory_order_relaxed);
                return false;
            }
            // Faces only ever write 0, so overlapping faces give the same mask in any order.
            WalkTexels(UVTriangleSetup(object.f[k].t, object.UVProf, N), N, rowBegin, rowEnd,
                       [&](int tx, int ty, double, double, double) { Mm(tx, ty) = 0; });
            return true;
        };
        const bool whole = RunFaceBatches(static_cast<int>(i), c, 0, base, control, [&](std::size_t end) {
            bands.RunBatch(end, walk);
            return !stopped.load(std::memory_order_relaxed);
        });
        if (!whole)
            return false;
        // Written texels are all 0, so their weighted mean stays exactly 0 and the mask grows by
        // the texels touching a face. Everything farther out takes 1, which lets SumiFinalPixel
        // compare with 0 exactly.
        SmoothTexelMap(Mm, 1);

        ForRows(N, [&](int y) {
            const double* d = Dm.Row(y);
            const double* m = Mm.Row(y);
            TAlphaColor* out = pixels.Row(y);
            for (int x = 0; x < N; ++x)
                out[x] = SumiFinalPixel(d[x], m[x]);
        });
    }
    // Progress ends at the full object count, even when fewer textures were given.
    control.SetStatus(StageEndUnits(base, model.CS.size()));
    return true;
}

} // namespace velura
