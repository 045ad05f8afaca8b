// Byte walks over the headers of PNG, JPEG and BMP files.
#include "platform/image_structure.h"

#include "platform/memory.h"

#include <libdeflate.h>

#include <algorithm>
#include <cstring>

namespace velura {

namespace {

// Walks the raw bytes of PNG, JPEG and BMP files to find files that end early or lie about their
// size. Each check resets the layout it is given, fills it as it reads, and returns an empty
// string to let the file pass or a reason to refuse it. Bytes that are not JPEG or BMP pass with
// an empty string, while bytes that are not PNG are refused. RemovePngTextChunks edits a buffer in
// place after CheckPngChunks has accepted it, and QtLeavesPixelsUnwritten judges the layout which
// that same walk filled.
std::uint32_t BigEndian32(const unsigned char* p)
{
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

std::uint32_t LittleEndian32(const unsigned char* p)
{
    return (std::uint32_t{p[3]} << 24) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) | p[0];
}

unsigned LittleEndian16(const unsigned char* p) { return unsigned{p[0]} | (unsigned{p[1]} << 8); }

constexpr unsigned char PngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

bool IsTextChunk(const unsigned char* type)
{
    return std::memcmp(type, "tEXt", 4) == 0 || std::memcmp(type, "zTXt", 4) == 0 || std::memcmp(type, "iTXt", 4) == 0;
}

// Bytes outside printable ASCII become '?', because the message about an overlong chunk quotes the
// name before its letters have been checked.
std::string ChunkName(const unsigned char* type)
{
    std::string name;
    for (int i = 0; i < 4; ++i)
        name += (type[i] >= 0x21 && type[i] <= 0x7E) ? static_cast<char>(type[i]) : '?';
    return name;
}

// CRC-32 of PNG chunks (libdeflate's, which folds many bytes a step).
std::uint32_t Crc32(const unsigned char* p, std::size_t n) { return libdeflate_crc32(0, p, n); }

// h points at the IHDR data and is read up to h[12], so the caller must first have made sure of
// all 13 bytes.
bool ValidPngHeader(int bitDepth, int colorType, const unsigned char* h)
{
    const bool depthOk = (colorType == 0 && (bitDepth == 1 || bitDepth == 2 || bitDepth == 4 || bitDepth == 8 || bitDepth == 16))
                         || (colorType == 3 && (bitDepth == 1 || bitDepth == 2 || bitDepth == 4 || bitDepth == 8))
                         || ((colorType == 2 || colorType == 4 || colorType == 6) && (bitDepth == 8 || bitDepth == 16));
    return depthOk && h[10] == 0 && h[11] == 0 && h[12] <= 1;
}

// Rounds up: 17 over 8 gives (17 + 7) / 8 = 3. b must not be zero.
std::uint64_t CeilDiv(std::uint64_t a, std::uint64_t b) { return (a + b - 1) / b; }

} // namespace

std::string CheckPngChunks(std::string_view bytes, PngLayout& layout)
{
    layout = PngLayout{};
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t size = bytes.size();
    // libpng prints its errors on standard error by itself, past any reason the program
    // gives; so whatever this walk can tell is refused here, in the one reason.
    if (size < 8 || std::memcmp(data, PngSignature, 8) != 0)
        return "not a PNG file";
    const std::string damaged = "the file is damaged: ";
    std::size_t pos = 8;
    bool imageData = false;
    while (true) {
        // Length, name and checksum take 12 bytes even around an empty chunk. pos never passes
        // size, so the subtraction cannot wrap, and a file that simply stops before IEND ends here
        // too.
        if (size - pos < 12)
            return CutShortReason;
        const std::uint32_t length = BigEndian32(data + pos);
        const unsigned char* type = data + pos + 4;
        const std::size_t remaining = size - pos - 12;
        // Comparing with what remains, instead of adding length to pos, keeps a huge claimed
        // length from overflowing. Every later read inside the chunk relies on this test.
        if (length > remaining)
            return std::string(CutShortReason) + ": its " + ChunkName(type) + " chunk claims " + std::to_string(length)
                   + " bytes, " + std::to_string(size - pos - 8) + " remain";
        for (int i = 0; i < 4; ++i)
            if (!((type[i] >= 'A' && type[i] <= 'Z') || (type[i] >= 'a' && type[i] <= 'z')))
                return damaged + "a chunk has no valid name";
        // The checksum covers the name and the data but not the length field, hence 4 + length
        // bytes from type; the stored value follows directly after them.
        if (Crc32(type, 4 + std::size_t{length}) != BigEndian32(type + 4 + length))
            return damaged + "the " + ChunkName(type) + " chunk fails its checksum";
        const bool header = std::memcmp(type, "IHDR", 4) == 0;
        // One comparison catches both mistakes: a first chunk, at offset 8, that is not IHDR, and
        // an IHDR anywhere later.
        if ((pos == 8) != header)
            return damaged + (header ? "a second IHDR chunk" : "it does not begin with its IHDR chunk");
        if (header) {
            // Must come before the fields are read, since h[12] is the last of exactly 13 bytes.
            if (length != 13)
                return damaged + "the IHDR chunk has the wrong length";
            const unsigned char* h = data + pos + 8;
            layout.width = BigEndian32(h);
            layout.height = BigEndian32(h + 4);
            layout.bitDepth = h[8];
            layout.colorType = h[9];
            layout.interlaced = h[12] != 0;
            if (layout.width == 0 || layout.height == 0)
                return "the image declares no pixels (" + std::to_string(layout.width) + " x "
                       + std::to_string(layout.height) + ")";
            // PNG sizes stop at 2^31 - 1. This is the format's own bound; the program's pixel
            // limits are not applied here.
            if (layout.width > 0x7FFFFFFFu || layout.height > 0x7FFFFFFFu)
                return damaged + "the IHDR chunk declares an impossible size";
            if (!ValidPngHeader(layout.bitDepth, layout.colorType, h))
                return damaged + "the IHDR chunk declares an unknown pixel format";
        } else if (std::memcmp(type, "IDAT", 4) == 0) {
            imageData = true;
        } else if (std::memcmp(type, "IEND", 4) == 0) {
            return imageData ? std::string() : damaged + "it holds no image data";
        } else if (std::memcmp(type, "PLTE", 4) != 0 && type[0] >= 'A' && type[0] <= 'Z') {
            // An upper-case first letter marks a chunk that a decoder must understand, so an
            // unknown one is refused. Lower-case chunks are optional and pass.
            return damaged + "an unknown critical " + ChunkName(type) + " chunk";
        }
        if (IsTextChunk(type))
            layout.hasText = true;
        if (std::memcmp(type, "tRNS", 4) == 0)
            layout.hasTransparency = true;
        // Stays within size because length was compared with the remainder. After the 13-byte
        // IHDR, pos goes from 8 to 33.
        pos += 12 + std::size_t{length};
    }
}

// Use a layout from a CheckPngChunks call that returned empty: the tRNS flag is set during the
// walk, so one that stopped early may have missed it.
bool QtLeavesPixelsUnwritten(const PngLayout& layout) noexcept
{
    return layout.bitDepth == 16 && layout.colorType == 2 && layout.hasTransparency;
}

// Closes the gaps with two cursors: read visits every chunk, write marks where the next kept one
// goes. The buffer itself does not shrink, so bytes past the returned size are leftovers to be
// ignored.
std::size_t RemovePngTextChunks(char* data, std::size_t size, bool transparency)
{
    auto* bytes = reinterpret_cast<unsigned char*>(data);
    if (size < 8)
        return size;
    std::size_t read = 8, write = 8;
    while (size - read >= 12) {
        const std::size_t length = BigEndian32(bytes + read);
        if (length > size - read - 12)
            break;
        // Length, name, data and checksum move as one unit, so no checksum has to be computed
        // again.
        const std::size_t whole = 12 + length;
        const bool text = IsTextChunk(bytes + read + 4) || (transparency && std::memcmp(bytes + read + 4, "tRNS", 4) == 0);
        const bool end = std::memcmp(bytes + read + 4, "IEND", 4) == 0;
        if (!text) {
            // Nothing is copied until the first chunk has been dropped. Source and target may
            // overlap after that, which memmove allows.
            if (write != read)
                std::memmove(bytes + write, bytes + read, whole);
            write += whole;
        }
        read += whole;
        if (end)
            break;
    }
    // Whatever follows IEND, or the last whole chunk, stays as it was.
    if (write != read)
        std::memmove(bytes + write, bytes + read, size - read);
    // With 100 bytes and one 32-byte chunk dropped, read ends at 100 and write at 68, so 68 is
    // returned.
    return write + (size - read);
}

std::string CheckJpegMarkers(std::string_view bytes, JpegLayout& layout)
{
    layout = JpegLayout{};
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t size = bytes.size();
    if (size < 2 || data[0] != 0xFF || data[1] != 0xD8)
        return {};
    std::size_t pos = 2;
    while (true) {
        // Bytes between segments are skipped as a decoder skips them, up to the next marker.
        while (pos < size && data[pos] != 0xFF)
            ++pos;
        while (pos < size && data[pos] == 0xFF)
            ++pos; // fill bytes
        if (pos >= size)
            return CutShortReason;
        const unsigned marker = data[pos++];
        // Only an end marker at the top level counts. One inside an embedded thumbnail is never
        // seen, because segments are jumped over by their length.
        if (marker == 0xD9)
            return {};
        if (marker == 0x00 || marker == 0x01 || marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7))
            continue; // no length follows (0x00: a stray stuffed byte, no marker at all)
        if (size - pos < 2)
            return CutShortReason;
        // The length counts its own two bytes but not the marker, so pos must still stand on the
        // length field when it is added below.
        const std::size_t length = (std::size_t{data[pos]} << 8) | data[pos + 1];
        if (length < 2)
            return {}; // malformed: the decoder refuses it with its own words
        if (length > size - pos)
            return CutShortReason;
        // The range 0xC0 to 0xCF holds the frame headers, except 0xC4 (Huffman tables), 0xC8
        // (reserved) and 0xCC (arithmetic coding conditions).
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        // The first frame with a usable component list wins. Eight bytes cover the length,
        // precision, height, width and component count.
        if (frame && layout.components == 0 && length >= 8) {
            const unsigned char* f = data + pos + 2;
            layout.height = static_cast<int>((unsigned{f[1]} << 8) | f[2]);
            layout.width = static_cast<int>((unsigned{f[3]} << 8) | f[4]);
            const int count = f[5];
            layout.progressive = marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE;
            // Each component takes three more bytes, so three components need a length of at least
            // 17. If the list does not fit, components stays 0 and no coefficient bytes are
            // counted.
            if (count > 0 && length >= 8 + 3 * static_cast<std::size_t>(count)) {
                layout.components = count;
                std::uint64_t maxH = 1, maxV = 1;
                for (int c = 0; c < count; ++c) {
                    // The sampling byte holds the horizontal factor in its high half and the
                    // vertical one in its low half. The largest factors define the full-size grid
                    // to which the others are scaled.
                    maxH = std::max<std::uint64_t>(maxH, f[7 + 3 * c] >> 4);
                    maxV = std::max<std::uint64_t>(maxV, f[7 + 3 * c] & 15);
                }
                for (int c = 0; c < count; ++c) {
                    // A factor of 0 is taken as 1, since h and v are divisors below.
                    const std::uint64_t h = std::max<std::uint64_t>(1, f[7 + 3 * c] >> 4);
                    const std::uint64_t v = std::max<std::uint64_t>(1, f[7 + 3 * c] & 15);
                    // Blocks of the component, rounded up to whole units of the scan.
                    const std::uint64_t across = CeilDiv(CeilDiv(static_cast<std::uint64_t>(layout.width) * h, maxH), 8);
                    const std::uint64_t down = CeilDiv(CeilDiv(static_cast<std::uint64_t>(layout.height) * v, maxV), 8);
                    // For 100 x 50 with factors 2x2, 1x1, 1x1, the first component has 13 x 7
                    // blocks, rounded to 14 x 8, or 14336 bytes. The others have 7 x 4 blocks,
                    // 3584 bytes each, making 21504 in all.
                    layout.coefficientBytes += CeilDiv(across, h) * h * CeilDiv(down, v) * v * 128;
                }
            }
        }
        pos += length;
        if (marker == 0xDA) {
            ++layout.scans;
            // The entropy-coded data: up to the next marker that is neither a stuffed 0xFF 0x00
            // nor a restart marker.
            while (true) {
                // memchr jumps to the next 0xFF, the only byte that can start a marker. Running
                // out of them means the end marker is missing.
                const void* ff = pos < size ? std::memchr(data + pos, 0xFF, size - pos) : nullptr;
                if (!ff)
                    return CutShortReason;
                pos = static_cast<std::size_t>(static_cast<const unsigned char*>(ff) - data);
                std::size_t next = pos + 1;
                while (next < size && data[next] == 0xFF)
                    ++next;
                if (next >= size)
                    return CutShortReason;
                const unsigned m = data[next];
                if (m == 0x00 || (m >= 0xD0 && m <= 0xD7)) {
                    pos = next + 1;
                    continue;
                }
                // Stepping back lets the outer loop read this marker like any other, so further
                // scans and the end marker need no handling here.
                pos = next - 1; // at the 0xFF before the marker
                break;
            }
        }
    }
}

