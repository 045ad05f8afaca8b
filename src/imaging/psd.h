// Photoshop PSD files, version 1, 8 bits a channel, RGB: a layered writer, a one-image
// writer and a reader of the merged image.
#pragma once

#include "imaging/bitmap.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace velura {

struct TPSDChannel {
    std::int16_t ID = 0;
    std::uint32_t LG = 0;
};

struct TPSDLayer {
    std::string Name;
    std::uint32_t Width = 0, Height = 0;
    std::uint32_t Top = 0, Left = 0;
    std::uint16_t Channels = 0;
    std::vector<TPSDChannel> Channel;
    std::array<char, 4> BlendMode{'n', 'o', 'r', 'm'};
    std::uint8_t Opacity = 255;
    velura::Bitmap Bitmap; // the layer's pixels
};

struct TPSDFile {
    std::uint16_t ColorMode = 3;
    std::uint16_t Depth = 8;
    std::uint16_t Channels = 3;
    std::int32_t Width = 0, Height = 0;
    std::uint16_t LayerCount = 0;
    std::vector<TPSDLayer> Layer; // bottom layer first
};

// Writes the layers and their merged image. False, and nothing written, without layers.
// Written through a temporary file; throws FileError naming the file and reason.
bool WritePSDLayers(const std::filesystem::path& file, const TPSDFile& psd);
// Writes one bitmap without layers; always true (or throws FileError).
bool WritePSDImage(const std::filesystem::path& file, const Bitmap& bitmap);
// Reads the merged image; false, with bitmap as it was, when the file is not accepted.
// Throws FileError when the file cannot be opened or read.
bool ReadPSDMerged(const std::filesystem::path& file, Bitmap& bitmap);

// The same on bytes in memory.
std::string EncodePSDLayers(const TPSDFile& psd);
std::string EncodePSDImage(const Bitmap& bitmap);
bool DecodePSDMerged(std::string_view bytes, Bitmap& bitmap);

} // namespace velura
