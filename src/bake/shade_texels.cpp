// The shading pass: faces binned by the texture rows they wrap onto, the grey and alpha maps
// filled band by band, smoothed, then turned into the shadow layer's pixels.
#include "bake/shade_texels.h"

#include "bake/row_bands.h"
#include "bake/texel_walk.h"
#include "geometry/model_ops.h"
#include "imaging/bitmap_ops.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <atomic>
#include <cmath>
#include <memory>

namespace velura {

namespace {

// v rounded half away from zero, its low byte; v lies within 0 .. 1 x 255 after the clamps
// and the smoothing, and anything else (which cannot arise) gives 0 rather than undefined.
std::uint8_t LowByte(double v) noexcept
{
    const double r = std::round(v);
    if (!(r >= -2147483648.0 && r <= 2147483647.0))
        return 0;
    return static_cast<std::uint8_t>(static_cast<std::uint32_t>(static_cast<std::int32_t>(r)) & 0xFFu);
}

} // namespace

double LightFactor(double S, double Q, int selfShadow, int aoValue) noexcept
{
    const double sh = S * selfShadow / 100 + (100 - selfShadow) / 100.0;
    const double ao = Q * aoValue / 100 + (100 - aoValue) / 100.0;
    return ao < sh ? ao : sh;
}

TShadePair ShadeOf(TLightValue value) noexcept
{
    double shade = 1 - value.d < 1 ? 1 - value.d : 1;
    if (!(shade > 0))
        shade = 0;
    double spec = value.s < 1 ? value.s : 1;
    if (!(spec > 0))
        spec = 0;
    const double sum = shade + spec;
    return {sum == 0 ? 0 : spec / sum, spec + shade * (1 - spec)};
}

bool ShadeTexels(const TOBJStates& model, TDbl3D Light, TDbl3D Eye, const TShadeTexelsSettings& settings,
                 const TTxShadowMaps& selfShadow, const TTxShadowMaps& occlusion, std::vector<TTxClass>& textures,
                 IStageControl& control)
{
    const float base = control.Status();
    const int N = settings.TxWidth;
    if (N < 1)
        return true;
    const TDbl3D L = NormalizeDbl3D(Light);
    const TDbl3D E = NormalizeDbl3D(Eye);
    const TDbl3D H = NormalizeDbl3D({L.x + E.x, L.y + E.y, L.z + E.z});
    const TNormalFunction normalOf = NormalFunctionOf(settings.ShadingType);
    const TLightingFunction lightOf = LightingFunctionOf(settings.LightingType);
    const TShadeValues K = settings.K;
    // Allocated once, refilled per object.
    // Filled for each object below.
    TTxShadowMap grey, alpha;
    grey.ResetUnfilled(N);
    alpha.ResetUnfilled(N);
    TTxShadowMap scratch; // the smoothing's second map, kept from call to call
    TRowBands bands(N);
    const std::size_t count = model.CS.size() < textures.size() ? model.CS.size() : textures.size();
    for (std::size_t i = 0; i < count; ++i) {
        const TOBJState& object = model.CS[i];
        FillTexelMap(grey, UnsetTexel);
        FillTexelMap(alpha, UnsetTexel);
        TTxClass& texture = textures[i];
        texture.LayerInit(ShadowLayer);
        texture.Tx[ShadowLayer].isVisible = true;
        const TTxShadowMap* S = i < selfShadow.size() && selfShadow[i].N() == N ? &selfShadow[i] : nullptr;
        const TTxShadowMap* Q = i < occlusion.size() && occlusion[i].N() == N ? &occlusion[i] : nullptr;

        const std::size_t c = ValidFaceCount(object);
        BinFacesByWrappedRows(bands, object, c, N);
        std::atomic<bool> stopped{false};
        auto walk = [&](int, int rowBegin, int rowEnd, std::size_t k) {
            if (control.Terminated()) {
                stopped.store(true, std::memory_order_relaxed);
                return false;
            }
            const TObjFace& face = object.f[k];
            const TUVSetup uv = UVTriangleSetup(face.t, object.UVProf, N);
            WalkTexels(uv, N, rowBegin, rowEnd, [&](int tx, int ty, double, double w1, double w2) {
                const TDbl3D normal = normalOf(face, w1, w2);
                const double f = LightFactor(S ? (*S)(tx, ty) : 1.0, Q ? (*Q)(tx, ty) : 1.0, settings.SelfShadow,
                                             settings.AOValue);
                const TShadePair p = ShadeOf(lightOf(K, f, L, normal, E, H));
                grey(tx, ty) = p.grey;
                alpha(tx, ty) = p.alpha;
            });
            return true;
        };
        const bool whole = RunFaceBatches(static_cast<int>(i), c, 0, base, control, [&](std::size_t end) {
            bands.RunBatch(end, walk);
            return !stopped.load(std::memory_order_relaxed);
        });
        if (!whole)
            return false;
        SmoothTexelMap(alpha, 1, scratch);
        SmoothTexelMap(grey, 1, scratch);

        Bitmap& pixels = texture.WritableLayer(ShadowLayer);
        // The layer is the texture's side; should it differ, it is remade at this side rather
        // than written past its end.
        if (pixels.Width() != N || pixels.Height() != N)
            pixels.SetSize(N, N);
        tbb::parallel_for(tbb::blocked_range<int>(0, N, 16), [&](const tbb::blocked_range<int>& r) {
            for (int y = r.begin(); y != r.end(); ++y) {
                const double* g = grey.Row(y);
                const double* a = alpha.Row(y);
                TAlphaColor* out = pixels.Row(y);
                for (int x = 0; x < N; ++x) {
                    const std::uint8_t gb = LowByte(g[x] * 255);
                    out[x] = MakeColor(gb, gb, gb, LowByte(a[x] * 255));
                }
            }
        });
    }
    control.SetStatus(StageEndUnits(base, model.CS.size()));
    return true;
}

} // namespace velura
