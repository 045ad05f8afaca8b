// Parallel PNG encoding: bands of rows read, filtered and deflated each in one task, joined into one zlib stream.
#include "platform/png_writer.h"

#include "platform/deflate_join.h"
#include "platform/run_deflate.h"

#include <libdeflate.h>
#include <zlib.h>

#include <tbb/parallel_for.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <vector>

#if defined(__SSE2__) && defined(__x86_64__)
#include <emmintrin.h>
#endif

namespace velura {

namespace {

constexpr std::size_t BytesPerPixel = 4;
// Bands of about this many uncompressed bytes: enough of them to keep every core busy on a
// 2048 x 2048 image, large enough that what each loses by starting without the window of
// the band before it (a few hundred bytes at most) does not count.
constexpr std::size_t BandBytes = 256 * 1024;
// libdeflate's level 4: on painted and photographed textures its files are within a tenth
// of zlib's default level (7 % larger on the smooth noisy photograph, 3 % on the painted
// picture of bench/png_bench.cpp), made in about half the time zlib's level 5 takes; level 5
// saves less than a percent more at a third more time, level 6 three percent at twice the time.
constexpr int Level = 4;
// A band with no more than this share of bytes other than zero after filtering (a mostly
// blank texture's, whose rows are runs and copies of the rows above) goes through the run
// coder, which passes over its runs at a few compares a match where libdeflate hashes every
// byte of them, and makes files about as small as zlib's default level does of them; a
// photograph's bands hold about a third of such bytes and go to libdeflate. At a tenth the
// textures of a bake from two sides stay within 4 % of zlib's default level.
constexpr double SparseShare = 0.10;
constexpr std::uint32_t DotsPerMetre = 3937;

void PutU32(std::string& out, std::uint32_t v)
{
    const char b[4] = {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                       static_cast<char>(v)};
    out.append(b, 4);
}

void PutChunk(std::string& out, const char type[4], const char* data, std::size_t size)
{
    PutU32(out, static_cast<std::uint32_t>(size));
    const std::size_t start = out.size();
    out.append(type, 4);
    out.append(data, size);
    const uLong crc = crc32_z(0, reinterpret_cast<const Bytef*>(out.data() + start), size + 4);
    PutU32(out, static_cast<std::uint32_t>(crc));
}

// Rows are filtered from the ARGB words as they lie in memory, B, G, R, A bytes a pixel.
// Every PNG filter works on each byte with the bytes of the same channel left of it and
// above it, so filtering the bytes in that order and then putting each pixel's bytes as R, G,
// B, A gives exactly what filtering the RGBA bytes gives; a filter's cost, a sum over all the
// row's bytes, does not depend on their order either.
static_assert(std::endian::native == std::endian::little, "ARGB words are read as B, G, R, A bytes");

// The place of a byte of a B, G, R, A row in the R, G, B, A row: red and blue swap.
constexpr std::size_t RgbaIndex(std::size_t i) noexcept { return i ^ ((~i & 1u) << 1); }

// A filtered byte taken as signed, its magnitude: v below 128, else 256 - v.
inline unsigned Magnitude(std::uint8_t v) noexcept
{
    const auto negated = static_cast<std::uint8_t>(-v);
    return v < negated ? v : negated;
}

inline std::uint8_t PaethPredictor(int a, int b, int c) noexcept
{
    const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
    return static_cast<std::uint8_t>(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

// Byte x filtered by filter type f (0 None, 1 Sub, 2 Up, 3 Average, 4 Paeth), a left of it,
// b above it, c above a.
inline std::uint8_t FilteredByte(std::size_t f, std::uint8_t x, std::uint8_t a, std::uint8_t b, std::uint8_t c) noexcept
{
    switch (f) {
    case 1: return static_cast<std::uint8_t>(x - a);
    case 2: return static_cast<std::uint8_t>(x - b);
    case 3: return static_cast<std::uint8_t>(x - ((a + b) >> 1));
    case 4: return static_cast<std::uint8_t>(x - PaethPredictor(a, b, c));
    default: return x;
    }
}

#if defined(__SSE2__) && defined(__x86_64__)
// Sixteen bytes at a time: x, a (the bytes four before), b (above x) and c (above a).
struct Lanes {
    __m128i x, a, b, c;
};

inline __m128i Abs16(__m128i v) { return _mm_max_epi16(v, _mm_sub_epi16(_mm_setzero_si128(), v)); }

// Paeth's predictor in 16-bit lanes: the nearest of a, b and c to a + b - c, in that order
// among equals.
inline __m128i Paeth16(__m128i a, __m128i b, __m128i c)
{
    const __m128i bc = _mm_sub_epi16(b, c), ac = _mm_sub_epi16(a, c);
    const __m128i pa = Abs16(bc), pb = Abs16(ac), pc = Abs16(_mm_add_epi16(bc, ac));
    const __m128i least = _mm_min_epi16(_mm_min_epi16(pa, pb), pc);
    const __m128i isA = _mm_cmpeq_epi16(pa, least);
    const __m128i isB = _mm_andnot_si128(isA, _mm_cmpeq_epi16(pb, least));
    const __m128i isC = _mm_andnot_si128(_mm_or_si128(isA, isB), _mm_set1_epi16(-1));
    return _mm_or_si128(_mm_and_si128(isA, a), _mm_or_si128(_mm_and_si128(isB, b), _mm_and_si128(isC, c)));
}

template <std::size_t F>
inline __m128i FilteredLanes(const Lanes& l)
{
    if constexpr (F == 0) {
        return l.x;
    } else if constexpr (F == 1) {
        return _mm_sub_epi8(l.x, l.a);
    } else if constexpr (F == 2) {
        return _mm_sub_epi8(l.x, l.b);
    } else if constexpr (F == 3) {
        // The rounded-up mean less the bit that rounding added.
        const __m128i mean = _mm_sub_epi8(_mm_avg_epu8(l.a, l.b),
                                          _mm_and_si128(_mm_xor_si128(l.a, l.b), _mm_set1_epi8(1)));
        return _mm_sub_epi8(l.x, mean);
    } else {
        const __m128i zero = _mm_setzero_si128();
        const __m128i lo = Paeth16(_mm_unpacklo_epi8(l.a, zero), _mm_unpacklo_epi8(l.b, zero), _mm_unpacklo_epi8(l.c, zero));
        const __m128i hi = Paeth16(_mm_unpackhi_epi8(l.a, zero), _mm_unpackhi_epi8(l.b, zero), _mm_unpackhi_epi8(l.c, zero));
        return _mm_sub_epi8(l.x, _mm_packus_epi16(lo, hi));
    }
}

// Sums of eight magnitudes in each 64-bit half: the smaller of v and -v as unsigned bytes,
// their sum of absolute differences against zero.
inline __m128i MagnitudeSums(__m128i v)
{
    const __m128i zero = _mm_setzero_si128();
    return _mm_sad_epu8(_mm_min_epu8(v, _mm_sub_epi8(zero, v)), zero);
}

inline std::uint64_t Total(__m128i sums)
{
    return static_cast<std::uint64_t>(_mm_cvtsi128_si64(sums))
           + static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
}

// B, G, R, A bytes to R, G, B, A in each 32-bit lane.
inline __m128i RgbaLanes(__m128i v)
{
    const __m128i low = _mm_set1_epi32(0xFF);
    return _mm_or_si128(_mm_and_si128(v, _mm_set1_epi32(static_cast<int>(0xFF00FF00u))),
                        _mm_or_si128(_mm_and_si128(_mm_srli_epi32(v, 16), low), _mm_slli_epi32(_mm_and_si128(v, low), 16)));
}

// The lanes at byte i of rows x and b, i a multiple of 16 within the row; left of the
// first pixel are zeros.
inline Lanes LoadLanes(const std::uint8_t* x, const std::uint8_t* b, std::size_t i)
{
    Lanes l;
    l.x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(x + i));
    l.b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
    if (i == 0) {
        l.a = _mm_slli_si128(l.x, BytesPerPixel);
        l.c = _mm_slli_si128(l.b, BytesPerPixel);
    } else {
        l.a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(x + i - BytesPerPixel));
        l.c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i - BytesPerPixel));
    }
    return l;
}

