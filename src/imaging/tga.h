// Truevision TGA files, version 2.0 with the extension area and footer: 24- and 32-bit true
// colour, raw or run-length encoded, and the author name of the extension area.
#pragma once

#include "imaging/bitmap.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace velura {

// The key colour of the extension area.
struct TRGB {
    std::uint8_t b = 0;
    std::uint8_t g = 0;
    std::uint8_t r = 0;
    friend bool operator==(const TRGB&, const TRGB&) = default;
};

// A civil date and time as the extension area stores it. The default, 30 December 1899
// 0:00:00, is what the writer stores when no date is set.
struct TGATimeStamp {
    int year = 1899;
    int month = 12;
    int day = 30;
    int hour = 0;
    int minute = 0;
    int second = 0;
    friend bool operator==(const TGATimeStamp&, const TGATimeStamp&) = default;
};

// The header and metadata values of one file. Fresh, every field is zero or empty. The texts
// hold 8-bit characters exactly as the file stores them (Latin-1).
struct TTGAParamsVals {
    std::int32_t fWidth = 0;
    std::int32_t fHeight = 0;
    std::int32_t fOriginalWidth = 0;
    std::int32_t fOriginalHeight = 0;
    std::int32_t fBitsPerSample = 0;
    std::int32_t fSamplesPerPixel = 0;
    bool fAlphaUsed = false;
    bool fTGA_Compressed = false;
    std::string fTGA_Descriptor; // the image ID field
    std::string fTGA_Author;
    TGATimeStamp fTGA_Date;
    std::string fTGA_ImageName; // the job name
    TRGB fTGA_Background;
    double fTGA_AspectRatio = 0.0;
    double fTGA_Gamma = 0.0;

    // Empties the three texts (image ID, author, job name).
    void ResetInfo();
};

// Reads the file into bitmap and returns its author text (empty without an extension area).
// A file the reader does not accept leaves bitmap as it was. Throws FileError when the
// file cannot be opened or read.
std::string ReadTGAFile(const std::filesystem::path& file, Bitmap& bitmap);
// The same on bytes already in memory (for the fuzz target and tests).
std::string DecodeTGA(std::string_view bytes, Bitmap& bitmap);
// As above, also handing back the header and extension-area values that were read. The
// author comes back as UTF-8; params keeps the file's own 8-bit text.
//
// Accepted: image type 2 or 10, depth 24 or 32, width and height within ImageSizeAllowed, and
// every pixel present in the data (a raw file must hold width x height pixels; a file whose
// data ends before the last pixel is refused, raw or run-length encoded). Colour-map data
// ahead of true-colour pixels is skipped. A footer whose extension offset is 0, lies inside
// the 18-byte header, or leaves no room for the 495-byte area before the footer, means no
// extension area: empty author and the default values.
std::string DecodeTGA(std::string_view bytes, Bitmap& bitmap, TTGAParamsVals& params);

// Writes the bitmap: hasAlpha true gives 32 bits a pixel raw, false 24 bits run-length
// encoded. Written through a temporary file; throws FileError naming the file and reason.
void WriteTGAFile(const std::filesystem::path& file, const Bitmap& bitmap, const std::string& author, bool hasAlpha);
// The author (UTF-8) is stored as Latin-1 ('?' for characters beyond it), at most 40
// characters. Throws std::length_error for a side above 65535, which the header cannot hold.
std::string EncodeTGA(const Bitmap& bitmap, const std::string& author, bool hasAlpha);

} // namespace velura
