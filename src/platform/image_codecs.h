// BMP, JPEG and PNG through Qt's image I/O, handed over as plain pixel data so that the
// imaging code above never sees a Qt type.
#pragma once

#include <cstdint>
#include <filesystem>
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

// Non-premultiplied ARGB words (alpha in bits 24-31, then red, green, blue), rows from top to
// bottom, width x height of them.
struct PlatformImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> argb;
};

// The codec name for a file name's extension, compared without regard to case: "png",
// "jpeg" (".jpg" and ".jpeg") or "bmp"; empty for any other extension.
std::string PlatformFormatForFile(const std::filesystem::path& file);

// Reads the file with the codec of the given format ("png", "jpeg", "bmp"), or of the file's
// extension when format is empty. Only that codec is tried: a PNG named .jpg is refused.
// JPEG files are turned upright as their EXIF orientation says, as every viewer shows them.
// Throws FileError naming the file and the reason when the file cannot be read, is not an
// image of that format, or declares more pixels than the limits above.
PlatformImage ReadPlatformImage(const std::filesystem::path& file, std::string_view format = {});
// The same on bytes in memory; fileName only names the source in the error.
PlatformImage DecodePlatformImage(std::string_view bytes, std::string_view format, const std::string& fileName);

// The file's bytes in the given format: PNG keeps alpha exactly; JPEG (quality 90) and BMP
// follow the codec. Throws std::invalid_argument for an unknown format or an image whose
// pixel count does not match its size, std::runtime_error when the codec fails.
std::string EncodePlatformImage(const PlatformImage& image, std::string_view format);
// Encodes and writes through a temporary file; throws FileError naming the file and reason.
void WritePlatformImage(const std::filesystem::path& file, const PlatformImage& image, std::string_view format = {});

} // namespace velura
