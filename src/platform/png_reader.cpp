// The PNG fast path: chunks gathered, image data inflated whole by libdeflate, rows
// unfiltered in order and turned into ARGB words on all cores.
#include "platform/png_reader.h"

#include "platform/memory.h"

#include <libdeflate.h>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace velura {

namespace {

std::uint32_t BigEndian32(const unsigned char* p) noexcept
{
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | std::uint32_t{p[3]};
}

struct DecompressorFree {
    void operator()(libdeflate_decompressor* d) const noexcept { libdeflate_free_decompressor(d); }
};

int Paeth(int a, int b, int c) noexcept
{
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc)
        return a;
    return pb <= pc ? b : c;
}

// Undoes the filter of one row in place; prev is the unfiltered row above, or null for the
// first row (taken as zeros). False for an unknown filter type.
bool Unfilter(int filter, std::uint8_t* row, const std::uint8_t* prev, std::size_t n, std::size_t bpp) noexcept
{
    auto add = [](std::uint8_t& x, int v) { x = static_cast<std::uint8_t>(x + v); };
    switch (filter) {
    case 0:
        return true;
    case 1:
        for (std::size_t i = bpp; i < n; ++i)
            add(row[i], row[i - bpp]);
        return true;
    case 2:
        if (prev)
            for (std::size_t i = 0; i < n; ++i)
                add(row[i], prev[i]);
        return true;
    case 3:
        for (std::size_t i = 0; i < n; ++i) {
            const int a = i >= bpp ? row[i - bpp] : 0;
            const int b = prev ? prev[i] : 0;
            add(row[i], (a + b) / 2);
        }
        return true;
    case 4:
        for (std::size_t i = 0; i < n; ++i) {
            const int a = i >= bpp ? row[i - bpp] : 0;
            const int b = prev ? prev[i] : 0;
            const int c = prev && i >= bpp ? prev[i - bpp] : 0;
            add(row[i], Paeth(a, b, c));
        }
        return true;
    default:
        return false;
    }
}

} // namespace

bool DecodePngDirect(std::string_view bytes, const PngLayout& layout, std::uint64_t otherBytes,
                     const PixelAllocator& allocate)
{
    if (layout.bitDepth != 8 || (layout.colorType != 2 && layout.colorType != 6) || layout.interlaced)
        return false;
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    std::uint64_t idatBytes = 0;
    for (std::size_t pos = 8; bytes.size() - pos >= 12;) {
        const std::size_t length = BigEndian32(data + pos);
        if (length > bytes.size() - pos - 12)
            return false;
        const unsigned char* type = data + pos + 4;
        if (std::memcmp(type, "tRNS", 4) == 0)
            return false; // a transparent colour: Qt's reader knows what to make of it
        if (std::memcmp(type, "IDAT", 4) == 0)
            idatBytes += length;
        if (std::memcmp(type, "IEND", 4) == 0)
            break;
        pos += 12 + length;
    }

    const std::size_t bpp = layout.colorType == 6 ? 4 : 3;
    const std::uint64_t width = layout.width, height = layout.height;
    const std::uint64_t rowBytes = width * bpp;
    const std::uint64_t rawBytes = height * (rowBytes + 1);
    if (!FitsMemoryBudget(otherBytes + rawBytes + idatBytes))
        return false;

    std::vector<std::uint8_t> idat;
    idat.reserve(static_cast<std::size_t>(idatBytes));
    for (std::size_t pos = 8; bytes.size() - pos >= 12;) {
        const std::size_t length = BigEndian32(data + pos);
        const unsigned char* type = data + pos + 4;
        if (std::memcmp(type, "IDAT", 4) == 0)
            idat.insert(idat.end(), data + pos + 8, data + pos + 8 + length);
        if (std::memcmp(type, "IEND", 4) == 0)
            break;
        pos += 12 + length;
    }

    const std::unique_ptr<libdeflate_decompressor, DecompressorFree> inflater(libdeflate_alloc_decompressor());
    if (!inflater)
        throw std::bad_alloc();
    std::vector<std::uint8_t> raw(static_cast<std::size_t>(rawBytes));
    std::size_t inflated = 0;
    if (libdeflate_zlib_decompress(inflater.get(), idat.data(), idat.size(), raw.data(), raw.size(), &inflated)
            != LIBDEFLATE_SUCCESS
        || inflated != raw.size())
        return false;
    idat = {};

    // Each row's filter reads the row above as unfiltered: the rows go in order.
    const std::size_t stride = static_cast<std::size_t>(rowBytes) + 1;
    for (std::size_t y = 0; y < height; ++y) {
        std::uint8_t* row = raw.data() + y * stride;
        if (!Unfilter(row[0], row + 1, y > 0 ? row + 1 - stride : nullptr, stride - 1, bpp))
            return false;
    }

    std::uint32_t* words = allocate(static_cast<int>(width), static_cast<int>(height));
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, static_cast<std::size_t>(height), 16),
                      [&](const tbb::blocked_range<std::size_t>& rows) {
                          for (std::size_t y = rows.begin(); y != rows.end(); ++y) {
                              const std::uint8_t* p = raw.data() + y * stride + 1;
                              std::uint32_t* out = words + y * static_cast<std::size_t>(width);
                              for (std::size_t x = 0; x < width; ++x, p += bpp) {
                                  const std::uint32_t alpha = bpp == 4 ? p[3] : 0xFFu;
                                  out[x] = alpha << 24 | std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2];
                              }
                          }
                      });
    return true;
}

} // namespace velura
