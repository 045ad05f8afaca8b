// BMP, JPEG and PNG files on Qt's image readers and writers, which the Qt GUI module runs;
// PNG files are written by the parallel writer of png_writer.h, and the common ones read by
// the fast path of png_reader.h without the module.
#include "platform/image_codecs.h"

#include "platform/file_error.h"
#include "platform/files.h"
#include "platform/image_structure.h"
#include "platform/memory.h"
#include "platform/png_reader.h"
#include "platform/png_writer.h"
#include "platform/qt_gui.h"

#include <new>
#include <stdexcept>

namespace velura {

namespace {

constexpr int JpegQuality = 90;

bool SizeAllowed(std::int64_t width, std::int64_t height) { return PlatformSizeAllowed(width, height); }

bool KnownFormat(std::string_view format) { return format == "png" || format == "jpeg" || format == "bmp"; }

// The fewest bytes a file of that format needs for w x h pixels, so that a header declaring
// far more pixels than the data can hold is refused before the decoder allocates them.
// PNG: the rows of a 1-bit image (a filter byte and w/8 bytes each) under deflate's largest
// ratio of 1032 to 1. JPEG: at least one bit for each 8 x 8 block of the full-size
// component. BMP is checked by CheckBmpHeader, which knows its compression.
std::int64_t MinimumFileBytes(std::string_view format, std::int64_t w, std::int64_t h)
{
    if (format == "png")
        return h * ((w + 7) / 8 + 1) / 1032;
    if (format == "jpeg")
        return ((w + 7) / 8) * ((h + 7) / 8) / 8;
    return 0;
}

std::string SizeText(std::int64_t w, std::int64_t h) { return std::to_string(w) + " x " + std::to_string(h); }

// What the file's structure says before the codec reads it: refusals, and the codec's
// working memory beyond the image.
struct Structure {
    std::uint64_t workingBytes = 0;
    bool stripText = false;
    bool stripTransparency = false; // QtLeavesPixelsUnwritten
    PngLayout png;
};

Structure CheckStructure(std::string_view bytes, std::string_view format, const std::string& fileName)
{
    Structure s;
    std::string why;
    if (format == "png") {
        why = CheckPngChunks(bytes, s.png);
        s.stripText = s.png.hasText;
        s.stripTransparency = QtLeavesPixelsUnwritten(s.png);
    } else if (format == "jpeg") {
        JpegLayout jpeg;
        why = CheckJpegMarkers(bytes, jpeg);
        if (jpeg.progressive || jpeg.scans > 1)
            s.workingBytes = jpeg.coefficientBytes;
    } else if (format == "bmp") {
        BmpLayout bmp;
        why = CheckBmpHeader(bytes, bmp);
    }
    if (!why.empty())
        throw FileError(fileName, why);
    return s;
}

// The refusals of a declared size, before the decoder allocates anything.
void CheckDeclaredSize(std::string_view bytes, std::string_view format, std::int64_t w, std::int64_t h,
                       const std::string& fileName)
{
    if (!SizeAllowed(w, h)) {
        if (w <= 0 || h <= 0)
            throw FileError(fileName, "the image declares no pixels (" + SizeText(w, h) + ")");
        throw FileError(fileName, "the image is too large (" + SizeText(w, h) + ")");
    }
    if (static_cast<std::int64_t>(bytes.size()) < MinimumFileBytes(format, w, h))
        throw FileError(fileName, "the file is too short for the image it declares (" + SizeText(w, h) + ")");
}

void CheckMemory(std::uint64_t need, std::int64_t w, std::int64_t h, const std::string& fileName)
{
    if (!FitsMemoryBudget(need))
        throw FileError(fileName, "decoding the image (" + SizeText(w, h) + ") needs " + DescribeBytes(need)
                                      + ", more than the " + DescribeBytes(MemoryBudgetBytes()) + " of memory at hand");
}

// The Qt module, or a FileError naming the file and why the module cannot be loaded.
const QtGui& QtGuiFor(const std::string& fileName)
{
    try {
        return LoadedQtGui();
    } catch (const std::runtime_error& e) {
        throw FileError(fileName, e.what());
    }
}

// An 8-bit RGB or RGBA file: Qt's reader decodes it into the program's own layout (ARGB32,
// or RGB32 without alpha) and never turns a PNG, so the program's own reader may take it
// without asking Qt anything. True when it did.
bool DecodeCommonPng(std::string_view bytes, const PngLayout& png, const std::string& fileName,
                     const PixelAllocator& allocate)
{
    if (png.bitDepth != 8 || (png.colorType != 2 && png.colorType != 6))
        return false;
    const std::int64_t w = png.width, h = png.height;
    CheckDeclaredSize(bytes, "png", w, h, fileName);
    // One copy of the pixels: the reader writes them straight into the result.
    const std::uint64_t need = static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(h) * 4;
    CheckMemory(need, w, h, fileName);
    return DecodePngDirect(bytes, png, need, allocate);
}

void Decode(std::string_view bytes, std::string* ownBytes, std::string_view format, const std::string& fileName,
            const PixelAllocator& allocate)
{
    if (!KnownFormat(format))
        throw FileError(fileName, "not a BMP, JPEG or PNG file name");
    if (bytes.empty())
        throw FileError(fileName, "the file is empty");

    const Structure structure = CheckStructure(bytes, format, fileName);
    std::string stripped;
    if (structure.stripText || structure.stripTransparency) {
        // Text chunks are never read, and their compressed forms can unpack to far more
        // than the file holds: the codec gets the file without them.
        std::string& text = ownBytes ? *ownBytes : (stripped = std::string(bytes));
        // Nor does it get a transparent colour that Qt would read into pixels left unwritten.
        text.resize(RemovePngTextChunks(text.data(), text.size(), structure.stripTransparency));
        bytes = text;
    }

    try {
        if (format == "png" && DecodeCommonPng(bytes, structure.png, fileName, allocate))
            return;

        const std::unique_ptr<QtImageDecoder> decoder = QtGuiFor(fileName).OpenDecoder(bytes, format);
        const QtImageFacts facts = decoder->Facts();
        if (facts.sizeKnown) {
            CheckDeclaredSize(bytes, format, facts.width, facts.height, fileName);
            // One copy of the pixels, the codec's own image when it is of another format,
            // its working memory, and a turned copy for an image stored on its side.
            const std::uint64_t pixels =
                static_cast<std::uint64_t>(facts.width) * static_cast<std::uint64_t>(facts.height);
            std::uint64_t need = pixels * 4 + structure.workingBytes;
            if (!facts.programLayout)
                need += pixels * static_cast<std::uint64_t>(facts.bitsPerPixel) / 8;
            if (facts.transformed)
                need += pixels * 4;
            CheckMemory(need, facts.width, facts.height, fileName);
        }
        const QtDecoded decoded = decoder->Read(allocate);
        if (decoded.result == QtDecoded::Result::Failed)
            throw FileError(fileName, decoded.reason);
        if (decoded.result == QtDecoded::Result::TooLarge)
            throw FileError(fileName, "the image is too large (" + SizeText(decoded.width, decoded.height) + ")");
    } catch (const std::bad_alloc&) {
        throw FileError(fileName, "not enough memory to decode the image");
    }
}

PixelAllocator IntoImage(PlatformImage& result)
{
    return [&result](int width, int height) {
        result.width = width;
        result.height = height;
        result.argb.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
        return result.argb.data();
    };
}

void CheckWritableSize(int width, int height)
{
    if (width <= 0 || height <= 0)
        throw std::invalid_argument("an empty image cannot be written (" + SizeText(width, height) + ")");
    if (!SizeAllowed(width, height))
        throw std::invalid_argument("the image is too large to write (" + SizeText(width, height) + ")");
}

void CheckWritable(PlatformPixels image)
{
    CheckWritableSize(image.width, image.height);
    if (!image.argb || image.count != static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height))
        throw std::invalid_argument("the pixel data does not match the image size");
}

} // namespace

