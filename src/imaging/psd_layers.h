// The layers of a layered PSD file, as a paint program hands them back: each layer's name,
// box on the canvas, visibility, opacity and pixels, read channel by channel id from the
// layer records and their channel data. Version 1, 8 bits a channel, RGB or grey; anything
// else is refused with the reason in words.
#pragma once

#include "imaging/bitmap.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace velura {

struct TPSDLayerImage {
    std::string Name;         // the Unicode name when the file gives one, as UTF-8; else the record's bytes
    std::int32_t Top = 0;     // the box's top-left pixel on the canvas; may lie outside it
    std::int32_t Left = 0;
    bool Visible = true;      // the record's "hidden" flag cleared
    std::uint8_t Opacity = 255;
    Bitmap Pixels;            // the box's pixels; alpha 255 where the layer has no transparency channel
};

struct TPSDLayers {
    int Width = 0, Height = 0;           // the canvas
    std::vector<TPSDLayerImage> Layers; // bottom layer first
};

// Reads the layers. False, with layers left as they were and the reason in failure, for a file
// that is no version-1 PSD, has other than 8 bits a channel or other than RGB or grey colour,
// holds no layers, compresses a layer channel with ZIP, or whose layer records do not hold
// together: a count, length or channel id out of range, a box larger than a PSD side or far
// beyond the canvas, channel data the file cannot hold. Every size is checked against the
// bytes present and against the memory budget before a pixel is allocated. The bytes never
// depend on the number of threads.
bool DecodePSDLayers(std::string_view bytes, TPSDLayers& layers, std::string* failure = nullptr);
// Only the names of the layers, bottom first, from the records alone (no pixel is decoded);
// false with the reason for a file DecodePSDLayers refuses before its channel data.
bool DecodePSDLayerNames(std::string_view bytes, std::vector<std::string>& names, std::string* failure = nullptr);

// The same on a file; throw FileError when it cannot be opened or read.
bool ReadPSDLayers(const std::filesystem::path& file, TPSDLayers& layers, std::string* failure = nullptr);
bool ReadPSDLayerNames(const std::filesystem::path& file, std::vector<std::string>& names,
                       std::string* failure = nullptr);

} // namespace velura
