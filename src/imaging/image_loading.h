// Loading images for the rest of the program: an image with the tag that tells whether this
// program wrote it, and a side's source image with its preview.
#pragma once

#include "imaging/bitmap.h"

#include <exception>
#include <filesystem>

namespace velura {

// Loads the file into target. 1 when the image's author is exactly "ORBEL PROJECT" (every
// PNG, BMP, JPEG and PSD file, and a TGA file tagged so), 0 for any other TGA author (or
// none), -1 when reading failed; target then holds what it held when the error came.
// A file that yields no image (a refused TGA or PSD, an unknown kind) leaves target empty.
int LoadImageWithTag(const std::filesystem::path& file, Bitmap& target);

// The side of the square preview of a source image.
inline constexpr int SourcePreviewSize = 256;

// The 256 x 256 Lanczos3 preview of a source image.
void MakeSourcePreview(const Bitmap& source, Bitmap& preview);

// Loads a source image into source and makes its 256 x 256 Lanczos3 preview. When the file
// yields no image (a TGA or PSD file its reader refuses, a file name of an unknown kind)
// source and preview stay exactly as they were and the result is false, so the caller can
// warn. Errors of reading (FileError) reach the caller, with both bitmaps as they were.
bool LoadSourceImage(const std::filesystem::path& file, Bitmap& source, Bitmap& preview);

// A source image read ahead of its use (on another thread, while the model is read): what
// LoadSourceImage gave, or the exception it threw, for the one who takes it to report.
// Without withPreview the preview is not made and stays empty, for a run that shows none.
struct TSourceRead {
    Bitmap source, preview;
    bool read = false;
    std::exception_ptr failure;
};
TSourceRead ReadSourceImage(const std::filesystem::path& file, bool withPreview = true) noexcept;

} // namespace velura
