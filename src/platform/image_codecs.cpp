// BMP, JPEG and PNG files on Qt's image readers and writers; PNG files are written by the
// parallel writer of png_writer.h, and the common ones read by the fast path of png_reader.h.
#include "platform/image_codecs.h"

#include "platform/file_error.h"
#include "platform/files.h"
#include "platform/image_structure.h"
#include "platform/memory.h"
#include "platform/png_reader.h"
#include "platform/png_writer.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QtGlobal>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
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

// ---- the codecs' own warnings ---------------------------------------------------------------
//
// Qt's image plugins and the libraries below them speak through Qt's message log
// ("qt.gui.imageio.jpeg: Not a JPEG file ..."), which would print extra lines on standard
// error beside the one reason the program reports. While a codec runs on a thread, what it
// logs there is kept and becomes part of that reason; every other message passes on.

constexpr std::size_t MaxCapturedBytes = 500;
thread_local std::string* capturedMessages = nullptr;
QtMessageHandler passOnHandler = nullptr;

void RouteMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (capturedMessages && type != QtFatalMsg) {
        std::string& into = *capturedMessages;
        if (into.size() < MaxCapturedBytes) {
            if (!into.empty())
                into += "; ";
            into += message.trimmed().toStdString();
            if (into.size() > MaxCapturedBytes)
                into.resize(MaxCapturedBytes);
        }
        return;
    }
    if (passOnHandler) {
        passOnHandler(type, context, message);
        return;
    }
    const QByteArray line = qFormatLogMessage(type, context, message).toLocal8Bit();
    std::fprintf(stderr, "%s\n", line.constData());
}

class CodecMessages {
public:
    CodecMessages() : outer_(capturedMessages)
    {
        static std::once_flag once;
        std::call_once(once, [] { passOnHandler = qInstallMessageHandler(RouteMessage); });
        capturedMessages = &text_;
    }
    ~CodecMessages() { capturedMessages = outer_; }
    CodecMessages(const CodecMessages&) = delete;
    CodecMessages& operator=(const CodecMessages&) = delete;
    const std::string& Text() const noexcept { return text_; }

private:
    std::string text_;
    std::string* outer_;
};

// The codec's error, with what it logged on the way.
std::string CodecReason(const QString& error, const std::string& logged, const char* fallback)
{
    std::string reason = error.toStdString();
    if (reason.empty() || reason == "Unknown error")
        reason = fallback;
    if (!logged.empty())
        reason += " (" + logged + ")";
    return reason;
}

// ---- sizes ----------------------------------------------------------------------------------

