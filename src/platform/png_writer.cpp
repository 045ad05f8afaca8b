// Parallel PNG encoding: bands of rows read, filtered and deflated each in one task, joined into one zlib stream.
#include "platform/png_writer.h"

#include <libdeflate.h>
#include <zlib.h>

#include <tbb/parallel_for.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace velura {

namespace {

constexpr std::size_t BytesPerPixel = 4;
constexpr std::size_t WindowBytes = 32768; // deflate's window, the dictionary each band starts from
// Bands of about this many uncompressed bytes: enough of them to keep every core busy on a
// 2048 x 2048 image, large enough that the few bytes each sync flush costs do not count.
constexpr std::size_t BandBytes = 256 * 1024;
// zlib's level 5: on painted and photographed textures its files are a few percent larger
// than at the default level 6 (level 4's up to a tenth and more), made in less than half the time.
constexpr int Level = 5;
constexpr int MemoryLevel = 8;   // zlib's default
constexpr int WindowBits = 15;   // 32 KiB, the largest PNG allows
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

// A row of ARGB words as RGBA bytes.
void RgbaRow(const std::uint32_t* words, std::size_t width, std::uint8_t* out)
{
    for (std::size_t x = 0; x < width; ++x) {
        const std::uint32_t w = words[x];
        out[0] = static_cast<std::uint8_t>(w >> 16);
        out[1] = static_cast<std::uint8_t>(w >> 8);
        out[2] = static_cast<std::uint8_t>(w);
        out[3] = static_cast<std::uint8_t>(w >> 24);
        out += BytesPerPixel;
    }
}

// One filtered row per filter type and the cost libpng's heuristic gives it: its bytes taken
// as signed, summed. Each filter is one loop of its own over the row, without a branch per
// byte, so that it runs on vector lanes, and so is each sum.
class RowFilters {
public:
    // Ready for rows of rowBytes bytes, the row above the first all zeros (as above the
    // image's first row) until a row is put there.
    void Start(std::size_t rowBytes)
    {
        n_ = rowBytes;
        raw_.assign(rowBytes + BytesPerPixel, 0);
        above_.assign(rowBytes + BytesPerPixel, 0);
        for (auto& t : trial_)
            if (t.size() < rowBytes)
                t.resize(rowBytes);
    }

    // The raw row and the one above it, each behind BytesPerPixel zeros (the pixel left of
    // the first).
    std::uint8_t* Raw() noexcept { return raw_.data() + BytesPerPixel; }
    std::uint8_t* Above() noexcept { return above_.data() + BytesPerPixel; }
    // The raw row becomes the row above.
    void NextRow() noexcept { std::swap(raw_, above_); }