// Where a pixel and the one left of it equal those above them (x = b, a = c), as over most
// of a blank texture, Up and Paeth both give zeros: Paeth's nearest is then b, or a when
// b = c, and a = c = b = x.
inline bool AsAbove(const Lanes& l)
{
    return _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(l.x, l.b), _mm_cmpeq_epi8(l.a, l.c))) == 0xFFFF;
}

// Counts the zero bytes of v into sums, eight at a time in each 64-bit half.
inline __m128i AddZeros(__m128i sums, __m128i v)
{
    const __m128i zero = _mm_setzero_si128();
    return _mm_add_epi64(sums, _mm_sad_epu8(_mm_and_si128(_mm_cmpeq_epi8(v, zero), _mm_set1_epi8(1)), zero));
}

// Bytes [0, n) rounded down to whole lanes, filtered by F into out as R, G, B, A; the bytes
// written and how many of them are zeros.
template <std::size_t F>
std::size_t WriteLanes(const std::uint8_t* x, const std::uint8_t* b, std::size_t n, std::uint8_t* out, std::size_t& zeros)
{
    std::size_t i = 0;
    __m128i sums = _mm_setzero_si128();
    for (; i + 16 <= n; i += 16) {
        const Lanes l = LoadLanes(x, b, i);
        __m128i v;
        if constexpr (F == 4)
            v = AsAbove(l) ? _mm_setzero_si128() : RgbaLanes(FilteredLanes<F>(l));
        else
            v = RgbaLanes(FilteredLanes<F>(l));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), v);
        sums = AddZeros(sums, v);
    }
    zeros = static_cast<std::size_t>(Total(sums));
    return i;
}
#endif

