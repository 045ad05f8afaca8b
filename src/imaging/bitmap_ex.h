// The bitmap that reads and writes image files by their extension: BMP, JPEG and PNG through
// the platform codecs, PSD and TGA through the program's own codecs, and the author text
// that travels with TGA files.
#pragma once

#include "imaging/bitmap.h"
#include "platform/files.h"

#include <filesystem>
#include <string>
#include <utility>

namespace velura {

enum class ImageFileKind {
    Platform, // .jpg, .jpeg, .png, .bmp
    PSD,      // .psd
    TGA,      // .tga
    Other,    // anything else, or no extension: neither read nor written
};

// The kind of a file name, from the characters after its last "." compared without regard
// to case (photo.JPG, map.Tga).
ImageFileKind ImageFileKindOf(const std::filesystem::path& file);

inline constexpr const char* DefaultAuthor = "ORBEL PROJECT";

class TFMXBitmapEx : public Bitmap {
public:
    // A bitmap of that size with every pixel 0, Author "ORBEL PROJECT" and hasAlpha true.
    explicit TFMXBitmapEx(int width = 0, int height = 0) : Bitmap(width, height) {}

    // Written into, and read from, the author field of TGA files.
    std::string Author = DefaultAuthor;
    // For TGA files only: true writes 32 bits a pixel raw, false 24 bits run-length encoded.
    bool hasAlpha = true;

    // Takes size and pixels only; Author and hasAlpha stay.
    void Assign(const Bitmap& source) { static_cast<Bitmap&>(*this) = source; }
    void Assign(Bitmap&& source) noexcept { static_cast<Bitmap&>(*this) = std::move(source); }

    // Reads the file chosen by its extension into the bitmap. A TGA file replaces Author with
    // its author text (empty without an extension area), other kinds leave Author alone.
    // A TGA or PSD file its reader refuses, or a file of kind Other, leaves the pixels as they
    // were and gives false; true when the file gave an image. A non-zero Rotate then turns
    // the image by that many degrees clockwise (see RotateBitmap).
    // Throws FileError when the file cannot be read or a platform codec cannot decode it.
    bool LoadFromFileEx(const std::filesystem::path& file, float Rotate = 0);

    // Writes the bitmap in the format of the extension, through a temporary file committed
    // by the rule: over the file of that name, or (KeepExisting) under the first free name
    // of its numbering, which written receives. False, and no file written, for a file name
    // of kind Other; throws FileError naming the file and reason when writing fails, leaving
    // any previous file whole.
    bool SaveToFileEx(const std::filesystem::path& file, SaveRule rule = SaveRule::Replace,
                      std::filesystem::path* written = nullptr) const;

    // Resizes the pixels to w x h with the filter (as ResizeTo: -1 keeps the aspect ratio,
    // 0 keeps that side); nothing happens to an empty bitmap, to one already w x h, or when
    // the sizes give no image.
    void ResizeInPlace(int w, int h, int filter);
};

// Turns the bitmap degrees clockwise about its centre. The bitmap takes the size of the
// turned image's bounding box; pixels no source pixel covers become 0. Each pixel takes the
// nearest source pixel, so colours are never blended and quarter turns are exact. An angle
// that is not finite leaves the bitmap as it is.
void RotateBitmap(Bitmap& bitmap, double degrees);

} // namespace velura
