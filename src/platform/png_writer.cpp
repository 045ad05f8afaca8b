// Parallel PNG encoding: filtering and deflate in bands of rows, joined into one zlib stream.
#include "platform/png_writer.h"

#include "platform/memory.h"

#include <zlib.h>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <stdexcept>
#include <vector>

namespace velura {

namespace {

constexpr std::size_t BytesPerPixel = 4;
constexpr std::size_t WindowBytes = 32768; // deflate's window, the dictionary each band starts from
// Bands of about this many uncompressed bytes: enough of them to keep every core busy on a
// 2048 x 2048 image, large enough that the few bytes each sync flush costs do not count.
constexpr std::size_t BandBytes = 256 * 1024;
constexpr int Level = 6;         // zlib's default, as libpng uses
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

// Row y of the image as RGBA bytes.
void RgbaRow(PlatformPixels image, int y, std::uint8_t* out)
{
    const std::uint32_t* words = image.argb + static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width);
    for (int x = 0; x < image.width; ++x) {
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
// byte, so that it runs on vector lanes.
class RowFilters {
public:
    explicit RowFilters(std::size_t rowBytes)
        : n_(rowBytes), raw_(rowBytes + BytesPerPixel), above_(rowBytes + BytesPerPixel)
    {
        for (auto& t : trial_)
            t.resize(rowBytes);
    }

    // The raw row and the one above it, each behind BytesPerPixel zeros (the pixel left of
    // the first); until a row is put there, the row above is all zeros, as above the first row.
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
        std::array<std::uint64_t, 5> cost{};
        {
            std::uint32_t sum = 0;
            for (std::size_t i = 0; i < n; ++i)
                sum += Cost(x[i]);
            cost[0] = sum;
        }
        {
            std::uint8_t* __restrict t = trial_[1].data();
            std::uint32_t sum = 0;
            for (std::size_t i = 0; i < n; ++i) {
                t[i] = static_cast<std::uint8_t>(x[i] - a[i]);
                sum += Cost(t[i]);
            }
            cost[1] = sum;
        }
        {
            std::uint8_t* __restrict t = trial_[2].data();
            std::uint32_t sum = 0;
            for (std::size_t i = 0; i < n; ++i) {
                t[i] = static_cast<std::uint8_t>(x[i] - b[i]);
                sum += Cost(t[i]);
            }
            cost[2] = sum;
        }
        {
            std::uint8_t* __restrict t = trial_[3].data();
            std::uint32_t sum = 0;
            for (std::size_t i = 0; i < n; ++i) {
                t[i] = static_cast<std::uint8_t>(x[i] - ((a[i] + b[i]) >> 1));
                sum += Cost(t[i]);
            }
            cost[3] = sum;
        }
        {
            std::uint8_t* __restrict t = trial_[4].data();
            std::uint32_t sum = 0;
            for (std::size_t i = 0; i < n; ++i) {
                // Paeth: p = a + b - c, and its distances to a, b and c.
                const std::int16_t ai = a[i], bi = b[i], ci = c[i];
                const auto pa = static_cast<std::int16_t>(std::abs(bi - ci));
                const auto pb = static_cast<std::int16_t>(std::abs(ai - ci));
                const auto pc = static_cast<std::int16_t>(std::abs(ai + bi - 2 * ci));
                const std::int16_t bc = pb <= pc ? bi : ci;
                const std::int16_t predictor = pa <= pb && pa <= pc ? ai : bc;
                t[i] = static_cast<std::uint8_t>(x[i] - predictor);
                sum += Cost(t[i]);
            }
            cost[4] = sum;
        }
        std::size_t best = 0;
        for (std::size_t f = 1; f < 5; ++f)
            if (cost[f] < cost[best])
                best = f;
        out[0] = static_cast<std::uint8_t>(best);
        std::memcpy(out + 1, best == 0 ? x : trial_[best].data(), n);
    }

private:
    // A byte taken as signed, its magnitude: v below 128, else 256 - v.
    static std::uint32_t Cost(std::uint8_t v) noexcept
    {
        const auto negated = static_cast<std::uint8_t>(-v);
        return v < negated ? v : negated;
    }

    std::size_t n_;
    std::vector<std::uint8_t> raw_, above_;
    std::array<std::vector<std::uint8_t>, 5> trial_;
};

// Rows [first, end) filtered into out, one filter byte and rowBytes bytes each; out holds
// the rows of the whole image, so each row lands at its own place.
void FilterRows(PlatformPixels image, int first, int end, std::uint8_t* out)
{
    const std::size_t rowBytes = static_cast<std::size_t>(image.width) * BytesPerPixel;
    RowFilters filters(rowBytes);
    if (first > 0)
        RgbaRow(image, first - 1, filters.Above());
    for (int y = first; y < end; ++y) {
        RgbaRow(image, y, filters.Raw());
        filters.Filter(out + static_cast<std::size_t>(y) * (rowBytes + 1));
        filters.NextRow();
    }
}

struct Band {
    std::size_t begin = 0, end = 0; // bytes of the filtered rows
    std::string deflated;
    uLong adler = 1;
};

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