// The filter libpng's default heuristic chooses for row x of n bytes (b the row above it):
// the least sum of its bytes' magnitudes, the first of equals; into out the filter byte, then
// the row so filtered as R, G, B, A bytes; how many of those are not zero. All five costs
// come from one pass over the row.
std::size_t FilterRow(const std::uint8_t* x, const std::uint8_t* b, std::size_t n, std::uint8_t* out)
{
    // A copy of the row above costs nothing through Up, and no filter costs less; None comes
    // first only for a row of zeros, which it leaves as it is. Either way the row filters to
    // zeros, found without trying every filter.
    if (std::memcmp(x, b, n) == 0) {
        std::uint8_t any = 0;
        for (std::size_t i = 0; i < n; ++i)
            any |= x[i];
        out[0] = any == 0 ? 0 : 2;
        std::memset(out + 1, 0, n);
        return 0;
    }
    std::array<std::uint64_t, 5> cost{};
    std::size_t i = 0;
#if defined(__SSE2__) && defined(__x86_64__)
    {
        __m128i s0 = _mm_setzero_si128(), s1 = s0, s2 = s0, s3 = s0, s4 = s0;
        for (; i + 16 <= n; i += 16) {
            const Lanes l = LoadLanes(x, b, i);
            if (AsAbove(l)) {
                s0 = _mm_add_epi64(s0, MagnitudeSums(FilteredLanes<0>(l)));
                s1 = _mm_add_epi64(s1, MagnitudeSums(FilteredLanes<1>(l)));
                s3 = _mm_add_epi64(s3, MagnitudeSums(FilteredLanes<3>(l)));
                continue;
            }
            s0 = _mm_add_epi64(s0, MagnitudeSums(FilteredLanes<0>(l)));
            s1 = _mm_add_epi64(s1, MagnitudeSums(FilteredLanes<1>(l)));
            s2 = _mm_add_epi64(s2, MagnitudeSums(FilteredLanes<2>(l)));
            s3 = _mm_add_epi64(s3, MagnitudeSums(FilteredLanes<3>(l)));
            s4 = _mm_add_epi64(s4, MagnitudeSums(FilteredLanes<4>(l)));
        }
        cost = {Total(s0), Total(s1), Total(s2), Total(s3), Total(s4)};
    }
#endif
    const std::size_t lanes = i;
    for (; i < n; ++i) {
        const std::uint8_t a = i >= BytesPerPixel ? x[i - BytesPerPixel] : 0;
        const std::uint8_t c = i >= BytesPerPixel ? b[i - BytesPerPixel] : 0;
        for (std::size_t f = 0; f < 5; ++f)
            cost[f] += Magnitude(FilteredByte(f, x[i], a, b[i], c));
    }
    std::size_t best = 0;
    for (std::size_t f = 1; f < 5; ++f)
        if (cost[f] < cost[best])
            best = f;
    out[0] = static_cast<std::uint8_t>(best);
    std::uint8_t* row = out + 1;
    std::size_t zeros = 0;
#if defined(__SSE2__) && defined(__x86_64__)
    switch (best) {
    case 0: WriteLanes<0>(x, b, lanes, row, zeros); break;
    case 1: WriteLanes<1>(x, b, lanes, row, zeros); break;
    case 2: WriteLanes<2>(x, b, lanes, row, zeros); break;
    case 3: WriteLanes<3>(x, b, lanes, row, zeros); break;
    default: WriteLanes<4>(x, b, lanes, row, zeros); break;
    }
#endif
    for (i = lanes; i < n; ++i) {
        const std::uint8_t a = i >= BytesPerPixel ? x[i - BytesPerPixel] : 0;
        const std::uint8_t c = i >= BytesPerPixel ? b[i - BytesPerPixel] : 0;
        const std::uint8_t v = FilteredByte(best, x[i], a, b[i], c);
        row[RgbaIndex(i)] = v;
        zeros += v == 0;
    }
    return n - zeros;
}