    // The filter byte and the bytes of the cheapest filter, the first of equals.
    void Filter(std::uint8_t* out)
    {
        const std::uint8_t* __restrict x = Raw();
        const std::uint8_t* __restrict a = raw_.data();
        const std::uint8_t* __restrict b = Above();
        const std::uint8_t* __restrict c = above_.data();
        const std::size_t n = n_;
        // A copy of the row above costs nothing through Up, and no filter costs less; None
        // comes first only for a row of zeros, which it leaves as it is. Either way the row
        // filters to zeros, found without trying every filter.
        if (std::memcmp(x, b, n) == 0) {
            std::uint8_t any = 0;
            for (std::size_t i = 0; i < n; ++i)
                any |= x[i];
            out[0] = any == 0 ? 0 : 2;
            std::memset(out + 1, 0, n);
            return;
        }
        std::array<std::uint64_t, 5> cost{};
        cost[0] = CostOf(x, n);
        {
            std::uint8_t* __restrict t = trial_[1].data();
            for (std::size_t i = 0; i < n; ++i)
                t[i] = static_cast<std::uint8_t>(x[i] - a[i]);
        }
        {
            std::uint8_t* __restrict t = trial_[2].data();
            for (std::size_t i = 0; i < n; ++i)
                t[i] = static_cast<std::uint8_t>(x[i] - b[i]);
        }
        {
            std::uint8_t* __restrict t = trial_[3].data();
            for (std::size_t i = 0; i < n; ++i)
                t[i] = static_cast<std::uint8_t>(x[i] - ((a[i] + b[i]) >> 1));
        }
        {
            std::uint8_t* __restrict t = trial_[4].data();
            for (std::size_t i = 0; i < n; ++i) {
                // Paeth: p = a + b - c, and its distances to a, b and c.
                const std::int16_t ai = a[i], bi = b[i], ci = c[i];
                const auto pa = static_cast<std::int16_t>(std::abs(bi - ci));
                const auto pb = static_cast<std::int16_t>(std::abs(ai - ci));
                const auto pc = static_cast<std::int16_t>(std::abs(ai + bi - 2 * ci));
                const std::int16_t bc = pb <= pc ? bi : ci;
                const std::int16_t predictor = pa <= pb && pa <= pc ? ai : bc;
                t[i] = static_cast<std::uint8_t>(x[i] - predictor);
            }
        }
        for (std::size_t f = 1; f < 5; ++f)
            cost[f] = CostOf(trial_[f].data(), n);
        std::size_t best = 0;
        for (std::size_t f = 1; f < 5; ++f)
            if (cost[f] < cost[best])
                best = f;
        out[0] = static_cast<std::uint8_t>(best);
        std::memcpy(out + 1, best == 0 ? x : trial_[best].data(), n);
    }

private:
    // The bytes taken as signed, the sum of their magnitudes: v below 128, else 256 - v.
    static std::uint64_t CostOf(const std::uint8_t* t, std::size_t n) noexcept
    {
        std::size_t i = 0;
        std::uint64_t sum = 0;
#if defined(__SSE2__) && defined(__x86_64__)
        // The magnitudes are the smaller of v and -v as unsigned bytes; their sums of eight
        // come from the sum of absolute differences against zero.
        const __m128i zero = _mm_setzero_si128();
        __m128i sums = zero;
        for (; i + 16 <= n; i += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + i));
            sums = _mm_add_epi64(sums, _mm_sad_epu8(_mm_min_epu8(v, _mm_sub_epi8(zero, v)), zero));
        }
        sum = static_cast<std::uint64_t>(_mm_cvtsi128_si64(sums))
              + static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
#endif
        for (; i < n; ++i) {
            const auto negated = static_cast<std::uint8_t>(-t[i]);
            sum += t[i] < negated ? t[i] : negated;
        }
        return sum;
    }

    std::size_t n_ = 0;
    std::vector<std::uint8_t> raw_, above_;
    std::array<std::vector<std::uint8_t>, 5> trial_;
};

// One deflate stream, reset for every band it compresses.
class Deflater {
public:
    Deflater()
    {
        if (deflateInit2(&z_, Level, Z_DEFLATED, -WindowBits, MemoryLevel, Z_FILTERED) != Z_OK)
            throw std::bad_alloc();
    }
    ~Deflater() { deflateEnd(&z_); }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    // Raw deflate of the bytes after the dictionary by the strategy, ending with a sync
    // flush, or with the final block when last, into out from its start (grown as needed, never shrunk); the
    // number of bytes written.
    std::size_t Run(const std::uint8_t* dictionary, std::size_t dictionaryBytes, const std::uint8_t* bytes,
                    std::size_t size, bool last, int strategy, std::vector<std::uint8_t>& out)
    {
        if (deflateReset(&z_) != Z_OK || deflateParams(&z_, Level, strategy) != Z_OK
            || (dictionaryBytes > 0
                && deflateSetDictionary(&z_, dictionary, static_cast<uInt>(dictionaryBytes)) != Z_OK))
            throw std::runtime_error("the PNG data cannot be compressed");
        const std::size_t bound = deflateBound(&z_, size) + 16;
        if (out.size() < bound)
            out.resize(bound);
        z_.next_in = const_cast<Bytef*>(bytes);
        z_.avail_in = static_cast<uInt>(size);
        std::size_t written = 0;
        for (;;) {
            z_.next_out = out.data() + written;
            z_.avail_out = static_cast<uInt>(out.size() - written);
            const int result = deflate(&z_, last ? Z_FINISH : Z_SYNC_FLUSH);
            written = out.size() - z_.avail_out;
            if (result == Z_STREAM_ERROR)
                throw std::runtime_error("the PNG data cannot be compressed");
            // Done when the stream has ended, or when the flush left room to spare (a full
            // buffer may hold back part of it).
            if (last ? result == Z_STREAM_END : z_.avail_in == 0 && z_.avail_out > 0)
                break;
            out.resize(out.size() * 2);
        }
        return written;
    }

private:
    z_stream z_{};
};

