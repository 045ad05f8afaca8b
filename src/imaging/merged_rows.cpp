// A texture's layers merged a few rows at a time.
#include "imaging/merged_rows.h"

#include "imaging/resample.h"
#include "imaging/tx_class.h"

#include <algorithm>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace velura {

namespace {

// At opacity 1 every term of the blend is a whole number, so integer arithmetic gives
// exactly what drawing the layer gives; it holds for a = 0 and a = 255 too.
inline std::uint32_t Div255(std::uint32_t x) { return (x + 1 + (x >> 8)) >> 8; } // exact for x <= 255 * 255

} // namespace

void BlendRow(TAlphaColor* d, const TAlphaColor* s, std::size_t n)
{
    std::size_t x = 0;
#if defined(__SSE2__)
    // Four pixels at a time in 16-bit lanes, where every term fits: d * (255 - a) + s * a is
    // at most 255 * 255. Four pixels of alpha 0 leave the result as it is, four of alpha 255
    // put their colours there: both exactly what the arithmetic gives.
    const __m128i zero = _mm_setzero_si128();
    const __m128i alphaMask = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    const __m128i c255 = _mm_set1_epi16(255);
    const __m128i one = _mm_set1_epi16(1);
    const auto blend = [&](__m128i s16, __m128i d16) {
        const __m128i a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s16, 0xFF), 0xFF); // each pixel's alpha
        const __m128i t = _mm_add_epi16(_mm_mullo_epi16(d16, _mm_sub_epi16(c255, a)), _mm_mullo_epi16(s16, a));
        return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(t, one), _mm_srli_epi16(t, 8)), 8);
    };
    for (; x + 4 <= n; x += 4) {
        const __m128i sp = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + x));
        const __m128i alpha = _mm_and_si128(sp, alphaMask);
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(alpha, zero)) == 0xFFFF)
            continue;
        const __m128i dp = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + x));
        __m128i rgb = sp;
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(alpha, alphaMask)) != 0xFFFF)
            rgb = _mm_packus_epi16(blend(_mm_unpacklo_epi8(sp, zero), _mm_unpacklo_epi8(dp, zero)),
                                   blend(_mm_unpackhi_epi8(sp, zero), _mm_unpackhi_epi8(dp, zero)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + x),
                         _mm_or_si128(_mm_andnot_si128(alphaMask, rgb), _mm_and_si128(dp, alphaMask)));
    }
#endif
    for (; x < n; ++x) {
        const TAlphaColor sp = s[x];
        const TAlphaColor dp = d[x];
        const std::uint32_t a = sp >> 24;
        const std::uint32_t l = 255 - a;
        const std::uint32_t r = Div255(((dp >> 16) & 0xFFu) * l + ((sp >> 16) & 0xFFu) * a);
        const std::uint32_t g = Div255(((dp >> 8) & 0xFFu) * l + ((sp >> 8) & 0xFFu) * a);
        const std::uint32_t b = Div255((dp & 0xFFu) * l + (sp & 0xFFu) * a);
        d[x] = (dp & 0xFF000000u) | (r << 16) | (g << 8) | b;
    }
}

TMergedRows::TMergedRows(const TTxClass& texture, int side) : side_(std::max(side, 0)), background_(texture.BkColor)
{
    // Empty and cleared layers add nothing: a pixel of alpha 0 leaves the result exactly as
    // it was, and so does a cleared layer resampled, whose alpha stays 0.
    resized_.reserve(TxLayerCount);
    for (const TTxLayer& layer : texture.Tx) {
        const Bitmap* pixels = layer.Pixels();
        if (!layer.isVisible || !pixels || pixels->IsEmpty())
            continue;
        if (pixels->Width() == side_ && pixels->Height() == side_) {
            layers_.push_back(pixels->Pixels().data());
        } else {
            Bitmap& r = resized_.emplace_back(side_, side_);
            ResizeTo(*pixels, r, side_, side_, FilterLanczos3);
            layers_.push_back(r.Pixels().data());
        }
    }
}

void TMergedRows::Rows(int first, int end, TAlphaColor* out) const
{
    // All layers go over one row before the next, so that the row stays in the cache while
    // every layer is drawn on it.
    const auto width = static_cast<std::size_t>(side_);
    for (int y = first; y < end; ++y) {
        TAlphaColor* d = out + static_cast<std::size_t>(y - first) * width;
        std::fill(d, d + width, background_);
        for (const TAlphaColor* layer : layers_)
            BlendRow(d, layer + static_cast<std::size_t>(y) * width, width);
    }
}

} // namespace velura