    // Raw deflate of the bytes after the dictionary, ending with a sync flush, or with the
    // final block when last.
    void Run(const std::uint8_t* dictionary, std::size_t dictionaryBytes, const std::uint8_t* bytes, std::size_t size,
             bool last, std::string& out)
    {
        if (dictionaryBytes > 0
            && deflateSetDictionary(&z_, dictionary, static_cast<uInt>(dictionaryBytes)) != Z_OK)
            throw std::runtime_error("the PNG data cannot be compressed");
        out.resize(deflateBound(&z_, size) + 16);
        z_.next_in = const_cast<Bytef*>(bytes);
        z_.avail_in = static_cast<uInt>(size);
        std::size_t written = 0;
        for (;;) {
            z_.next_out = reinterpret_cast<Bytef*>(out.data() + written);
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
        out.resize(written);
    }

private:
    z_stream z_{};
};

} // namespace

std::string EncodePng(PlatformPixels image)
{
    const std::size_t rowBytes = static_cast<std::size_t>(image.width) * BytesPerPixel;
    const std::size_t height = static_cast<std::size_t>(image.height);
    // Every row is filtered from its own pixels and the row above, so rows filter on all
    // cores in any split; the bands of deflate then read their dictionary from this buffer.
    // Every byte is written there, so it is taken uninitialised: zeroing it first would touch
    // all its pages on one thread.
    const std::size_t filteredBytes = height * (rowBytes + 1);
    const auto filteredRows = std::make_unique_for_overwrite<std::uint8_t[]>(filteredBytes);
    PreferLargePages(filteredRows.get(), filteredBytes);
    const std::span<std::uint8_t> filtered(filteredRows.get(), filteredBytes);
    tbb::parallel_for(tbb::blocked_range<int>(0, image.height, 16), [&](const tbb::blocked_range<int>& rows) {
        FilterRows(image, rows.begin(), rows.end(), filtered.data());
    });

    std::vector<Band> bands;
    for (std::size_t at = 0; at < filtered.size(); at += BandBytes)
        bands.push_back({at, std::min(filtered.size(), at + BandBytes), {}, 1});
    tbb::parallel_for(std::size_t{0}, bands.size(), [&](std::size_t i) {
        Band& band = bands[i];
        const std::size_t dictionaryBytes = std::min(band.begin, WindowBytes);
        const std::uint8_t* bytes = filtered.data() + band.begin;
        const std::size_t size = band.end - band.begin;
        band.adler = adler32_z(1, bytes, size);
        Deflater deflater;
        deflater.Run(bytes - dictionaryBytes, dictionaryBytes, bytes, size, i + 1 == bands.size(), band.deflated);
    });

    std::string out("\x89PNG\r\n\x1a\n", 8);
    std::string header;
    PutU32(header, static_cast<std::uint32_t>(image.width));
    PutU32(header, static_cast<std::uint32_t>(image.height));
    header += std::string("\x08\x06\x00\x00\x00", 5); // 8 bits, RGBA, deflate, adaptive filters, not interlaced
    PutChunk(out, "IHDR", header.data(), header.size());
    // The resolution the files have always carried, 100 dots per inch (3937 per metre), so
    // that programs which show or print by it see them as before.
    std::string resolution;
    PutU32(resolution, DotsPerMetre);
    PutU32(resolution, DotsPerMetre);
    resolution += '\x01'; // the unit is the metre
    PutChunk(out, "pHYs", resolution.data(), resolution.size());

    std::size_t compressed = 2 + 4;
    for (const Band& band : bands)
        compressed += band.deflated.size();
    std::string stream;
    stream.reserve(compressed);
    stream += "\x78\x9c"; // deflate, 32 KiB window, default level
    uLong adler = 1;
    for (const Band& band : bands) {
        stream += band.deflated;
        adler = adler32_combine(adler, band.adler, static_cast<z_off_t>(band.end - band.begin));
    }
    PutU32(stream, static_cast<std::uint32_t>(adler));

    // IDAT chunks of at most 1 MiB, so that no reader meets a chunk longer than it likes.
    constexpr std::size_t IdatBytes = 1u << 20;
    out.reserve(out.size() + stream.size() + (stream.size() / IdatBytes + 1) * 12 + 12);
    for (std::size_t at = 0; at < stream.size(); at += IdatBytes)
        PutChunk(out, "IDAT", stream.data() + at, std::min(IdatBytes, stream.size() - at));
    PutChunk(out, "IEND", "", 0);
    return out;
}

} // namespace velura
