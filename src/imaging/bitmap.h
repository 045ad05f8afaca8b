// The bitmap every image of the program lives in: a width and a height (either may be 0)
// and one 32-bit ARGB word per pixel (alpha in bits 24-31, then red, green, blue), rows from
// top to bottom, so a pixel's bytes lie in memory as blue, green, red, alpha.
#pragma once

#include "platform/block_pool.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include <vector>

namespace velura {

using TAlphaColor = std::uint32_t;
// A bitmap's pixels: a new list is zero from its allocation, so a large bitmap costs no pass
// over its pixels until they are written, and its pages are cleared by the threads that write them.
using TPixelList = std::vector<TAlphaColor, TZeroedAllocator<TAlphaColor>>;
// Pixels against a plain list of colours, element by element.
inline bool operator==(const TPixelList& pixels, const std::vector<TAlphaColor>& colours) noexcept
{
    return std::equal(pixels.begin(), pixels.end(), colours.begin(), colours.end());
}

class Bitmap {
public:
    Bitmap() = default;
    // A new bitmap holds 0 in every pixel.
    Bitmap(int width, int height) { SetSize(width, height); }

    int Width() const noexcept { return width_; }
    int Height() const noexcept { return height_; }
    bool IsEmpty() const noexcept { return width_ == 0 || height_ == 0; }

    // Resizes to width x height (negative sizes count as 0) with every pixel 0.
    void SetSize(int width, int height);
    void Clear(TAlphaColor color);

    TAlphaColor* Row(int y) noexcept { return pixels_.data() + static_cast<std::size_t>(y) * width_; }
    const TAlphaColor* Row(int y) const noexcept { return pixels_.data() + static_cast<std::size_t>(y) * width_; }
    TAlphaColor Pixel(int x, int y) const noexcept { return Row(y)[x]; }
    void SetPixel(int x, int y, TAlphaColor c) noexcept { Row(y)[x] = c; }

    // Row pitch in bytes.
    std::size_t Pitch() const noexcept { return static_cast<std::size_t>(width_) * sizeof(TAlphaColor); }
    const TPixelList& Pixels() const noexcept { return pixels_; }
    TPixelList& Pixels() noexcept { return pixels_; }

    friend bool operator==(const Bitmap&, const Bitmap&) = default;

private:
    int width_ = 0;
    int height_ = 0;
    TPixelList pixels_;
};

} // namespace velura
