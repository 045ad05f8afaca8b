// Qt's image readers and writers, with the allocation limit and the codecs' own messages
// routed into the reasons they give.
#include "qtgui/qt_parts.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QtGlobal>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <system_error>

namespace velura::qtgui {

namespace {

// Qt's allocation limit is one setting for the whole process; it is raised once, to exactly
// the pixel limit of the program (4 bytes a pixel), so the two refuse the same images.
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

// The program's own word layout: the codec can decode straight into the result.
bool IsProgramLayout(QImage::Format format) { return format == QImage::Format_ARGB32 || format == QImage::Format_RGB32; }

int BitsPerPixel(QImage::Format format)
{
    const int depth = format == QImage::Format_Invalid ? 32 : QImage::toPixelFormat(format).bitsPerPixel();
    return depth > 0 ? depth : 32;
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

QByteArray QtFormat(std::string_view format) { return QByteArray(format.data(), static_cast<qsizetype>(format.size())); }

class TDecoder final : public QtImageDecoder {
public:
    TDecoder(std::string_view bytes, std::string_view format)
        : data_(QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()))), buffer_(&data_)
    {
        SetQtAllocationLimit();
        buffer_.open(QIODevice::ReadOnly);
        reader_.setDevice(&buffer_);
        reader_.setFormat(QtFormat(format));
        // Only the codec the extension names: no guessing from the content, so no other
        // plugin ever parses a file it was not meant for.
        reader_.setAutoDetectImageFormat(false);
        reader_.setAutoTransform(true);
    }

    QtImageFacts Facts() override
    {
        QtImageFacts facts;
        declared_ = reader_.size();
        facts.sizeKnown = declared_.isValid();
        facts.width = declared_.width();
        facts.height = declared_.height();
        if (facts.sizeKnown) {
            codecFormat_ = reader_.imageFormat();
            facts.programLayout = IsProgramLayout(codecFormat_);
            facts.bitsPerPixel = BitsPerPixel(codecFormat_);
            facts.transformed = reader_.transformation() != QImageIOHandler::TransformationNone;
        }
        straight_ = facts.sizeKnown && facts.programLayout;
        return facts;
    }

    QtDecoded Read(const PixelAllocator& allocate) override
    {
        QtDecoded decoded;
        QImage image;
        std::uint32_t* words = nullptr;
        if (straight_) {
            words = allocate(declared_.width(), declared_.height());
            // The codec fills an image of its own size and format in place: these words.
            image = QImage(reinterpret_cast<uchar*>(words), declared_.width(), declared_.height(),
                           static_cast<qsizetype>(declared_.width()) * 4, codecFormat_);
        }
        if (!reader_.read(&image) || image.isNull()) {
            decoded.reason = CodecReason(reader_.errorString(), messages_.Text(), "the image cannot be decoded");
            return decoded;
        }
        decoded.width = image.width();
        decoded.height = image.height();
        if (!PlatformSizeAllowed(image.width(), image.height())) {
            decoded.result = QtDecoded::Result::TooLarge;
            return decoded;
        }
        decoded.result = QtDecoded::Result::Done;
        if (words && image.constBits() == reinterpret_cast<const uchar*>(words) && image.size() == declared_
            && image.format() == codecFormat_)
            return decoded; // RGB32 carries 0xFF in the alpha bits, as ARGB32 wants
        // The codec made an image of its own (another format, or turned upright).
        words = allocate(image.width(), image.height());
        if (image.format() == QImage::Format_RGB32)
            image.reinterpretAsFormat(QImage::Format_ARGB32);
        ConvertInto(image, words);
        return decoded;
    }

private:
    CodecMessages messages_; // first: it hears everything the reader logs
    QByteArray data_;
    QBuffer buffer_;
    QImageReader reader_;
    QSize declared_;
    QImage::Format codecFormat_ = QImage::Format_Invalid;
    bool straight_ = false;
};

// The pixels as a read-only QImage over the same words: the codec reads them in place.
QImage Borrow(PlatformPixels image)
{
    return QImage(reinterpret_cast<const uchar*>(image.argb), image.width, image.height,
                  static_cast<qsizetype>(image.width) * 4, QImage::Format_ARGB32);
}

void Write(PlatformPixels image, const QByteArray& qtFormat, int quality, QIODevice& device, std::string& logged,
           bool& ok, QString& error)
{
    CodecMessages messages;
    QImageWriter writer(&device, qtFormat);
    if (qtFormat == "jpeg")
        writer.setQuality(quality);
    ok = writer.write(Borrow(image));
    error = writer.errorString();
    logged = messages.Text();
}

} // namespace

std::unique_ptr<QtImageDecoder> OpenDecoder(std::string_view bytes, std::string_view format)
{
    return std::make_unique<TDecoder>(bytes, format);
}

bool Encode(PlatformPixels image, std::string_view format, int quality, int descriptor, std::string* bytes,
            std::string& reason)
{
    const QByteArray qtFormat = QtFormat(format);
    bool ok = false;
    QString error;
    std::string logged;
    if (descriptor < 0) {
        QByteArray out;
        QBuffer buffer(&out);
        buffer.open(QIODevice::WriteOnly);
        Write(image, qtFormat, quality, buffer, logged, ok, error);
        if (!ok) {
            reason = CodecReason(error, logged, "the image cannot be encoded");
            return false;
        }
        if (bytes)
            bytes->assign(out.constData(), static_cast<std::size_t>(out.size()));
        return true;
    }
    QFile out;
    if (!out.open(descriptor, QIODevice::WriteOnly, QFileDevice::DontCloseHandle)) {
        reason = "cannot write the temporary file";
        return false;
    }
    errno = 0;
    Write(image, qtFormat, quality, out, logged, ok, error);
    const int code = errno;
    if (ok && (!out.flush() || out.error() != QFileDevice::NoError))
        ok = false;
    if (!ok) {
        // A device error (a full disk) says more than the codec's "device not writable".
        reason = out.error() != QFileDevice::NoError && code != 0 ? std::generic_category().message(code)
                                                                  : CodecReason(error, logged, "the image cannot be encoded");
        return false;
    }
    out.close();
    return true;
}

} // namespace velura::qtgui
