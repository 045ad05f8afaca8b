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

// The largest side a version-1 PSD file holds, and the most channels it may declare.
inline constexpr int MaxPSDSide = 30000;
inline constexpr int MaxPSDChannels = 56;

// Gives each of the first LayerCount layers (at most Layer.size()) its place (0, 0), its size
// from its bitmap, 4 channels, "norm", opacity 255 and, when unnamed, the name "Layer<i>"; the
// file becomes RGB, 8 bits, 4 channels, as large as its largest layer.
void PrepareLayers(TPSDFile& psd);
// Frees every layer's channel list and bitmap, empties the list, sets LayerCount to 0.
void FreeLayers(TPSDFile& psd);

// Writes the first LayerCount layers (at most Layer.size()) and their merged image, each layer
// as PrepareLayers would make it (psd itself is not changed). False, and nothing written,
// without layers or with more than 32767 of them. Names longer than 255 bytes are cut there.
// Written through a temporary file; throws FileError naming the file and reason.
bool WritePSDLayers(const std::filesystem::path& file, const TPSDFile& psd);
// Writes one bitmap without layers; always true (or throws FileError).
bool WritePSDImage(const std::filesystem::path& file, const Bitmap& bitmap);
// Reads the merged image; false, with bitmap as it was, when the file is not accepted: other
// than version 1, depth 1 or 8, colour mode 0, 1 or 3; 0 or more than MaxPSDChannels
// channels; a side of 0 or above MaxPSDSide or beyond ImageSizeAllowed; a section or image
// data that the file cannot hold. Grey files take their second channel as alpha.
// Throws FileError when the file cannot be opened or read.
bool ReadPSDMerged(const std::filesystem::path& file, Bitmap& bitmap);

// The same on bytes in memory. The encoders throw std::length_error for an image or layer
// wider or taller than MaxPSDSide (the file functions turn it into FileError); EncodePSDLayers
// gives an empty string where WritePSDLayers gives false.
std::string EncodePSDLayers(const TPSDFile& psd);
std::string EncodePSDImage(const Bitmap& bitmap);
bool DecodePSDMerged(std::string_view bytes, Bitmap& bitmap);

} // namespace velura