bool SizeAllowed(std::int64_t width, std::int64_t height)
{
    return width > 0 && height > 0 && width <= PlatformMaxImageSide && height <= PlatformMaxImageSide
           && width * height <= PlatformMaxImagePixels;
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

// The program's own word layout: the codec can decode straight into the result.
bool IsProgramLayout(QImage::Format format) { return format == QImage::Format_ARGB32 || format == QImage::Format_RGB32; }

std::uint64_t BytesOfQtImage(QImage::Format format, std::uint64_t pixels)
{
    const int depth = format == QImage::Format_Invalid ? 32 : QImage::toPixelFormat(format).bitsPerPixel();
    return pixels * static_cast<std::uint64_t>(depth > 0 ? depth : 32) / 8;
}

// What the file's structure says before the codec reads it: refusals, and the codec's
// working memory beyond the image.
struct Structure {
    std::uint64_t workingBytes = 0;
    bool stripText = false;
    PngLayout png;
};

Structure CheckStructure(std::string_view bytes, std::string_view format, const std::string& fileName)
{
    Structure s;
    std::string why;
    if (format == "png") {
        why = CheckPngChunks(bytes, s.png);
        s.stripText = s.png.hasText;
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

// Copies a decoded image of any format into the words, converting a strip of rows at a
// time so that no second whole image is made.
void ConvertInto(const QImage& image, std::uint32_t* words)
{
    const int w = image.width(), h = image.height();
    const std::size_t rowWords = static_cast<std::size_t>(w);
    const bool same = image.format() == QImage::Format_ARGB32;
    constexpr int StripRows = 64;
    for (int y0 = 0; y0 < h; y0 += StripRows) {
        const int rows = std::min(StripRows, h - y0);
        QImage strip;
        if (!same) {
            strip = image.copy(0, y0, w, rows).convertToFormat(QImage::Format_ARGB32);
            if (strip.isNull())
                throw std::bad_alloc();
        }
        for (int y = 0; y < rows; ++y)
            std::memcpy(words + rowWords * static_cast<std::size_t>(y0 + y),
                        same ? image.constScanLine(y0 + y) : strip.constScanLine(y), rowWords * sizeof(std::uint32_t));
    }
}

QSize Decode(std::string_view bytes, std::string* ownBytes, std::string_view format, const std::string& fileName,
             const PixelAllocator& allocate)
{
    const QByteArray qtFormat = QtFormat(format);
    if (qtFormat.isEmpty())
        throw FileError(fileName, "not a BMP, JPEG or PNG file name");
    if (bytes.empty())
        throw FileError(fileName, "the file is empty");
    SetQtAllocationLimit();

    const Structure structure = CheckStructure(bytes, format, fileName);
    std::string stripped;
    if (structure.stripText) {
        // Text chunks are never read, and their compressed forms can unpack to far more
        // than the file holds: the codec gets the file without them.
        std::string& text = ownBytes ? *ownBytes : (stripped = std::string(bytes));
        text.resize(RemovePngTextChunks(text.data(), text.size()));
        bytes = text;
    }

    QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    CodecMessages messages;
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

    try {
        const QImage::Format codecFormat = reader.imageFormat();
        const bool straight = declared.isValid() && IsProgramLayout(codecFormat);
        std::uint64_t need = 0;
        if (declared.isValid()) {
            // One copy of the pixels, the codec's own image when it is of another format,
            // its working memory, and a turned copy for an image stored on its side.
            const std::uint64_t pixels =
                static_cast<std::uint64_t>(declared.width()) * static_cast<std::uint64_t>(declared.height());
            need = pixels * 4 + structure.workingBytes;
            if (!straight)
                need += BytesOfQtImage(codecFormat, pixels);
            if (reader.transformation() != QImageIOHandler::TransformationNone)
                need += pixels * 4;
            if (!FitsMemoryBudget(need))
                throw FileError(fileName, "decoding the image (" + SizeText(declared.width(), declared.height())
                                              + ") needs " + DescribeBytes(need) + ", more than the "
                                              + DescribeBytes(MemoryBudgetBytes()) + " of memory at hand");
        }
        if (straight && format == "png" && reader.transformation() == QImageIOHandler::TransformationNone
            && DecodePngDirect(bytes, structure.png, need, allocate))
            return declared;
        QImage image;
        std::uint32_t* words = nullptr;
        if (straight) {
            words = allocate(declared.width(), declared.height());
            // The codec fills an image of its own size and format in place: these words.
            image = QImage(reinterpret_cast<uchar*>(words), declared.width(), declared.height(),
                           static_cast<qsizetype>(declared.width()) * 4, codecFormat);
        }
        if (!reader.read(&image) || image.isNull())
            throw FileError(fileName, CodecReason(reader.errorString(), messages.Text(), "the image cannot be decoded"));
        if (!SizeAllowed(image.width(), image.height()))
            throw FileError(fileName, "the image is too large (" + SizeText(image.width(), image.height()) + ")");
        if (words && image.constBits() == reinterpret_cast<const uchar*>(words) && image.size() == declared
            && image.format() == codecFormat)
            return declared; // RGB32 carries 0xFF in the alpha bits, as ARGB32 wants
        // The codec made an image of its own (another format, or turned upright).
        const QSize size = image.size();
        words = allocate(size.width(), size.height());
        if (image.format() == QImage::Format_RGB32)
            image.reinterpretAsFormat(QImage::Format_ARGB32);
        ConvertInto(image, words);
        return size;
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

// The pixels as a read-only QImage over the same words: the codec reads them in place.
QImage Borrow(PlatformPixels image)
{
    return QImage(reinterpret_cast<const uchar*>(image.argb), image.width, image.height,
                  static_cast<qsizetype>(image.width) * 4, QImage::Format_ARGB32);
}

void Encode(PlatformPixels image, const QByteArray& qtFormat, QIODevice& device, std::string& logged, bool& ok,
            QString& error)
{
    CodecMessages messages;
    QImageWriter writer(&device, qtFormat);
    if (qtFormat == "jpeg")
        writer.setQuality(JpegQuality);
    ok = writer.write(Borrow(image));
    error = writer.errorString();
    logged = messages.Text();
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
    if (QtFormat(chosen).isEmpty())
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
    const QByteArray qtFormat = QtFormat(format);
    if (qtFormat.isEmpty())
        throw std::invalid_argument("unknown image format \"" + std::string(format) + "\"");
    CheckWritable(image);
    if (format == "png")
        return EncodePng(image);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    bool ok = false;
    QString error;
    std::string logged;
    Encode(image, qtFormat, buffer, logged, ok, error);
    if (!ok)
        throw std::runtime_error(CodecReason(error, logged, "the image cannot be encoded"));
    return std::string(out.constData(), static_cast<std::size_t>(out.size()));
}

std::filesystem::path WritePlatformImage(const std::filesystem::path& file, PlatformPixels image,
                                         std::string_view format, SaveRule rule)
{
    const std::string chosen = format.empty() ? PlatformFormatForFile(file) : std::string(format);
    const QByteArray qtFormat = QtFormat(chosen);
    try {
        if (qtFormat.isEmpty())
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
    PendingFile pending(file);
    QFile out;
    if (!out.open(pending.Descriptor(), QIODevice::WriteOnly, QFileDevice::DontCloseHandle))
        throw FileError(file.string(), "cannot write the temporary file");
    bool ok = false;
    QString error;
    std::string logged;
    errno = 0;
    Encode(image, qtFormat, out, logged, ok, error);
    const int code = errno;
    if (ok && (!out.flush() || out.error() != QFileDevice::NoError))
        ok = false;
    if (!ok) {
        // A device error (a full disk) says more than the codec's "device not writable".
        const std::string reason = out.error() != QFileDevice::NoError && code != 0
                                       ? std::generic_category().message(code)
                                       : CodecReason(error, logged, "the image cannot be encoded");
        throw FileError(file.string(), reason);
    }
    out.close();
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
