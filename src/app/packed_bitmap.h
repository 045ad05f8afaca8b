// A bitmap kept losslessly for later: small ones as they are, large ones compressed in bands
// of rows (LZ4) that are packed and unpacked on all cores. The packed bytes depend only on
// the pixels, never on the number of threads, so two packs of equal bitmaps are equal.
#pragma once

#include "imaging/bitmap.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace velura {

class TPackedBitmap {
public:
    // Bitmaps of at least this many bytes are compressed.
    static constexpr std::size_t PackFromBytes = std::size_t{256} << 10;

    TPackedBitmap() = default;
    explicit TPackedBitmap(const Bitmap& bitmap);

    // The bitmap exactly as it was given.
    Bitmap Unpack() const;
    int Width() const noexcept { return width_; }
    int Height() const noexcept { return height_; }
    bool IsCompressed() const noexcept { return !bands_.empty(); }
    // What it keeps.
    std::size_t Bytes() const noexcept;

    friend bool operator==(const TPackedBitmap&, const TPackedBitmap&) = default;

private:
    int width_ = 0;
    int height_ = 0;
    // Small bitmaps: the pixels. Large ones: one compressed block per band of rows.
    std::vector<TAlphaColor> pixels_;
    std::vector<std::vector<char>> bands_;
};

} // namespace velura