// A libdeflate compressor at the writer's level, made when first needed.
class Compressor {
public:
    Compressor() = default;
    ~Compressor() { libdeflate_free_compressor(c_); }
    Compressor(const Compressor&) = delete;
    Compressor& operator=(const Compressor&) = delete;

    libdeflate_compressor* Get()
    {
        if (!c_ && !(c_ = libdeflate_alloc_compressor(Level)))
            throw std::bad_alloc();
        return c_;
    }

private:
    libdeflate_compressor* c_ = nullptr;
};

// What a thread keeps from one band to the next, so that a save touches no new memory per
// band: the rows read, a row of zeros, the filtered bytes, the compressor and its output,
// the run coder's output.
struct BandWork {
    std::vector<std::uint32_t> argb;
    std::vector<std::uint8_t> zeros;
    std::vector<std::uint8_t> filtered;
    std::vector<std::uint8_t> deflated;
    std::vector<std::uint8_t> runs;
    Compressor compressor;
};

template <typename T>
T* AtLeast(std::vector<T>& v, std::size_t n)
{
    if (v.size() < n)
        v.resize(n);
    return v.data();
}

struct Band {
    int first = 0, end = 0; // rows
    std::string deflated;
    std::uint32_t adler = 1; // of the band's filtered bytes
    std::uint32_t crc = 0;   // of deflated
};

// Reads, filters and deflates one band: its rows, and the row above them, which their
// filters read. Each band is a DEFLATE stream of its own, from the run coder where it is
// sparse, else from libdeflate. libdeflate ends every stream with a final block and takes
// no dictionary: every band of its but the last is walked to find that block and made to
// go on after it (deflate_join.h), so that the bands read as one stream. The walk decodes
// the band's codes without writing its bytes: about a sixth of what deflating it takes on a
// band of a photograph (bench/deflate_bands_bench.cpp), and the joined stream is what one
// libdeflate stream would be but for the few bytes of each join. The price of no dictionary
// is that a band's first rows find no matches in the band before, a few hundred bytes a
// band, where a band that started from that window would have to filter and hash rows of
// the band before again.
void EncodeBand(int width, const PngRows& rows, Band& band, bool last)
{
    // A source that runs parallel loops of its own may have this thread take up another band
    // while it waits: that band works in memory of its own.
    thread_local BandWork kept;
    thread_local bool keptInUse = false;
    std::unique_ptr<BandWork> own;
    if (keptInUse)
        own = std::make_unique<BandWork>();
    BandWork& work = own ? *own : kept;
    struct InUse {
        bool& flag;
        bool was;
        ~InUse() { flag = was; }
    } inUse{keptInUse, keptInUse};
    keptInUse = true;
    const auto w = static_cast<std::size_t>(width);
    const std::size_t rowBytes = w * BytesPerPixel;
    const std::size_t filteredRow = rowBytes + 1;
    const int read = std::max(band.first - 1, 0);
    const std::uint32_t* words = rows(read, band.end, AtLeast(work.argb, static_cast<std::size_t>(band.end - read) * w));
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(words);
    const std::uint8_t* zeros = AtLeast(work.zeros, rowBytes);
    const std::size_t count = static_cast<std::size_t>(band.end - band.first);
    const std::size_t size = count * filteredRow;
    std::uint8_t* filtered = AtLeast(work.filtered, size);
    std::size_t nonZero = 0;
    for (int y = band.first; y < band.end; ++y) {
        const std::uint8_t* row = bytes + static_cast<std::size_t>(y - read) * rowBytes;
        nonZero += FilterRow(row, y == 0 ? zeros : row - rowBytes, rowBytes,
                             filtered + static_cast<std::size_t>(y - band.first) * filteredRow);
    }
    band.adler = libdeflate_adler32(1, filtered, size);
    if (static_cast<double>(nonZero) <= SparseShare * static_cast<double>(size)) {
        work.runs.clear();
        DeflateRuns(filtered, size, filteredRow, last, work.runs);
        band.deflated.assign(reinterpret_cast<const char*>(work.runs.data()), work.runs.size());
        band.crc = libdeflate_crc32(0, work.runs.data(), work.runs.size());
        return;
    }
    libdeflate_compressor* compressor = work.compressor.Get();
    const std::size_t room = libdeflate_deflate_compress_bound(compressor, size);
    std::uint8_t* out = AtLeast(work.deflated, room + DeflateGoOnBytes);
    std::size_t written = libdeflate_deflate_compress(compressor, filtered, size, out, room);
    DeflateBlockEnd end;
    if (written == 0 || (!last && !WalkDeflateBlocks(out, written, size, end)))
        throw std::runtime_error("the PNG data cannot be compressed");
    if (!last)
        written = MakeDeflateGoOn(out, end);
    band.deflated.assign(reinterpret_cast<const char*>(out), written);
    band.crc = libdeflate_crc32(0, out, written);
}

} // namespace