// What a thread keeps from one band to the next, so that a save touches no new memory per
// band: the rows read, the filter's rows, the filtered bytes, the deflate stream and its output.
struct BandWork {
    std::vector<std::uint32_t> argb;
    RowFilters filters;
    std::vector<std::uint8_t> filtered;
    std::vector<std::uint8_t> deflated;
    Deflater deflater;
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
    uLong adler = 1; // of the band's filtered bytes
    uLong crc = 0;   // of deflated
};

// Rows whose filtered bytes reach back a whole window.
std::size_t WindowRows(std::size_t filteredRowBytes)
{
    return (WindowBytes + filteredRowBytes - 1) / filteredRowBytes;
}

// Whether the filtered rows hold nothing but zeros after each row's filter byte and first
// pixel: rows of one colour, or copies of the row above.
bool OnlyRuns(const std::uint8_t* filtered, std::size_t rows, std::size_t filteredRow)
{
    constexpr std::size_t Head = 1 + BytesPerPixel;
    if (filteredRow <= Head)
        return true;
    std::uint8_t any = 0;
    for (std::size_t r = 0; r < rows; ++r) {
        const std::uint8_t* row = filtered + r * filteredRow;
        for (std::size_t i = Head; i < filteredRow; ++i)
            any |= row[i];
    }
    return any == 0;
}

// Reads, filters and deflates one band: its rows, and before them the rows whose filtered
// bytes are its dictionary, and the row above those, which their filters read.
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
    const int dictionaryRows = std::min(band.first, static_cast<int>(WindowRows(filteredRow)));
    const int from = band.first - dictionaryRows;
    const int read = std::max(from - 1, 0);
    const std::uint32_t* words = rows(read, band.end, AtLeast(work.argb, static_cast<std::size_t>(band.end - read) * w));
    work.filters.Start(rowBytes);
    if (from > read)
        RgbaRow(words, w, work.filters.Above());
    std::uint8_t* filtered = AtLeast(work.filtered, static_cast<std::size_t>(band.end - from) * filteredRow);
    for (int y = from; y < band.end; ++y) {
        RgbaRow(words + static_cast<std::size_t>(y - read) * w, w, work.filters.Raw());
        work.filters.Filter(filtered + static_cast<std::size_t>(y - from) * filteredRow);
        work.filters.NextRow();
    }
    const std::uint8_t* bytes = filtered + static_cast<std::size_t>(dictionaryRows) * filteredRow;
    const std::size_t size = static_cast<std::size_t>(band.end - band.first) * filteredRow;
    const std::size_t dictionaryBytes = std::min(WindowBytes, static_cast<std::size_t>(dictionaryRows) * filteredRow);
    band.adler = libdeflate_adler32(1, bytes, size);
    // A band of nothing but runs goes through run-length matching, which finds as much there
    // as the search does at a fraction of its cost (the search hashes every byte of a run);
    // it reaches back one byte only, so it needs no dictionary.
    const std::size_t written =
        OnlyRuns(bytes, static_cast<std::size_t>(band.end - band.first), filteredRow)
            ? work.deflater.Run(nullptr, 0, bytes, size, last, Z_RLE, work.deflated)
            : work.deflater.Run(bytes - dictionaryBytes, dictionaryBytes, bytes, size, last, Z_FILTERED, work.deflated);
    band.deflated.assign(reinterpret_cast<const char*>(work.deflated.data()), written);
    band.crc = libdeflate_crc32(0, work.deflated.data(), written);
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
    const char* const zlibHeader = "\x78\x5e"; // deflate, 32 KiB window, levels 2 to 5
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
