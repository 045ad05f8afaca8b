// velura-cli bake.
#include "cli/bake_command.h"

#include <tbb/task_group.h> // before Qt, whose emit macro it would meet

#include "app/workspace.h"
#include "bake/projection_bake.h"
#include "bake/stage_control.h"
#include "cli/arguments.h"
#include "cli/command_workspace.h"
#include "cli/layer_options.h"
#include "cli/setting_overrides.h"
#include "cli/terminal_bake_runner.h"
#include "platform/file_error.h"

#include <QCommandLineParser>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <optional>
#include <thread>
#include <vector>

namespace velura::cli {

namespace {

struct SideBake {
    int side = 0;
    std::filesystem::path source;
    bool hasSource = false;
    std::optional<TSoRect> rect;
};

// The bounds the side view keeps a placement in.
std::optional<TSoRect> ParseRect(const QString& text)
{
    const QStringList parts = text.split(',');
    if (parts.size() != 4)
        return std::nullopt;
    std::array<double, 4> v{};
    for (std::size_t i = 0; i < v.size(); ++i) {
        bool ok = false;
        v[i] = parts[static_cast<qsizetype>(i)].trimmed().toDouble(&ok); // "." whatever the locale
        if (!ok || !std::isfinite(v[i]))
            return std::nullopt;
    }
    const TSoRect r{v[0], v[1], v[2], v[3]};
    if (std::abs(r.XOffset) > 5 || std::abs(r.YOffset) > 5 || r.XSize < 0 || r.XSize > 10 || r.YSize < 0 || r.YSize > 10)
        return std::nullopt;
    return r;
}

// The sides in the order given, each --source and --rect belonging to the --side before it.
std::optional<std::vector<SideBake>> ParseSides(const QCommandLineParser& parser, QString& problem)
{
    const QStringList sides = parser.values("side");
    const QStringList sources = parser.values("source");
    const QStringList rects = parser.values("rect");
    qsizetype nSide = 0, nSource = 0, nRect = 0;
    std::vector<SideBake> bakes;
    for (const QString& name : parser.optionNames()) {
        if (name == "side") {
            const QString& value = sides[nSide++];
            bool ok = false;
            const int side = value.toInt(&ok);
            if (!ok || side < 0 || side >= SideCount) {
                problem = "--side takes 0 to 5: " + value;
                return std::nullopt;
            }
            bakes.push_back({side, {}, false, std::nullopt});
        } else if (name == "source") {
            const QString& value = sources[nSource++];
            if (bakes.empty() || bakes.back().hasSource) {
                problem = "each --source follows its --side: " + value;
                return std::nullopt;
            }
            bakes.back().source = ArgumentPath(value);
            bakes.back().hasSource = true;
        } else if (name == "rect") {
            const QString& value = rects[nRect++];
            if (bakes.empty() || bakes.back().rect) {
                problem = "each --rect follows its --side: " + value;
                return std::nullopt;
            }
            bakes.back().rect = ParseRect(value);
            if (!bakes.back().rect) {
                problem = "--rect takes X,Y,W,H with X and Y from -5 to 5, W and H from 0 to 10: " + value;
                return std::nullopt;
            }
        }
    }
    if (bakes.empty()) {
        problem = "give at least one --side K --source IMAGE";
        return std::nullopt;
    }
    for (const SideBake& b : bakes)
        if (!b.hasSource) {
            problem = QStringLiteral("--side %1 has no --source").arg(b.side);
            return std::nullopt;
        }
    return bakes;
}


// The most bytes of PNG files made during the bake that are held for the save.
constexpr std::size_t EarlyEncodedBytes = std::size_t{256} << 20;

} // namespace

void AddBakeOptions(QCommandLineParser& parser)
{
    parser.addOption(QCommandLineOption(QStringList{"side"},
                                        "Side to bake from: 0 front, 1 right, 2 bottom, 3 back, 4 left, 5 top; "
                                        "may be given several times, each followed by its --source.",
                                        "K"));
    parser.addOption(QCommandLineOption(QStringList{"source"}, "Source image of the --side before it.", "IMAGE"));
    parser.addOption(QCommandLineOption(QStringList{"rect"},
                                        "Placement of the source of the --side before it, in side-view units in "
                                        "which the model spans -1 to 1 (default: the model kind's placement).",
                                        "X,Y,W,H"));
    parser.addOption(QCommandLineOption(QStringList{"xray"},
                                        "Bake straight through the model (\"X-ray\"); without it only where the "
                                        "side sees the surface (\"Sunrays\")."));
    AddTextureSizeOption(parser);
    AddDepthOption(parser);
    parser.addOption(QCommandLineOption(QStringList{"quiet"}, "No progress bar on the terminal."));
    AddSetOption(parser);
    AddLayersOutOption(parser);
    AddTextureOutputOption(parser);
    AddModelArgument(parser);
}

int RunBake(CommandIo& io)
{
    std::filesystem::path output;
    if (!ReadOutput(io, TextureExtensions, output))
        return BadArguments;
    QString problem;
    const std::optional<std::vector<SideBake>> bakes = ParseSides(io.parser, problem);
    if (!bakes)
        return Refuse(io, problem);
    int size = 0, depth = 0;
    if (!ReadTextureSize(io, size) || !ReadDepthWidth(io, depth))
        return BadArguments;

    std::optional<std::filesystem::path> layersOut;
    if (!ReadLayersOut(io, layersOut))
        return BadArguments;
    std::vector<SettingOverride> overrides;
    if (!ReadSettingOverrides(io, overrides))
        return BadArguments;

    // The sources are read while the model is, each on a task of its own, without the
    // previews that no side view shows here; a source that fails is reported when its
    // side's turn comes, as if read then.
    std::vector<TSourceRead> reads(bakes->size());
    tbb::task_group readers;
    struct WaitForReaders {
        tbb::task_group& group;
        ~WaitForReaders() { group.wait(); }
    } waitForReaders{readers};
    const auto startReads = [&] {
        for (std::size_t i = 0; i < reads.size(); ++i)
            readers.run([&reads, &bakes, i] { reads[i] = ReadSourceImage((*bakes)[i].source, false); });
    };

    CommandMessages messages(io);
    Workspace ws;
    ws.AttachMessageSink(&messages);
    // A bake from the sides reads face normals only; it never shades by corner normals.
    ws.ModelNormals = TModelNormals::FacesOnly;
    if (const int status = OpenModel(ws, io, overrides, startReads); status != Ok)
        return status;
    if (size)
        ws.Settings.TxWidth = size;
    if (depth)
        ws.Settings.DepthMapWidth = depth;
    // A batch run bakes the same whatever the window last used.
    ws.Settings.BakeType = io.parser.isSet("xray") ? 1 : 0;
    io.task = "making the textures";
    ws.CreateTextures(ws.CS.Count);

    TerminalBakeRunner runner(io.err, !io.parser.isSet("quiet") && ::isatty(STDERR_FILENO) == 1);
    ws.AttachBakeRunner(&runner);
    // The first side's masks need the model alone: they are made while its source is still
    // being read. One that could not be made is left to the bake, which reports why.
    ws.SelectSide(bakes->front().side);
    std::optional<TTexelMasks> firstMasks;
    try {
        TStageControl control({}, nullptr);
        firstMasks = ProjectionMasks(ws.CS, ws.ProjectionBakeSettingsNow(), control);
    } catch (...) {
        firstMasks.reset();
    }
    readers.wait();
    // Once the last side has painted an object, its texture is done: its PNG file is made
    // while the next objects are painted, and only written at the end, with the others.
    // Files beyond a bound on what is held are left to the save, which makes them then.
    std::vector<std::string> encoded;
    std::atomic<std::size_t> encodedBytes{0};
    TObjectBaked encodeDone;
    if (LowerExtension(output) == ".png") {
        encoded.resize(ws.Textures.size());
        encodeDone = [&encoded, &encodedBytes, &textures = ws.Textures, options = ws.TextureOptions()](std::size_t k) {
            try {
                std::string bytes = EncodeMergedTexturePng(textures[k], options);
                if (encodedBytes.fetch_add(bytes.size()) + bytes.size() <= EarlyEncodedBytes)
                    encoded[k] = std::move(bytes);
            } catch (...) {
                encoded[k].clear(); // the save makes it again, and reports what fails
            }
        };
    }
    for (std::size_t i = 0; i < bakes->size(); ++i) {
        const SideBake& b = (*bakes)[i];
        ws.SelectSide(b.side);
        io.task = "reading " + b.source.string();
        if (!ws.TakeSourceImage(b.source, std::move(reads[i])))
            return Failed; // the message named the file and the reason
        if (b.rect)
            ws.SoRect[static_cast<std::size_t>(b.side)] = *b.rect;
        runner.label = QStringLiteral("side %1").arg(b.side);
        io.task = "baking from side " + std::to_string(b.side);
        // A bake that failed has been reported; nothing is written for it.
        if (!ws.Bake(i == 0 && firstMasks ? &*firstMasks : nullptr, i + 1 == bakes->size() ? encodeDone : TObjectBaked{}))
            return Failed;
        firstMasks.reset();
    }

    return SaveTexturesAndLayers(io, ws, output, layersOut, messages, encoded.empty() ? nullptr : &encoded);
}

} // namespace velura::cli
