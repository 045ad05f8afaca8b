// velura-cli convert IN OUT [--resize WxH] [--filter N].
#include "cli/convert_command.h"

#include "app/settings.h"
#include "cli/arguments.h"
#include "cli/command_options.h"
#include "imaging/bitmap_ex.h"
#include "imaging/image_limits.h"
#include "imaging/resample.h"
#include "imaging/texture_files.h"
#include "platform/file_error.h"

#include <QCommandLineParser>
#include <QRegularExpression>

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <optional>
#include <string>

namespace velura::cli {

namespace {

constexpr const char* KnownKinds = ".png, .jpg, .jpeg, .bmp, .tga or .psd";

struct ResizeRequest {
    int w = 0, h = 0;
};

// "WxH" with each side -1 (keep the aspect ratio), 0 (keep the side) or a size in pixels.
std::optional<ResizeRequest> ParseResize(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("^(-1|\\d{1,5})[xX](-1|\\d{1,5})$"));
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const ResizeRequest r{m.captured(1).toInt(), m.captured(2).toInt()};
    if (r.w > MaxImageSide || r.h > MaxImageSide || (r.w < 0 && r.h < 0))
        return std::nullopt;
    return r;
}

// The size ResizeTo gives a source of sw x sh for the request, in 64 bits so that it can be
// checked before anything is allocated.
std::pair<std::int64_t, std::int64_t> ResizedSize(std::int64_t sw, std::int64_t sh, ResizeRequest r)
{
    std::int64_t W = r.w == -1 ? r.h * sw / sh : (r.w == 0 ? sw : std::abs(r.w));
    if (W <= 0)
        W = 1;
    std::int64_t H = r.h == -1 ? W * sh / sw : (r.h == 0 ? sh : std::abs(r.h));
    if (H <= 0)
        H = 1;
    return {W, H};
}

// The image decoders report damaged files on standard error themselves (libpng writes there
// directly, past Qt's message log). The command says nothing on success and gives each
// failure its own one line, so while a codec runs, its chatter goes to /dev/null.
class QuietStandardError {
public:
    QuietStandardError()
    {
        std::fflush(stderr);
        saved_ = ::dup(STDERR_FILENO);
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (saved_ >= 0 && null >= 0)
            ::dup2(null, STDERR_FILENO);
        if (null >= 0)
            ::close(null);
    }
    ~QuietStandardError()
    {
        std::fflush(stderr);
        if (saved_ >= 0) {
            ::dup2(saved_, STDERR_FILENO);
            ::close(saved_);
        }
    }
    QuietStandardError(const QuietStandardError&) = delete;
    QuietStandardError& operator=(const QuietStandardError&) = delete;

private:
    int saved_ = -1;
};

// Why a file of a kind this program reads gave no image: its reader refused it.
QString NoImageReason(ImageFileKind kind)
{
    switch (kind) {
    case ImageFileKind::TGA:
        return "not a TGA file this program reads (24- or 32-bit true colour only) or damaged";
    case ImageFileKind::PSD:
        return "not a PSD file this program reads (RGB or grey at 8 bits a channel, or 1-bit bitmap, only) or damaged";
    default:
        return "the file holds no image";
    }
}

int Fail(CommandIo& io, const std::filesystem::path& file, std::string_view reason)
{
    return Fail(io, file.string() + ": " + std::string(reason));
}

} // namespace

void AddConvertOptions(QCommandLineParser& parser)
{
    parser.addOption(QCommandLineOption(
        QStringList{"resize"}, "Resize to W x H pixels; -1 for a side keeps the aspect ratio, 0 keeps the side.",
        "WxH"));
    parser.addOption(QCommandLineOption(
        QStringList{"filter"},
        "Resampling filter for --resize: 1 Triangle, 2 Hermite, 3 Bell, 4 B-spline, 5 Lanczos3 (default), "
        "6 Mitchell, 7 Box, 8 Linear, 9 fast.",
        "N", "5"));
    parser.addPositionalArgument("IN", "Image file to read (" + QString(KnownKinds) + ").", "IN");
    parser.addPositionalArgument("OUT", "Image file to write, its kind chosen by its extension.", "OUT");
}

int RunConvert(CommandIo& io)
{
    const QStringList positional = io.parser.positionalArguments();
    if (positional.size() != 2)
        return Refuse(io, "give one input and one output file (IN OUT)");

    std::optional<ResizeRequest> resize;
    if (io.parser.isSet("resize")) {
        resize = ParseResize(io.parser.value("resize"));
        if (!resize)
            return Refuse(io, "--resize takes WxH, each side -1, 0 or up to " + QString::number(MaxImageSide)
                                  + " pixels, not both -1: " + io.parser.value("resize"));
    }
    bool filterOk = false;
    const int filter = io.parser.value("filter").toInt(&filterOk);
    if (!filterOk || filter < 1 || filter > 9)
        return Refuse(io, "--filter takes a number from 1 to 9: " + io.parser.value("filter"));
    if (io.parser.isSet("filter") && !resize)
        return Refuse(io, "--filter needs --resize");

    const std::filesystem::path inPath = ArgumentPath(positional.at(0));
    std::filesystem::path outPath = ArgumentPath(positional.at(1));
    if (ImageFileKindOf(inPath) == ImageFileKind::Other)
        return Fail(io, inPath, std::string("unknown kind of image file; reads ") + KnownKinds);
    // Checked before reading: a name of unknown kind would otherwise be skipped without a word.
    if (ImageFileKindOf(outPath) == ImageFileKind::Other)
        return Fail(io, outPath, std::string("unknown kind of image file; writes ") + KnownKinds);

    io.task = "reading " + inPath.string();
    TFMXBitmapEx bitmap;
    try {
        bool loaded = false;
        {
            const QuietStandardError quiet;
            loaded = bitmap.LoadFromFileEx(inPath, 0);
        }
        if (!loaded)
            return Fail(io, inPath, ArgumentBytes(NoImageReason(ImageFileKindOf(inPath))));
    } catch (const FileError& e) {
        return Fail(io, inPath, e.reason());
    }

    if (resize) {
        const auto [W, H] = ResizedSize(bitmap.Width(), bitmap.Height(), *resize);
        if (!ImageSizeAllowed(W, H))
            return Fail(io, outPath,
                        "the resized image would be too large (" + std::to_string(W) + " x " + std::to_string(H) + ")");
        io.task = "resizing to " + std::to_string(W) + " x " + std::to_string(H);
        bitmap.ResizeInPlace(resize->w, resize->h, filter);
    }

    // An existing file is kept, the input too: the output takes a numbered name unless the
    // settings allow overwriting, as for every file the program writes.
    Settings settings;
    LoadSettings(settings, SettingsFolder(), SettingsFolderUse::ReadOnly);
    TRenameMessages renames;
    outPath = UniqueFileName(outPath, outPath.extension().string(), settings.FileOverWrite, renames);
    if (!renames.empty())
        io.err << io.prefix << OneLine(renames.Text()) << "\n";

    io.task = "saving " + outPath.string();
    try {
        const QuietStandardError quiet;
        bitmap.SaveToFileEx(outPath);
    } catch (const FileError& e) {
        return Fail(io, outPath, e.reason());
    }
    return Ok;
}

} // namespace velura::cli
