// Builders for TGA files byte by byte, so that each test fixture shows exactly the field it
// is about: the 18-byte header, pixel values, run and raw packets, the 495-byte extension
// area and the 26-byte footer.
#pragma once

#include "imaging/bitmap.h"

#include <cstdint>
#include <initializer_list>
#include <string>

namespace velura::testing {

struct TgaHeader {
    std::uint8_t idLength = 0;
    std::uint8_t colorMapType = 0;
    std::uint8_t imageType = 2;
    std::uint16_t colorMapFirst = 0;
    std::uint16_t colorMapLength = 0;
    std::uint8_t colorMapEntryBits = 0;
    std::uint16_t width = 1;
    std::uint16_t height = 1;
    std::uint8_t depth = 24;
    std::uint8_t descriptor = 0x20;
};

inline void PutLE(std::string& out, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

inline std::string HeaderBytes(const TgaHeader& h)
{
    std::string out;
    out += static_cast<char>(h.idLength);
    out += static_cast<char>(h.colorMapType);
    out += static_cast<char>(h.imageType);
    PutLE(out, h.colorMapFirst, 2);
    PutLE(out, h.colorMapLength, 2);
    out += static_cast<char>(h.colorMapEntryBits);
    PutLE(out, 0, 2);
    PutLE(out, 0, 2);
    PutLE(out, h.width, 2);
    PutLE(out, h.height, 2);
    out += static_cast<char>(h.depth);
    out += static_cast<char>(h.descriptor);
    return out;
}

// One pixel as the file stores it: blue, green, red, and alpha for 32 bits.
inline std::string PixelBytes(TAlphaColor c, int depth)
{
    std::string out;
    PutLE(out, c, depth / 8);
    return out;
}

inline std::string RawPixels(std::initializer_list<TAlphaColor> pixels, int depth)
{
    std::string out;
    for (const TAlphaColor c : pixels)
        out += PixelBytes(c, depth);
    return out;
}

inline std::string RunPacket(int count, TAlphaColor c, int depth)
{
    return static_cast<char>(0x80 | (count - 1)) + PixelBytes(c, depth);
}

inline std::string RawPacket(std::initializer_list<TAlphaColor> pixels, int depth)
{
    return static_cast<char>(pixels.size() - 1) + RawPixels(pixels, depth);
}

struct TgaExtension {
    std::string author;
    std::uint16_t month = 0, day = 0, year = 0, hour = 0, minute = 0, second = 0;
    std::string jobName;
    std::uint8_t keyColor[4] = {0, 0, 0, 0};
    std::uint16_t aspectNumerator = 0, aspectDenominator = 0;
    std::uint16_t gammaNumerator = 0, gammaDenominator = 0;
};

inline std::string ExtensionBytes(const TgaExtension& e)
{
    std::string area(495, '\0');
    const auto put16 = [&](std::size_t at, std::uint16_t v) {
        area[at] = static_cast<char>(v & 0xFF);
        area[at + 1] = static_cast<char>(v >> 8);
    };
    put16(0, 495);
    area.replace(2, e.author.size(), e.author);
    const std::uint16_t stamp[] = {e.month, e.day, e.year, e.hour, e.minute, e.second};
    for (std::size_t i = 0; i < 6; ++i)
        put16(367 + 2 * i, stamp[i]);
    area.replace(379, e.jobName.size(), e.jobName);
    for (std::size_t i = 0; i < 4; ++i)
        area[470 + i] = static_cast<char>(e.keyColor[i]);
    put16(474, e.aspectNumerator);
    put16(476, e.aspectDenominator);
    put16(478, e.gammaNumerator);
    put16(480, e.gammaDenominator);
    return area;
}

inline std::string FooterBytes(std::uint32_t extensionOffset)
{
    std::string out;
    PutLE(out, extensionOffset, 4);
    PutLE(out, 0, 4);
    out += "TRUEVISION-XFILE.";
    out += '\0';
    return out;
}

// The file followed by an extension area and a footer that points at it.
inline std::string WithExtension(const std::string& file, const TgaExtension& e)
{
    return file + ExtensionBytes(e) + FooterBytes(static_cast<std::uint32_t>(file.size()));
}

} // namespace velura::testing
