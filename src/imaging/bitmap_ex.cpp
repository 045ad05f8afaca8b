// Image files by extension: the dispatch to the codecs, and turning a bitmap by an angle.
#include "imaging/bitmap_ex.h"
#include "platform/files.h"

#include "imaging/image_limits.h"
#include "imaging/psd.h"
#include "imaging/resample.h"
#include "imaging/tga.h"
#include "platform/file_error.h"
#include "platform/image_codecs.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <stdexcept>
#include <utility>

namespace velura {

static_assert(PlatformMaxImageSide == MaxImageSide && PlatformMaxImagePixels == MaxImagePixels,
              "the platform codecs must refuse exactly the images the other readers refuse");

namespace {

// The bitmap's own words, lent to the platform writer without a copy.
PlatformPixels ToPlatform(const Bitmap& bitmap)
{
    return PlatformPixels(bitmap.Width(), bitmap.Height(), bitmap.Pixels().data(), bitmap.Pixels().size());
}

// Encodes with the program's own codec and commits the bytes by the rule.
template <typename Encode>
std::filesystem::path WriteEncoded(const std::filesystem::path& file, SaveRule rule, const Encode& encode)
{
    std::string bytes;
    try {
        bytes = encode();
    } catch (const std::length_error& e) {
        throw FileError(file.string(), e.what());
    }
    return WriteFileAtomically(file, bytes, rule);
}

// Sine and cosine of a clockwise turn, exact for quarter turns so that they move pixels
// without a rounding error.
std::pair<double, double> SinCosDegrees(double degrees)
{
    double a = std::fmod(degrees, 360.0);
    if (a < 0)
        a += 360.0;
    if (a == 0)
        return {0.0, 1.0};
    if (a == 90)
        return {1.0, 0.0};
    if (a == 180)
        return {0.0, -1.0};
    if (a == 270)
        return {-1.0, 0.0};
    const double r = a * (std::numbers::pi / 180.0);
    return {std::sin(r), std::cos(r)};
}

} // namespace

ImageFileKind ImageFileKindOf(const std::filesystem::path& file)
{
    const std::string ext = LowerExtension(file);
    if (ext == ".jpg" || ext == ".jpeg" || ext == ".png" || ext == ".bmp")
        return ImageFileKind::Platform;
    if (ext == ".psd")
        return ImageFileKind::PSD;
    if (ext == ".tga")
        return ImageFileKind::TGA;
    return ImageFileKind::Other;
}

bool TFMXBitmapEx::LoadFromFileEx(const std::filesystem::path& file, float Rotate)
{
    // Each reader fills a fresh bitmap, so that a refused file leaves this one untouched and
    // the refusal can be told from an image.
    Bitmap loaded;
    switch (ImageFileKindOf(file)) {
    case ImageFileKind::Platform:
        // Decoded straight into the bitmap's own buffer: a large image is held once.
        ReadPlatformImageInto(file, [&loaded](int width, int height) {
            loaded.SetSize(width, height);
            return loaded.Pixels().data();
        });
        break;
    case ImageFileKind::PSD:
        ReadPSDMerged(file, loaded);
        break;
    case ImageFileKind::TGA:
        Author = ReadTGAFile(file, loaded);
        break;
    case ImageFileKind::Other:
        return false;
    }
    if (loaded.IsEmpty())
        return false;
    Assign(std::move(loaded));
    if (Rotate != 0) {
        try {
            RotateBitmap(*this, Rotate);
        } catch (const std::length_error& e) {
            throw FileError(file.string(), e.what());
        }
    }
    return true;
}

bool TFMXBitmapEx::SaveToFileEx(const std::filesystem::path& file, SaveRule rule, std::filesystem::path* written) const
{
    std::filesystem::path name;
    switch (ImageFileKindOf(file)) {
    case ImageFileKind::Platform:
        name = WritePlatformImage(file, ToPlatform(*this), {}, rule);
        break;
    case ImageFileKind::PSD:
        name = WriteEncoded(file, rule, [this] { return EncodePSDImage(*this); });
        break;
    case ImageFileKind::TGA:
        name = WriteEncoded(file, rule, [this] { return EncodeTGA(*this, Author, hasAlpha); });
        break;
    case ImageFileKind::Other:
        return false;
    }
    if (written)
        *written = std::move(name);
    return true;
}

void TFMXBitmapEx::ResizeInPlace(int w, int h, int filter)
{
    if (IsEmpty() || (Width() == w && Height() == h))
        return;
    Bitmap resized;
    ResizeTo(*this, resized, w, h, filter);
    // ResizeTo leaves the destination alone when the sizes give no image (both negative);
    // taking that empty bitmap would throw the pixels away.
    if (!resized.IsEmpty())
        Assign(std::move(resized));
}

void RotateBitmap(Bitmap& bitmap, double degrees)
{
    if (!std::isfinite(degrees) || bitmap.IsEmpty())
        return;
    const auto [s, c] = SinCosDegrees(degrees);
    if (s == 0 && c == 1)
        return;
    const int w = bitmap.Width(), h = bitmap.Height();
    // The bounding box of the turned rectangle; a hair is taken off so that a side that is
    // a whole number up to rounding noise stays that number.
    const double boxW = std::abs(w * c) + std::abs(h * s);
    const double boxH = std::abs(w * s) + std::abs(h * c);
    const std::int64_t W = std::max<std::int64_t>(1, std::llround(boxW - 1e-9));
    const std::int64_t H = std::max<std::int64_t>(1, std::llround(boxH - 1e-9));
    if (!ImageSizeAllowed(W, H))
        throw std::length_error("the turned image would be too large (" + std::to_string(W) + " x "
                                + std::to_string(H) + ")");

    Bitmap turned(static_cast<int>(W), static_cast<int>(H));
    const double halfW = static_cast<double>(W) / 2.0, halfH = static_cast<double>(H) / 2.0, srcHalfW = w / 2.0, srcHalfH = h / 2.0;
    for (int y = 0; y < H; ++y) {
        const double dy = y + 0.5 - halfH;
        TAlphaColor* out = turned.Row(y);
        for (int x = 0; x < W; ++x) {
            const double dx = x + 0.5 - halfW;
            // The inverse turn of the destination pixel's centre, in source pixels.
            const double sx = std::floor(dx * c + dy * s + srcHalfW);
            const double sy = std::floor(-dx * s + dy * c + srcHalfH);
            if (sx >= 0 && sx < w && sy >= 0 && sy < h)
                out[x] = bitmap.Pixel(static_cast<int>(sx), static_cast<int>(sy));
        }
    }
    bitmap = std::move(turned);
}

} // namespace velura
