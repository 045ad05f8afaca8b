// The placed source as the texel pass samples it, point after point: SampleSource's colour to
// the bit, with what every sample shares worked out once and the four channels of a pixel
// interpolated two at a time on vector lanes. Each lane performs the same IEEE operations in
// the same order as SampleSource does for one channel, and the rounding half away from zero
// is the same test, so nothing differs but the time. Any thread; nothing allocates.
#pragma once

#include "bake/projection_bake.h"
#include "geometry/side_axes.h"
#include "imaging/bitmap.h"

#include <cmath>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace velura {

class TSourceSampler {
public:
    // source and placement must outlive the sampler and stay unchanged.
    TSourceSampler(const Bitmap& source, const TSoRect& placement) noexcept
        : source_(source), placement_(placement), width_(source.Width()), height_(source.Height()),
          lastU_(static_cast<double>(source.Width() - 1)), lastV_(static_cast<double>(source.Height() - 1))
    {
    }

    // SampleSource(source, placement, sx, sy).
    TAlphaColor operator()(double sx, double sy) const noexcept
    {
#if defined(__SSE2__)
        if (width_ <= 0 || height_ <= 0)
            return 0;
        const __m128d at = _mm_mul_pd(_mm_div_pd(_mm_sub_pd(_mm_set_pd(sy, sx), _mm_set_pd(placement_.YOffset, placement_.XOffset)),
                                                 _mm_set_pd(placement_.YSize, placement_.XSize)),
                                      _mm_set_pd(lastV_, lastU_));
        const double u = _mm_cvtsd_f64(at);
        if (!std::isfinite(u) || u < 0 || u > lastU_)
            return 0;
        const double v = _mm_cvtsd_f64(_mm_unpackhi_pd(at, at));
        if (!std::isfinite(v) || v < 0 || v > lastV_)
            return 0;
        const int iu = static_cast<int>(u);
        const int iv = static_cast<int>(v);
        const double fu = u - iu;
        const double fv = v - iv;
        const TAlphaColor* row = source_.Row(iv);
        if (fu == 0 && fv == 0)
            return row[iu];
        // Blue and green in one pair, red and alpha in the other.
        __m128d low, high;
        if (fv == 0) {
            Blend2(row[iu], row[iu + 1], fu, low, high);
        } else if (fu == 0) {
            Blend2(row[iu], source_.Row(iv + 1)[iu], fv, low, high);
        } else {
            const TAlphaColor* below = source_.Row(iv + 1);
            const __m128d w00 = _mm_set1_pd((1 - fu) * (1 - fv));
            const __m128d w10 = _mm_set1_pd(fu * (1 - fv));
            const __m128d w01 = _mm_set1_pd((1 - fu) * fv);
            const __m128d w11 = _mm_set1_pd(fu * fv);
            __m128d l00, h00, l10, h10, l01, h01, l11, h11;
            Channels(row[iu], l00, h00);
            Channels(row[iu + 1], l10, h10);
            Channels(below[iu], l01, h01);
            Channels(below[iu + 1], l11, h11);
            low = _mm_add_pd(_mm_add_pd(_mm_add_pd(_mm_mul_pd(w00, l00), _mm_mul_pd(w10, l10)), _mm_mul_pd(w01, l01)),
                             _mm_mul_pd(w11, l11));
            high = _mm_add_pd(_mm_add_pd(_mm_add_pd(_mm_mul_pd(w00, h00), _mm_mul_pd(w10, h10)), _mm_mul_pd(w01, h01)),
                              _mm_mul_pd(w11, h11));
        }
        const __m128i bytes = _mm_unpacklo_epi64(RoundedBytes(low), RoundedBytes(high)); // b, g, r, a
        const __m128i packed = _mm_packus_epi16(_mm_packs_epi32(bytes, bytes), _mm_setzero_si128());
        return static_cast<TAlphaColor>(_mm_cvtsi128_si32(packed));
#else
        return SampleSource(source_, placement_, sx, sy);
#endif
    }

private:
#if defined(__SSE2__)
    // A pixel's channels as doubles: (blue, green) and (red, alpha).
    static void Channels(TAlphaColor p, __m128d& low, __m128d& high) noexcept
    {
        const __m128i zero = _mm_setzero_si128();
        const __m128i words = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(p)), zero), zero);
        low = _mm_cvtepi32_pd(words);
        high = _mm_cvtepi32_pd(_mm_srli_si128(words, 8));
    }
    // (1 - f) * c0 + f * c1 per channel.
    static void Blend2(TAlphaColor p0, TAlphaColor p1, double f, __m128d& low, __m128d& high) noexcept
    {
        __m128d l0, h0, l1, h1;
        Channels(p0, l0, h0);
        Channels(p1, l1, h1);
        const __m128d w0 = _mm_set1_pd(1 - f);
        const __m128d w1 = _mm_set1_pd(f);
        low = _mm_add_pd(_mm_mul_pd(w0, l0), _mm_mul_pd(w1, l1));
        high = _mm_add_pd(_mm_mul_pd(w0, h0), _mm_mul_pd(w1, h1));
    }
    // Both lanes rounded half away from zero into 0 .. 255 (NaN as 0), as RoundedInto does:
    // the truncation plus whether the rest reaches one half. In the two low 32-bit lanes.
    static __m128i RoundedBytes(__m128d v) noexcept
    {
        const __m128d whole = _mm_cvtepi32_pd(_mm_cvttpd_epi32(v));
        const __m128d up = _mm_and_pd(_mm_cmpge_pd(_mm_sub_pd(v, whole), _mm_set1_pd(0.5)), _mm_set1_pd(1.0));
        __m128d r = _mm_and_pd(_mm_cmpge_pd(v, _mm_set1_pd(0.5)), _mm_add_pd(whole, up));
        const __m128d top = _mm_cmpge_pd(v, _mm_set1_pd(254.5));
        r = _mm_or_pd(_mm_and_pd(top, _mm_set1_pd(255.0)), _mm_andnot_pd(top, r));
        return _mm_cvttpd_epi32(r);
    }
#endif

    const Bitmap& source_;
    const TSoRect& placement_;
    int width_, height_;
    double lastU_, lastV_; // Ws - 1 and Hs - 1
};

} // namespace velura
