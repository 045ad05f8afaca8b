// The PNG fast path: chunks gathered, image data inflated whole by libdeflate, rows
// unfiltered in order and turned into ARGB words on all cores.
#include "platform/png_reader.h"

#include "platform/block_pool.h"
#include "platform/memory.h"

#include <libdeflate.h>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_group.h>

#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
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

// The Paeth predictor of left a, above b and upper left c, as the format defines it
// (a, b, c in that order of preference among equally near), without branches.
inline int Paeth(int a, int b, int c) noexcept
{
    const int p = b - c, q = a - c;
    const int pa = std::abs(p), pb = std::abs(q), pc = std::abs(p + q);
    int best = a, bestDistance = pa;
    best = pb < bestDistance ? b : best;
    bestDistance = pb < bestDistance ? pb : bestDistance;
    return pc < bestDistance ? c : best;
}

inline std::uint8_t Add(std::uint8_t x, int v) noexcept { return static_cast<std::uint8_t>(x + v); }

#if defined(__SSE2__)
// Paeth over a whole row, one pixel's Bpp bytes at a time as 16-bit lanes: the same choice
// as Paeth() above (the nearest of a, b, c, preferring a, then b), made with masks.
template <std::size_t Bpp>
void UnpaethRow(std::uint8_t* row, const std::uint8_t* prev, std::size_t n) noexcept
{
    const __m128i zero = _mm_setzero_si128();
    const auto load = [&](const std::uint8_t* p) {
        int v = 0;
        std::memcpy(&v, p, Bpp);
        return _mm_unpacklo_epi8(_mm_cvtsi32_si128(v), zero);
    };
    const auto abs16 = [&](__m128i v) { return _mm_max_epi16(v, _mm_sub_epi16(zero, v)); };
    const auto choose = [](__m128i mask, __m128i yes, __m128i no) {
        return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
    };
    __m128i a = zero, c = zero;
    for (std::size_t i = 0; i + Bpp <= n; i += Bpp) {
        const __m128i b = load(prev + i);
        const __m128i x = load(row + i);
        const __m128i p = _mm_sub_epi16(b, c), q = _mm_sub_epi16(a, c);
        const __m128i pa = abs16(p), pb = abs16(q), pc = abs16(_mm_add_epi16(p, q));
        const __m128i smallest = _mm_min_epi16(pa, _mm_min_epi16(pb, pc));
        const __m128i predicted =
            choose(_mm_cmpeq_epi16(pa, smallest), a, choose(_mm_cmpeq_epi16(pb, smallest), b, c));
        const __m128i d = _mm_and_si128(_mm_add_epi16(x, predicted), _mm_set1_epi16(0xFF));
        const int out = _mm_cvtsi128_si32(_mm_packus_epi16(d, zero));
        std::memcpy(row + i, &out, Bpp);
        a = d;
        c = b;
    }
}
// Sub and Average over a whole row, a pixel's Bpp bytes at a time: each pixel adds the one
// before it as it now reads (Sub), or the floor of the mean of that one and the pixel above
// (Average: the rounded-up mean of the instruction, less the bit it rounded up by).
template <std::size_t Bpp>
__m128i LoadPixel(const std::uint8_t* p) noexcept
{
    int v = 0;
    std::memcpy(&v, p, Bpp);
    return _mm_cvtsi32_si128(v);
}
template <std::size_t Bpp>
void StorePixel(std::uint8_t* p, __m128i v) noexcept
{
    const int out = _mm_cvtsi128_si32(v);
    std::memcpy(p, &out, Bpp);
}

template <std::size_t Bpp>
void UnsubRow(std::uint8_t* row, std::size_t n) noexcept
{
    __m128i a = _mm_setzero_si128();
    for (std::size_t i = 0; i + Bpp <= n; i += Bpp) {
        a = _mm_add_epi8(LoadPixel<Bpp>(row + i), a);
        StorePixel<Bpp>(row + i, a);
    }
}

template <std::size_t Bpp>
void UnaverageRow(std::uint8_t* row, const std::uint8_t* prev, std::size_t n) noexcept
{
    const __m128i one = _mm_set1_epi8(1);
    __m128i a = _mm_setzero_si128();
    for (std::size_t i = 0; i + Bpp <= n; i += Bpp) {
        const __m128i b = LoadPixel<Bpp>(prev + i);
        const __m128i mean = _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), one));
        a = _mm_add_epi8(LoadPixel<Bpp>(row + i), mean);
        StorePixel<Bpp>(row + i, a);
    }
}
#endif

