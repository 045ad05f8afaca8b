// Packing and unpacking bitmaps for the undo history.
#include "app/packed_bitmap.h"

#include <lz4.h>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <new>
#include <stdexcept>

namespace velura {

namespace {

// Rows per band: about 512 KiB of a 2048-wide texture, small enough to keep every core busy.
constexpr int BandRows = 64;

// Rounds up, so a shorter last band still counts: 130 rows give (130 + 63) / 64 = 3 bands, of 64,
// 64 and 2 rows.
int BandCount(int height) { return (height + BandRows - 1) / BandRows; }

} // namespace

TPackedBitmap::TPackedBitmap(const Bitmap& bitmap) : width_(bitmap.Width()), height_(bitmap.Height())
{
    const std::size_t bytes = bitmap.Pixels().size() * sizeof(TAlphaColor);
    // Below the limit, bands_ stays empty, and that is how IsCompressed and Unpack know the pixels
    // were kept as they are. An empty bitmap takes this path too.
    if (bytes < PackFromBytes) {
        pixels_.assign(bitmap.Pixels().begin(), bitmap.Pixels().end());
        return;
    }
    const std::size_t rowBytes = bitmap.Pitch();
    // LZ4 takes its sizes as int and refuses larger input. Checking a full band here keeps the
    // casts to int below from overflowing.
    if (rowBytes * BandRows > static_cast<std::size_t>(LZ4_MAX_INPUT_SIZE))
        throw std::length_error("bitmap rows too wide to pack");
    // All slots exist before the loop starts, so each band writes only its own element without a
    // lock, and the order follows the rows whichever thread ends first.
    bands_.resize(static_cast<std::size_t>(BandCount(height_)));
    tbb::parallel_for(tbb::blocked_range<int>(0, BandCount(height_)), [&](const tbb::blocked_range<int>& range) {
        for (int band = range.begin(); band < range.end(); ++band) {
            const int first = band * BandRows;
            const int rows = std::min(BandRows, height_ - first);
            const int size = static_cast<int>(rowBytes * static_cast<std::size_t>(rows));
            // Room for the worst case, since pixels that do not compress come out slightly larger
            // than they went in.
            std::vector<char> packed(static_cast<std::size_t>(LZ4_compressBound(size)));
            const int written = LZ4_compress_default(reinterpret_cast<const char*>(bitmap.Row(first)), packed.data(),
                                                     size, static_cast<int>(packed.size()));
            // LZ4 reports failure as 0. parallel_for passes the exception on to the constructor's
            // caller, so no half-packed object remains.
            if (written <= 0)
                throw std::bad_alloc();
            packed.resize(static_cast<std::size_t>(written));
            packed.shrink_to_fit();
            bands_[static_cast<std::size_t>(band)] = std::move(packed);
        }
    });
}

Bitmap TPackedBitmap::Unpack() const
{
    Bitmap out(width_, height_);
    if (!IsCompressed()) {
        std::copy(pixels_.begin(), pixels_.end(), out.Pixels().begin());
        return out;
    }
    const std::size_t rowBytes = out.Pitch();
    tbb::parallel_for(tbb::blocked_range<int>(0, BandCount(height_)), [&](const tbb::blocked_range<int>& range) {
        for (int band = range.begin(); band < range.end(); ++band) {
            const int first = band * BandRows;
            const int rows = std::min(BandRows, height_ - first);
            const int size = static_cast<int>(rowBytes * static_cast<std::size_t>(rows));
            const std::vector<char>& packed = bands_[static_cast<std::size_t>(band)];
            const int read = LZ4_decompress_safe(packed.data(), reinterpret_cast<char*>(out.Row(first)),
                                                 static_cast<int>(packed.size()), size);
            // Catches both a negative error code and a band that came out too short.
            if (read != size)
                throw std::runtime_error("a packed bitmap did not unpack to its size");
        }
    });
    return out;
}

std::size_t TPackedBitmap::Bytes() const noexcept
{
    std::size_t total = sizeof(*this) + pixels_.size() * sizeof(TAlphaColor);
    for (const std::vector<char>& band : bands_)
        total += sizeof(band) + band.size();
    return total;
}

} // namespace velura