std::string PlatformFormatForFile(const std::filesystem::path& file)
{
    const std::string ext = LowerExtension(file);
    if (ext == ".png")
        return "png";
    if (ext == ".jpg" || ext == ".jpeg")
        return "jpeg";
    if (ext == ".bmp")
        return "bmp";
    return {};
}

PlatformImage DecodePlatformImage(std::string_view bytes, std::string_view format, const std::string& fileName)
{
    PlatformImage result;
    Decode(bytes, nullptr, format, fileName, IntoImage(result));
    return result;
}

void ReadPlatformImageInto(const std::filesystem::path& file, const PixelAllocator& allocate, std::string_view format)
{
    const std::string chosen = format.empty() ? PlatformFormatForFile(file) : std::string(format);
    if (!KnownFormat(chosen))
        throw FileError(file.string(), "not a BMP, JPEG or PNG file name");
    std::string bytes = ReadFileOrThrow(file, PlatformMaxFileBytes);
    Decode(bytes, &bytes, chosen, file.string(), allocate);
}

PlatformImage ReadPlatformImage(const std::filesystem::path& file, std::string_view format)
{
    PlatformImage result;
    ReadPlatformImageInto(file, IntoImage(result), format);
    return result;
}

std::string EncodePlatformImage(PlatformPixels image, std::string_view format)
{
    if (!KnownFormat(format))
        throw std::invalid_argument("unknown image format \"" + std::string(format) + "\"");
    CheckWritable(image);
    if (format == "png")
        return EncodePng(image);
    std::string bytes, reason;
    if (!LoadedQtGui().Encode(image, format, JpegQuality, -1, &bytes, reason))
        throw std::runtime_error(reason);
    return bytes;
}