// Undoes the filter of one row in place; prev is the unfiltered row above, or null for the
// first row (taken as zeros). False for an unknown filter type. Bpp bytes per pixel: the
// first pixel has no left neighbour, every later byte reads the one Bpp before it.
template <std::size_t Bpp>
bool Unfilter(int filter, std::uint8_t* row, const std::uint8_t* prev, std::size_t n) noexcept
{
    if (!prev) {
        // Above the first row all is zero: Up changes nothing, Average halves the left
        // neighbour, and Paeth predicts the left neighbour, as Sub does.
        if (filter == 2 || filter == 0)
            return true;
        if (filter == 3) {
            for (std::size_t i = Bpp; i < n; ++i)
                row[i] = Add(row[i], row[i - Bpp] / 2);
            return true;
        }
        if (filter == 4)
            filter = 1;
    }
    switch (filter) {
    case 0:
        return true;
    case 1:
#if defined(__SSE2__)
        UnsubRow<Bpp>(row, n);
        return true;
#endif
        for (std::size_t i = Bpp; i < n; ++i)
            row[i] = Add(row[i], row[i - Bpp]);
        return true;
    case 2:
        for (std::size_t i = 0; i < n; ++i)
            row[i] = Add(row[i], prev[i]);
        return true;
    case 3:
#if defined(__SSE2__)
        UnaverageRow<Bpp>(row, prev, n);
        return true;
#endif
        for (std::size_t i = 0; i < Bpp && i < n; ++i)
            row[i] = Add(row[i], prev[i] / 2);
        for (std::size_t i = Bpp; i < n; ++i)
            row[i] = Add(row[i], (row[i - Bpp] + prev[i]) / 2);
        return true;
    case 4:
#if defined(__SSE2__)
        UnpaethRow<Bpp>(row, prev, n);
        return true;
#endif
        for (std::size_t i = 0; i < Bpp && i < n; ++i)
            row[i] = Add(row[i], Paeth(0, prev[i], 0));
        for (std::size_t i = Bpp; i < n; ++i)
            row[i] = Add(row[i], Paeth(row[i - Bpp], prev[i], prev[i - Bpp]));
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

    // The chunks' data end to end, and the inflated rows: blocks written whole, so neither is
    // cleared first.
    const auto idatSize = static_cast<std::size_t>(idatBytes);
    const TBlockArray<std::uint8_t> idat = MakeBlockArray<std::uint8_t>(idatSize);
    std::size_t gathered = 0;
    for (std::size_t pos = 8; bytes.size() - pos >= 12;) {
        const std::size_t length = BigEndian32(data + pos);
        const unsigned char* type = data + pos + 4;
        if (std::memcmp(type, "IDAT", 4) == 0) {
            std::memcpy(idat.get() + gathered, data + pos + 8, length);
            gathered += length;
        }
        if (std::memcmp(type, "IEND", 4) == 0)
            break;
        pos += 12 + length;
    }

    const std::unique_ptr<libdeflate_decompressor, DecompressorFree> inflater(libdeflate_alloc_decompressor());
    if (!inflater)
        throw std::bad_alloc();
    const auto rawSize = static_cast<std::size_t>(rawBytes);
    const TBlockArray<std::uint8_t> raw = MakeBlockArray<std::uint8_t>(rawSize);
    std::size_t inflated = 0;
    if (libdeflate_zlib_decompress(inflater.get(), idat.get(), gathered, raw.get(), rawSize, &inflated)
            != LIBDEFLATE_SUCCESS
        || inflated != rawSize)
        return false;

    // Each row's filter reads the row above as unfiltered: the rows go in order, and every
    // band of rows done is turned into words on another core while the next are unfiltered.
    const std::size_t stride = static_cast<std::size_t>(rowBytes) + 1;
    std::uint32_t* words = allocate(static_cast<int>(width), static_cast<int>(height));
    const auto toWords = [&, rawRows = raw.get()](std::size_t first, std::size_t end) {
        for (std::size_t y = first; y != end; ++y) {
            const std::uint8_t* p = rawRows + y * stride + 1;
            std::uint32_t* out = words + y * static_cast<std::size_t>(width);
            for (std::size_t x = 0; x < width; ++x, p += bpp) {
                const std::uint32_t alpha = bpp == 4 ? p[3] : 0xFFu;
                out[x] = alpha << 24 | std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2];
            }
        }
    };
    constexpr std::size_t BandRows = 32;
    tbb::task_group converting;
    bool known = true;
    std::size_t converted = 0;
    for (std::size_t y = 0; y < height && known; ++y) {
        std::uint8_t* row = raw.get() + y * stride;
        const std::uint8_t* prev = y > 0 ? row + 1 - stride : nullptr;
        known = bpp == 4 ? Unfilter<4>(row[0], row + 1, prev, stride - 1) : Unfilter<3>(row[0], row + 1, prev, stride - 1);
        if (known && (y + 1 - converted == BandRows || y + 1 == height)) {
            converting.run([&toWords, first = converted, end = y + 1] { toWords(first, end); });
            converted = y + 1;
        }
    }
    converting.wait();
    return known;
}

} // namespace velura
