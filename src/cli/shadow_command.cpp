// velura-cli shadow.
#include "cli/shadow_command.h"

#include "app/workspace.h"
#include "cli/arguments.h"
#include "cli/command_workspace.h"
#include "cli/layer_options.h"
#include "cli/setting_overrides.h"
#include "cli/terminal_bake_runner.h"
#include "platform/file_error.h"

#include <QCommandLineParser>

#include <unistd.h>

#include <array>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <optional>
#include <vector>

namespace velura::cli {

namespace {

// The position of a name is the number stored in the setting, so the order matters: "phong" gives
// ShadingType 2. Both lists hold four names because ReadItem takes exactly that many.
constexpr std::array<const char*, 4> ShadingNames{"flat", "gouraud", "phong", "sumi"};
constexpr std::array<const char*, 4> LightingNames{"lambert", "phong-blinn", "oren-nayar", "cook-torrance"};

// X,Y,Z: three finite numbers, not all 0 (a zero vector has no direction).
std::optional<TDbl3D> ParseVector(const QString& text)
{
    // split keeps empty parts, so "1,,2" passes the count of three and fails below as a number,
    // while "1,2" fails here.
    const QStringList parts = text.split(',');
    if (parts.size() != 3)
        return std::nullopt;
    std::array<double, 3> v{};
    for (std::size_t i = 0; i < v.size(); ++i) {
        bool ok = false;
        v[i] = parts[static_cast<qsizetype>(i)].trimmed().toDouble(&ok); // "." whatever the locale
        if (!ok || !std::isfinite(v[i]))
            return std::nullopt;
    }
    if (v[0] == 0 && v[1] == 0 && v[2] == 0)
        return std::nullopt;
    return TDbl3D{v[0], v[1], v[2]};
}

// An option that is not given leaves the caller's default in place and counts as success. False
// means the refusal has already been printed, so the caller only returns BadArguments.
bool ReadVector(CommandIo& io, const char* name, TDbl3D& vector)
{
    if (!io.parser.isSet(name))
        return true;
    const std::optional<TDbl3D> v = ParseVector(io.parser.value(name));
    if (v) {
        vector = *v;
        return true;
    }
    Refuse(io, QStringLiteral("--%1 takes X,Y,Z, three numbers not all 0: ").arg(name) + io.parser.value(name));
    return false;
}

// The index of the named item (any case), -1 when not given.
bool ReadItem(CommandIo& io, const char* name, const std::array<const char*, 4>& items, int& index)
{
    // -1 keeps "not given" apart from index 0, which is a real choice such as "flat"; RunShadow
    // changes the setting only from 0 up.
    index = -1;
    if (!io.parser.isSet(name))
        return true;
    const QString given = io.parser.value(name);
    for (std::size_t i = 0; i < items.size(); ++i)
        if (given.compare(QLatin1String(items[i]), Qt::CaseInsensitive) == 0) {
            index = static_cast<int>(i);
            return true;
        }
    Refuse(io, QStringLiteral("--%1 takes %2|%3|%4|%5: ").arg(name, items[0], items[1], items[2], items[3]) + given);
    return false;
}

} // namespace

// RunShadow looks these options up by the same strings. A name changed on one side only would read
// as not given, since QCommandLineParser answers false for an option it does not know.
void AddShadowOptions(QCommandLineParser& parser)
{
    parser.addOption(QCommandLineOption(QStringList{"light"},
                                        "Vector from the light toward the model, in model coordinates "
                                        "(default 0,5,0: the preview's start position).",
                                        "X,Y,Z"));
    parser.addOption(QCommandLineOption(QStringList{"eye"},
                                        "Vector from the camera toward the model, in model coordinates "
                                        "(default 0,5,0).",
                                        "X,Y,Z"));
    parser.addOption(QCommandLineOption(QStringList{"shading"}, "Shading type for this run.",
                                        "flat|gouraud|phong|sumi"));
    parser.addOption(QCommandLineOption(QStringList{"lighting"}, "Lighting model for this run.",
                                        "lambert|phong-blinn|oren-nayar|cook-torrance"));
    AddSetOption(parser);
    parser.addOption(QCommandLineOption(QStringList{"seed"},
                                        "Seed of the ambient-occlusion samples: the same seed gives the same bytes "
                                        "on any number of threads (default: from the clock).",
                                        "N"));
    parser.addOption(QCommandLineOption(QStringList{"layer"},
                                        "Load IMAGE into layer K (0 to 6) of every object's texture before the "
                                        "bake; may be given several times.",
                                        "K=IMAGE"));
    AddTextureSizeOption(parser);
    AddDepthOption(parser);
    parser.addOption(QCommandLineOption(QStringList{"quiet"}, "No progress bar on the terminal."));
    AddLayersOutOption(parser);
    AddTextureOutputOption(parser);
    AddModelArgument(parser);
}

int RunShadow(CommandIo& io)
{
    std::filesystem::path output;
    // Every argument is read before the model is opened, so a mistake on the command line costs no
    // loading.
    if (!ReadOutput(io, TextureExtensions, output))
        return BadArguments;
    TDbl3D light{0, 5, 0};
    TDbl3D eye{0, 5, 0};
    // The || stops at the first refusal, so two bad vectors give one message.
    if (!ReadVector(io, "light", light) || !ReadVector(io, "eye", eye))
        return BadArguments;
    int shading = -1, lighting = -1;
    if (!ReadItem(io, "shading", ShadingNames, shading) || !ReadItem(io, "lighting", LightingNames, lighting))
        return BadArguments;
    // The clock gives each run its own samples unless --seed replaces the value, and zero is a
    // seed like any other.
    std::uint64_t seed = static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
    if (io.parser.isSet("seed")) {
        bool ok = false;
        seed = io.parser.value("seed").toULongLong(&ok);
        if (!ok)
            return Refuse(io, "--seed takes a whole number from 0: " + io.parser.value("seed"));
    }
    std::vector<LayerImage> layers;
    if (!ReadLayerImages(io, layers))
        return BadArguments;
    // Zero stands for "not given" in both, and the tests after OpenModel then leave the setting as
    // it is.
    int size = 0, depth = 0;
    if (!ReadTextureSize(io, size) || !ReadDepthWidth(io, depth))
        return BadArguments;
    std::optional<std::filesystem::path> layersOut;
    if (!ReadLayersOut(io, layersOut))
        return BadArguments;
    std::vector<SettingOverride> overrides;
    if (!ReadSettingOverrides(io, overrides))
        return BadArguments;

    // The sink is declared before the workspace that keeps its address, so it is destroyed after
    // it.
    CommandMessages messages(io);
    Workspace ws;
    ws.AttachMessageSink(&messages);
    if (const int status = OpenModel(ws, io, overrides); status != Ok)
        return status;
    // For this run only: the command line never writes the settings file. The options that
    // name one setting come after --set.
    if (size)
        ws.Settings.TxWidth = size;
    if (depth)
        ws.Settings.DepthMapWidth = depth;
    if (shading >= 0)
        ws.Settings.ShadingType = shading;
    if (lighting >= 0)
        ws.Settings.LightingType = lighting;
    io.task = "making the textures";
    // The textures are made after TxWidth has its final value and before the layer images are
    // loaded into them. The bake comes last, so it works on the textures with those images in
    // place.
    ws.CreateTextures(ws.CS.Count);
    if (const int status = LoadLayerImages(io, ws, layers); status != Ok)
        return status;

    // The bar needs standard error to be a terminal: in a file or a pipe its carriage returns
    // would only pile up. Without a bar the runner bakes on this thread, and no worker thread is
    // started.
    TerminalBakeRunner runner(io.err, !io.parser.isSet("quiet") && ::isatty(STDERR_FILENO) == 1);
    runner.label = QStringLiteral("shadow");
    ws.AttachBakeRunner(&runner);
    io.task = "baking the shadow";
    // A bake that failed has been said; nothing is written for it.
    if (!ws.BakeShadowWith(light, eye, seed))
        return Failed;

    // Reached only after a bake that succeeded; the layers are written as well when --layers-out
    // filled layersOut.
    return SaveTexturesAndLayers(io, ws, output, layersOut, messages);
}

} // namespace velura::cli