std::filesystem::path WritePlatformImage(const std::filesystem::path& file, PlatformPixels image,
                                         std::string_view format, SaveRule rule)
{
    const std::string chosen = format.empty() ? PlatformFormatForFile(file) : std::string(format);
    try {
        if (!KnownFormat(chosen))
            throw std::invalid_argument("unknown image format \"" + chosen + "\"");
        CheckWritable(image);
    } catch (const std::exception& e) {
        throw FileError(file.string(), e.what());
    }
    if (chosen == "png") {
        const std::uint32_t* pixels = image.argb;
        const auto width = static_cast<std::size_t>(image.width);
        return WritePngRows(file, image.width, image.height, [pixels, width](int first, int, std::uint32_t*) {
            return pixels + static_cast<std::size_t>(first) * width;
        }, rule);
    }
    const QtGui& qt = QtGuiFor(file.string());
    PendingFile pending(file);
    std::string reason;
    // Encoded straight into the temporary file, without a copy of the pixels.
    if (!qt.Encode(image, chosen, JpegQuality, pending.Descriptor(), nullptr, reason))
        throw FileError(file.string(), reason);
    return pending.Commit(rule);
}

std::filesystem::path WritePngRows(const std::filesystem::path& file, int width, int height, const PngRows& rows,
                                   SaveRule rule)
{
    try {
        CheckWritableSize(width, height);
    } catch (const std::exception& e) {
        throw FileError(file.string(), e.what());
    }
    PendingFile pending(file);
    std::string bytes;
    try {
        bytes = EncodePng(width, height, rows);
    } catch (const std::bad_alloc&) {
        throw FileError(file.string(), "not enough memory to encode the image");
    } catch (const std::runtime_error& e) {
        throw FileError(file.string(), e.what());
    }
    pending.Write(bytes);
    return pending.Commit(rule);
}

} // namespace velura
