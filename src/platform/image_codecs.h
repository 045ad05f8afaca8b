// BMP, JPEG and PNG through Qt's image I/O (the common PNG files through the program's own
// reader), handed over as plain pixel data so that the imaging code above never sees a Qt type.
#pragma once

#include "platform/files.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace velura {

// The size limits of the image readers. The bitmap layer checks at compile time that its own
// limits are the same, since this layer cannot include it.
inline constexpr std::int64_t PlatformMaxImageSide = 65535;
inline constexpr std::int64_t PlatformMaxImagePixels = std::int64_t{16384} * 16384;
// A file larger than this is not read at all.
inline constexpr std::size_t PlatformMaxFileBytes = std::size_t{1} << 30;

// Within the limits above, with at least one pixel.
constexpr bool PlatformSizeAllowed(std::int64_t width, std::int64_t height)
{
    return width > 0 && height > 0 && width <= PlatformMaxImageSide && height <= PlatformMaxImageSide
           && width * height <= PlatformMaxImagePixels;
}

// Non-premultiplied ARGB words (alpha in bits 24-31, then red, green, blue), rows from top to
// bottom, width x height of them.
struct PlatformImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> argb;
};

// Pixels of the same layout, borrowed for writing: nothing is copied.
struct PlatformPixels {
    int width = 0;
    int height = 0;
    const std::uint32_t* argb = nullptr;
    std::size_t count = 0; // words at argb

    PlatformPixels(int w, int h, const std::uint32_t* pixels, std::size_t words)
        : width(w), height(h), argb(pixels), count(words) {}
    PlatformPixels(const PlatformImage& image) // NOLINT: every image is a view of itself
        : width(image.width), height(image.height), argb(image.argb.data()), count(image.argb.size()) {}
};

// Rows first .. end - 1 of an image as ARGB words (as PlatformPixels holds them), width words
// a row, one row after another: either words of the caller's own, or the rows written into
// scratch (room for end - first rows) and scratch handed back. Called on several threads at
// once, for any rows in any order, some of them more than once; the same rows must come back
// every time.
using PngRows = std::function<const std::uint32_t*(int first, int end, std::uint32_t* scratch)>;

// The codec name for a file name's extension, compared without regard to case: "png",
// "jpeg" (".jpg" and ".jpeg") or "bmp"; empty for any other extension.
std::string PlatformFormatForFile(const std::filesystem::path& file);

// Reads the file with the codec of the given format ("png", "jpeg", "bmp"), or of the file's
// extension when format is empty. Only that codec is tried: a PNG named .jpg is refused.
// JPEG files are turned upright as their EXIF orientation says, as every viewer shows them.
// Throws FileError naming the file and the reason when the file cannot be read (see
// ReadFailureReason), is not an image of that format, is cut short (a PNG chunk or a JPEG
// scan ending past the file), declares more pixels than the limits above or than its bytes
// can hold (a run-length bomb), or would need more memory to decode than MemoryBudgetBytes.
// The pixels are decoded straight into the result wherever the codec's own format is the
// program's; the codec's warnings become part of the reason and never reach standard error.
PlatformImage ReadPlatformImage(const std::filesystem::path& file, std::string_view format = {});
// Gives room for width x height words that stays valid until the read returns; called once,
// or a second time when the codec's image has to be converted (its words then replace
// the first ones). May throw std::bad_alloc.
using PixelAllocator = std::function<std::uint32_t*(int width, int height)>;
// The same, decoding into words the caller provides (a bitmap's own buffer), so that a large
// image is held once.
void ReadPlatformImageInto(const std::filesystem::path& file, const PixelAllocator& allocate,
                           std::string_view format = {});
// The same on bytes in memory; fileName only names the source in the error.
PlatformImage DecodePlatformImage(std::string_view bytes, std::string_view format, const std::string& fileName);

// The file's bytes in the given format: PNG keeps alpha exactly; JPEG (quality 90) and BMP
// follow the codec. Throws std::invalid_argument for an unknown format or an image whose
// pixel count does not match its size, std::runtime_error when the codec fails.
std::string EncodePlatformImage(PlatformPixels image, std::string_view format);
// Encodes straight into a temporary file, without a copy of the pixels, and commits it by
// the rule. The name written; throws FileError naming the file and reason.
std::filesystem::path WritePlatformImage(const std::filesystem::path& file, PlatformPixels image,
                                         std::string_view format = {}, SaveRule rule = SaveRule::Replace);

// A PNG file of width x height pixels whose rows come from rows (as EncodePng takes them),
// written as WritePlatformImage writes one: the rows are read band by band while the file is
// encoded, so no whole image need be held. The name written; throws FileError naming the
// file and the reason.
std::filesystem::path WritePngRows(const std::filesystem::path& file, int width, int height, const PngRows& rows,
                                   SaveRule rule = SaveRule::Replace);

} // namespace velura
