// Parallel PNG encoding: filtering and deflate in bands of rows, joined into one zlib stream.
#include "platform/png_writer.h"

#include <zlib.h>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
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

int Paeth(int a, int b, int c) noexcept
{
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc)
        return a;
    return pb <= pc ? b : c;
}

// The cost libpng's heuristic gives a filtered row: its bytes taken as signed, summed.
std::uint64_t Cost(const std::uint8_t* row, std::size_t n) noexcept
{
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < n; ++i)
        sum += row[i] < 128 ? row[i] : 256u - row[i];
    return sum;
}

// One filtered row (its filter byte, then the bytes) from the raw row and the one above it
// (null for the first row): every filter tried, the cheapest kept, the first of equals.
void FilterRow(const std::uint8_t* raw, const std::uint8_t* above, std::size_t n,
               std::array<std::vector<std::uint8_t>, 5>& trial, std::uint8_t* out)
{
    for (std::size_t i = 0; i < n; ++i) {
        const int a = i >= BytesPerPixel ? raw[i - BytesPerPixel] : 0;
        const int b = above ? above[i] : 0;
        const int c = above && i >= BytesPerPixel ? above[i - BytesPerPixel] : 0;
        const int x = raw[i];
        trial[0][i] = static_cast<std::uint8_t>(x);
        trial[1][i] = static_cast<std::uint8_t>(x - a);
        trial[2][i] = static_cast<std::uint8_t>(x - b);
        trial[3][i] = static_cast<std::uint8_t>(x - (a + b) / 2);
        trial[4][i] = static_cast<std::uint8_t>(x - Paeth(a, b, c));
    }
    int best = 0;
    std::uint64_t bestCost = Cost(trial[0].data(), n);
    for (int f = 1; f < 5; ++f) {
        const std::uint64_t cost = Cost(trial[static_cast<std::size_t>(f)].data(), n);
        if (cost < bestCost) {
            best = f;
            bestCost = cost;
        }
    }
    out[0] = static_cast<std::uint8_t>(best);
    std::memcpy(out + 1, trial[static_cast<std::size_t>(best)].data(), n);
}

// Rows [first, end) filtered into out, one filter byte and rowBytes bytes each; out holds
// the rows of the whole image, so each row lands at its own place.
void FilterRows(PlatformPixels image, int first, int end, std::uint8_t* out)
{
    const std::size_t rowBytes = static_cast<std::size_t>(image.width) * BytesPerPixel;
    std::vector<std::uint8_t> above(rowBytes), raw(rowBytes);
    std::array<std::vector<std::uint8_t>, 5> trial;
    for (auto& t : trial)
        t.resize(rowBytes);
    if (first > 0)
        RgbaRow(image, first - 1, above.data());
    for (int y = first; y < end; ++y) {
        RgbaRow(image, y, raw.data());
        FilterRow(raw.data(), y > 0 ? above.data() : nullptr, rowBytes, trial,
                  out + static_cast<std::size_t>(y) * (rowBytes + 1));
        std::swap(raw, above);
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
    std::vector<std::uint8_t> filtered(height * (rowBytes + 1));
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