std::string CheckBmpHeader(std::string_view bytes, BmpLayout& layout)
{
    layout = BmpLayout{};
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t size = bytes.size();
    // 26 bytes reach the last field of the 12-byte header form; the longer form needs 34, up to
    // the end of its compression field.
    if (size < 26 || data[0] != 'B' || data[1] != 'M')
        return {};
    const std::uint32_t offset = LittleEndian32(data + 10);
    const std::uint32_t headerSize = LittleEndian32(data + 14);
    if (headerSize == 12) {
        layout.width = LittleEndian16(data + 18);
        layout.height = LittleEndian16(data + 20);
        layout.bitsPerPixel = static_cast<int>(LittleEndian16(data + 24));
    } else if (headerSize >= 40 && size >= 34) {
        layout.width = static_cast<std::int32_t>(LittleEndian32(data + 18));
        const auto h = static_cast<std::int32_t>(LittleEndian32(data + 22));
        // A negative height means rows stored top to bottom. Widening before the negation lets the
        // lowest 32-bit value become 2147483648 without overflow.
        layout.height = h < 0 ? -std::int64_t{h} : h;
        layout.bitsPerPixel = static_cast<int>(LittleEndian16(data + 28));
        layout.compression = LittleEndian32(data + 30);
    } else {
        return {};
    }
    if (layout.width <= 0 || layout.height <= 0 || layout.bitsPerPixel <= 0)
        return {};
    layout.runLength = layout.compression == 1 || layout.compression == 2;
    if (layout.runLength) {
        // Four bytes a pixel, as decoded. The largest possible sizes, 2^31 - 1 by 2^31, stay just
        // under 2^64. A 1000-byte file may declare 1000 x 1000 pixels (4,000,000 bytes) but not
        // 1100 x 1000, as the bound is 4,096,000.
        const std::uint64_t decoded = std::uint64_t(layout.width) * std::uint64_t(layout.height) * 4;
        if (decoded > MaxRunLengthExpansion * size)
            return "the file declares " + std::to_string(layout.width) + " x " + std::to_string(layout.height)
                   + " pixels (" + DescribeBytes(decoded) + ") in " + DescribeBytes(size)
                   + " of run-length data, more than " + std::to_string(MaxRunLengthExpansion)
                   + " times its size: a run-length bomb";
        return {};
    }
    if (layout.compression == 0 || layout.compression == 3 || layout.compression == 6) {
        // Every row but the last with its padding to four bytes; the last at least its pixels.
        const std::uint64_t rowBits = std::uint64_t(layout.width) * std::uint64_t(layout.bitsPerPixel);
        const std::uint64_t stride = (rowBits + 31) / 32 * 4;
        // Five pixels of 24 bits are 120 bits, so the stride is 16 bytes and the last row needs
        // 15. Three rows at offset 54 need 54 + 32 + 15 = 101 bytes.
        const std::uint64_t need = std::uint64_t{offset} + stride * std::uint64_t(layout.height - 1) + (rowBits + 7) / 8;
        if (need > size)
            return CutShortReason;
    }
    return {};
}

} // namespace velura
