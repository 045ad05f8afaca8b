// The largest image any reader accepts. Declared sizes are checked against it (and against
// what the file can hold) before a pixel is allocated; products are taken in 64 bits.
#pragma once

#include <cstdint>

namespace velura {

inline constexpr std::int64_t MaxImageSide = 65535;
// 16384 x 16384: 1 GiB of pixels, far beyond any texture or source this program uses.
inline constexpr std::int64_t MaxImagePixels = std::int64_t{16384} * 16384;

inline bool ImageSizeAllowed(std::int64_t width, std::int64_t height)
{
    return width > 0 && height > 0 && width <= MaxImageSide && height <= MaxImageSide
           && width * height <= MaxImagePixels;
}

} // namespace velura
