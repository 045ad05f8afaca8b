// What the headers of PNG, JPEG and BMP files say before any codec sees their bytes: each
// chunk or segment checked against what the file holds, and the facts that tell how much
// memory decoding will take. Plain byte walks, free of any library, so that a file that lies
// about its lengths is refused before a codec allocates what it claims.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace velura {

// "the file is cut short": the words every reader uses for a file that ends too early.
inline constexpr const char* CutShortReason = "the file is cut short";

struct PngLayout {
    std::uint32_t width = 0, height = 0;
    int bitDepth = 0, colorType = 0;
    bool interlaced = false;
    bool hasText = false; // tEXt, zTXt or iTXt chunks, which the program never reads
    bool hasTransparency = false; // a tRNS chunk
};

// Walks the chunks of a PNG file from the signature to IEND. Empty when every chunk lies
// within the file, passes its checksum and stands in its place, and the header declares a
// valid format; otherwise the reason: "not a PNG file", CutShortReason (a chunk longer than
// the bytes that remain, saying so, or the file ending before IEND), or "the file is
// damaged: " and what is wrong.
std::string CheckPngChunks(std::string_view bytes, PngLayout& layout);

// The PNG without its text chunks, whose compressed forms can unpack to far more than the
// file holds, and with transparency also without its tRNS chunk; every other byte stays in
// place. size: the bytes at data, which must have passed CheckPngChunks. The new size.
std::size_t RemovePngTextChunks(char* data, std::size_t size, bool transparency = false);

// Whether Qt's reader would leave pixels unwritten: it takes a 16-bit colour PNG with a
// transparent colour (tRNS) for 64-bit RGBA without making the alpha, so the last quarter of
// every row holds whatever the memory held, while the rest shows the transparent colour
// opaque. Without the chunk it reads the same opaque pixels, every one of them.
bool QtLeavesPixelsUnwritten(const PngLayout& layout) noexcept;

struct JpegLayout {
    int width = 0, height = 0;
    int components = 0;
    bool progressive = false;
    int scans = 0;
    // Bytes of the whole-image coefficient buffer a progressive or multi-scan decoder keeps:
    // two bytes for each of the 64 coefficients of every block of every component.
    std::uint64_t coefficientBytes = 0;
};

// Walks the markers of a JPEG file from SOI to EOI, through each segment's length and each
// scan's entropy-coded data. Empty when the bytes are no JPEG (the codec says so) or reach
// EOI; CutShortReason when the file ends before its EOI marker.
std::string CheckJpegMarkers(std::string_view bytes, JpegLayout& layout);

struct BmpLayout {
    std::int64_t width = 0, height = 0; // height as a count of rows
    int bitsPerPixel = 0;
    std::uint32_t compression = 0; // 0 plain, 1 RLE8, 2 RLE4, 3 bit fields
    bool runLength = false;
};

// How many times its file a run-length image may decode to: a run code gives at most 255
// pixels for two bytes, about 510 bytes of pixels, so a legitimate file stays well below;
// only codes that skip or end the image early reach beyond.
inline constexpr std::uint64_t MaxRunLengthExpansion = 4096;

// Checks a BMP header against the file: uncompressed pixel rows that end past the file
// give CutShortReason, and a run-length image more than MaxRunLengthExpansion times the
// file's size is refused with a reason saying so. Empty otherwise, and for bytes that are
// no BMP file (the codec says so).
std::string CheckBmpHeader(std::string_view bytes, BmpLayout& layout);

} // namespace velura