std::string EncodePng(int width, int height, const PngRows& rows)
{
    const std::size_t filteredRow = static_cast<std::size_t>(width) * BytesPerPixel + 1;
    const auto bandRows = static_cast<int>(std::max<std::size_t>(1, (BandBytes + filteredRow - 1) / filteredRow));
    std::vector<Band> bands;
    for (int y = 0; y < height; y += bandRows)
        bands.push_back({y, std::min(height, y + bandRows), {}, 1, 0});
    tbb::parallel_for(std::size_t{0}, bands.size(), [&](std::size_t i) {
        EncodeBand(width, rows, bands[i], i + 1 == bands.size());
    });

    std::string out("\x89PNG\r\n\x1a\n", 8);
    std::string header;
    PutU32(header, static_cast<std::uint32_t>(width));
    PutU32(header, static_cast<std::uint32_t>(height));
    header += std::string("\x08\x06\x00\x00\x00", 5); // 8 bits, RGBA, deflate, adaptive filters, not interlaced
    PutChunk(out, "IHDR", header.data(), header.size());
    // The resolution the files have always carried, 100 dots per inch (3937 per metre), so
    // that programs which show or print by it see them as before.
    std::string resolution;
    PutU32(resolution, DotsPerMetre);
    PutU32(resolution, DotsPerMetre);
    resolution += '\x01'; // the unit is the metre
    PutChunk(out, "pHYs", resolution.data(), resolution.size());

    // The zlib stream: its header, the bands, and the Adler-32 of all the filtered bytes.
    struct Piece {
        const char* data;
        std::size_t size;
        uLong crc;
    };
    uLong adler = 1;
    for (const Band& band : bands)
        adler = adler32_combine(adler, band.adler,
                                static_cast<z_off_t>(static_cast<std::size_t>(band.end - band.first) * filteredRow));
    std::string trailer;
    PutU32(trailer, static_cast<std::uint32_t>(adler));
    const char* const zlibHeader = "\x78\x5e"; // deflate, 32 KiB window, a fast level
    const auto crcOf = [](const char* data, std::size_t size) {
        return crc32_z(0, reinterpret_cast<const Bytef*>(data), size);
    };
    std::vector<Piece> pieces;
    pieces.reserve(bands.size() + 2);
    pieces.push_back({zlibHeader, 2, crcOf(zlibHeader, 2)});
    std::size_t compressed = 2 + trailer.size();
    for (const Band& band : bands) {
        pieces.push_back({band.deflated.data(), band.deflated.size(), band.crc});
        compressed += band.deflated.size();
    }
    pieces.push_back({trailer.data(), trailer.size(), crcOf(trailer.data(), trailer.size())});

    // IDAT chunks of whole pieces, at most 1 MiB each (unless one piece is longer), so that
    // no reader meets a chunk longer than it likes; each chunk's CRC is joined from those of
    // its pieces, computed with the bands.
    constexpr std::size_t IdatBytes = 1u << 20;
    out.reserve(out.size() + compressed + (compressed / IdatBytes + pieces.size()) * 12 + 12);
    for (std::size_t at = 0; at < pieces.size();) {
        std::size_t size = pieces[at].size;
        std::size_t next = at + 1;
        while (next < pieces.size() && size + pieces[next].size <= IdatBytes)
            size += pieces[next++].size;
        PutU32(out, static_cast<std::uint32_t>(size));
        out.append("IDAT", 4);
        uLong crc = crcOf("IDAT", 4);
        for (; at < next; ++at) {
            out.append(pieces[at].data, pieces[at].size);
            crc = crc32_combine(crc, pieces[at].crc, static_cast<z_off_t>(pieces[at].size));
        }
        PutU32(out, static_cast<std::uint32_t>(crc));
    }
    PutChunk(out, "IEND", "", 0);
    return out;
}

std::string EncodePng(PlatformPixels image)
{
    const std::uint32_t* pixels = image.argb;
    const auto width = static_cast<std::size_t>(image.width);
    return EncodePng(image.width, image.height, [pixels, width](int first, int, std::uint32_t*) {
        return pixels + static_cast<std::size_t>(first) * width;
    });
}

} // namespace velura
