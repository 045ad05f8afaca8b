// BMP, JPEG and PNG files on Qt's image readers and writers.
#include "platform/image_codecs.h"

#include "platform/file_error.h"
#include "platform/files.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

#include <cstring>
#include <mutex>
#include <stdexcept>
#include <system_error>

namespace velura {

namespace {

constexpr int JpegQuality = 90;

// Qt's allocation limit is one setting for the whole process; it is raised once, to exactly
// the pixel limit of this program (4 bytes a pixel), so the two refuse the same images.
void SetQtAllocationLimit()
{
    static std::once_flag once;
    std::call_once(once, [] {
        QImageReader::setAllocationLimit(static_cast<int>(PlatformMaxImagePixels * 4 / (1024 * 1024)));
    });
}

bool SizeAllowed(std::int64_t width, std::int64_t height)
{
    return width > 0 && height > 0 && width <= PlatformMaxImageSide && height <= PlatformMaxImageSide
           && width * height <= PlatformMaxImagePixels;
}

// Why ReadSmallFile gave nothing, in words a user can act on.
std::string WhyUnreadable(const std::filesystem::path& file)
{
    std::error_code ec;
    const auto status = std::filesystem::status(file, ec);
    if (!std::filesystem::exists(status))
        return "no such file";
    if (std::filesystem::is_directory(status))
        return "is a folder, not a file";
    if (!std::filesystem::is_regular_file(status))
        return "is not a regular file";
    const auto size = std::filesystem::file_size(file, ec);
    if (!ec && size > PlatformMaxFileBytes)
        return "file larger than 1 GiB";
    return "cannot be opened for reading";
}

QByteArray QtFormat(std::string_view format)
{
    if (format == "png" || format == "jpeg" || format == "bmp")
        return QByteArray(format.data(), static_cast<qsizetype>(format.size()));
    return {};
}

// The fewest bytes a file of that format needs for w x h pixels, so that a header declaring
// far more pixels than the data can hold is refused before the decoder allocates them.
// PNG: the rows of a 1-bit image (a filter byte and w/8 bytes each) under deflate's largest
// ratio of 1032 to 1. JPEG: at least one bit for each 8 x 8 block of the full-size
// component. BMP has no such bound: its run-length codes may end the image early.
std::int64_t MinimumFileBytes(std::string_view format, std::int64_t w, std::int64_t h)
{
    if (format == "png")
        return h * ((w + 7) / 8 + 1) / 1032;
    if (format == "jpeg")
        return ((w + 7) / 8) * ((h + 7) / 8) / 8;
    return 0;
}

std::string SizeText(std::int64_t w, std::int64_t h) { return std::to_string(w) + " x " + std::to_string(h); }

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
    const QByteArray qtFormat = QtFormat(format);
    if (qtFormat.isEmpty())
        throw FileError(fileName, "not a BMP, JPEG or PNG file name");
    if (bytes.empty())
        throw FileError(fileName, "the file is empty");
    SetQtAllocationLimit();

    QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, qtFormat);
    // Only the codec the extension names: no guessing from the content, so no other plugin
    // ever parses a file it was not meant for.
    reader.setAutoDetectImageFormat(false);
    reader.setAutoTransform(true);

    // Refuse an oversized image from its header, before the decoder allocates anything.
    const QSize declared = reader.size();
    if (declared.isValid() && !SizeAllowed(declared.width(), declared.height())) {
        if (declared.width() <= 0 || declared.height() <= 0)
            throw FileError(fileName, "the image declares no pixels (" + SizeText(declared.width(), declared.height()) + ")");
        throw FileError(fileName, "the image is too large (" + SizeText(declared.width(), declared.height()) + ")");
    }
    if (declared.isValid()
        && static_cast<std::int64_t>(bytes.size()) < MinimumFileBytes(format, declared.width(), declared.height()))
        throw FileError(fileName, "the file is too short for the image it declares ("
                                      + SizeText(declared.width(), declared.height()) + ")");

    QImage image;
    if (!reader.read(&image) || image.isNull()) {
        std::string reason = reader.errorString().toStdString();
        if (reason.empty() || reason == "Unknown error")
            reason = "the image cannot be decoded";
        throw FileError(fileName, reason);
    }
    if (!SizeAllowed(image.width(), image.height()))
        throw FileError(fileName, "the image is too large (" + SizeText(image.width(), image.height()) + ")");
    // Non-premultiplied ARGB32 is exactly the word layout of the program's bitmaps.
    image.convertTo(QImage::Format_ARGB32);
    if (image.isNull() || image.format() != QImage::Format_ARGB32)
        throw FileError(fileName, "not enough memory to convert the image");

    PlatformImage result;
    result.width = image.width();
    result.height = image.height();
    const std::size_t rowWords = static_cast<std::size_t>(result.width);
    result.argb.resize(rowWords * static_cast<std::size_t>(result.height));
    for (int y = 0; y < result.height; ++y)
        std::memcpy(result.argb.data() + rowWords * static_cast<std::size_t>(y), image.constScanLine(y),
                    rowWords * sizeof(std::uint32_t));
    return result;
}

PlatformImage ReadPlatformImage(const std::filesystem::path& file, std::string_view format)
{
    const std::string chosen = format.empty() ? PlatformFormatForFile(file) : std::string(format);
    if (QtFormat(chosen).isEmpty())
        throw FileError(file.string(), "not a BMP, JPEG or PNG file name");
    const std::optional<std::string> bytes = ReadSmallFile(file, PlatformMaxFileBytes);
    if (!bytes)
        throw FileError(file.string(), WhyUnreadable(file));
    return DecodePlatformImage(*bytes, chosen, file.string());
}

std::string EncodePlatformImage(const PlatformImage& image, std::string_view format)
{
    const QByteArray qtFormat = QtFormat(format);
    if (qtFormat.isEmpty())
        throw std::invalid_argument("unknown image format \"" + std::string(format) + "\"");
    if (image.width <= 0 || image.height <= 0)
        throw std::invalid_argument("an empty image cannot be written (" + SizeText(image.width, image.height) + ")");
    if (!SizeAllowed(image.width, image.height))
        throw std::invalid_argument("the image is too large to write (" + SizeText(image.width, image.height) + ")");
    const std::size_t rowWords = static_cast<std::size_t>(image.width);
    if (image.argb.size() != rowWords * static_cast<std::size_t>(image.height))
        throw std::invalid_argument("the pixel data does not match the image size");

    QImage qimage(image.width, image.height, QImage::Format_ARGB32);
    if (qimage.isNull())
        throw std::runtime_error("not enough memory for an image of " + SizeText(image.width, image.height));
    for (int y = 0; y < image.height; ++y)
        std::memcpy(qimage.scanLine(y), image.argb.data() + rowWords * static_cast<std::size_t>(y),
                    rowWords * sizeof(std::uint32_t));

    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, qtFormat);
    if (format == "jpeg")
        writer.setQuality(JpegQuality);
    if (!writer.write(qimage)) {
        std::string reason = writer.errorString().toStdString();
        throw std::runtime_error(reason.empty() ? "the image cannot be encoded" : reason);
    }
    return std::string(out.constData(), static_cast<std::size_t>(out.size()));
}

void WritePlatformImage(const std::filesystem::path& file, const PlatformImage& image, std::string_view format)
{
    const std::string chosen = format.empty() ? PlatformFormatForFile(file) : std::string(format);
    std::string bytes;
    try {
        bytes = EncodePlatformImage(image, chosen);
    } catch (const std::exception& e) {
        throw FileError(file.string(), e.what());
    }
    WriteFileAtomically(file, bytes);
}

} // namespace velura
