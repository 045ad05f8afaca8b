// A texture's layers merged a few rows at a time.
#include "imaging/merged_rows.h"

#include "imaging/resample.h"
#include "imaging/tx_class.h"

#include <algorithm>
#include <cstdint>

namespace velura {

namespace {

// At opacity 1 every term of the blend is a whole number, so integer arithmetic gives
// exactly what drawing the layer gives; it holds for a = 0 and a = 255 too, so the loop needs
// no branch and vectorises.
inline std::uint32_t Div255(std::uint32_t x) { return (x + 1 + (x >> 8)) >> 8; } // exact for x <= 255 * 255

} // namespace

void BlendRow(TAlphaColor* d, const TAlphaColor* s, std::size_t n)
{
    for (std::size_t x = 0; x < n; ++x) {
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
