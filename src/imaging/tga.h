// Truevision TGA files, version 2.0 with the extension area and footer: 24- and 32-bit true
// colour, raw or run-length encoded, and the author name of the extension area.
#pragma once

#include "imaging/bitmap.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace velura {

// Reads the file into bitmap and returns its author text (empty without an extension area).
// A file the reader does not accept leaves bitmap as it was. Throws FileError when the
// file cannot be opened or read.
std::string ReadTGAFile(const std::filesystem::path& file, Bitmap& bitmap);
// The same on bytes already in memory (for the fuzz target and tests).
std::string DecodeTGA(std::string_view bytes, Bitmap& bitmap);

// Writes the bitmap: hasAlpha true gives 32 bits a pixel raw, false 24 bits run-length
// encoded. Written through a temporary file; throws FileError naming the file and reason.
void WriteTGAFile(const std::filesystem::path& file, const Bitmap& bitmap, const std::string& author, bool hasAlpha);
std::string EncodeTGA(const Bitmap& bitmap, const std::string& author, bool hasAlpha);

} // namespace velura
