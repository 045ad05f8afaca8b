// velura-cli texture.
#include "cli/texture_command.h"

#include "app/workspace.h"
#include "cli/arguments.h"
#include "cli/command_workspace.h"
#include "cli/layer_options.h"
#include "cli/setting_overrides.h"
#include "platform/file_error.h"

#include <QCommandLineParser>

#include <filesystem>
#include <optional>
#include <vector>

namespace velura::cli {

namespace {

} // namespace

void AddTextureOptions(QCommandLineParser& parser)
{
    parser.addOption(QCommandLineOption(QStringList{"layer"},
                                        "Load IMAGE into layer K (0 to 5 the sides, 6 the shadow) of every object's "
                                        "texture; may be given several times.",
                                        "K=IMAGE"));
    AddTextureSizeOption(parser);
    parser.addOption(
        QCommandLineOption(QStringList{"grid"}, "Draw the grid layer into PSD files for this run: on or off.", "on|off"));
    AddLayersFromOption(parser);
    AddLayersOutOption(parser);
    AddSetOption(parser);
    AddTextureOutputOption(parser);
    AddModelArgument(parser);
}

int RunTexture(CommandIo& io)
{
    std::filesystem::path output;
    // All the options are read before the model is opened, and each reader prints its own refusal,
    // so a failure here only passes on the status.
    if (!ReadOutput(io, TextureExtensions, output))
        return BadArguments;

    std::vector<LayerImage> layers;
    if (!ReadLayerImages(io, layers))
        return BadArguments;

    int size = 0;
    if (!ReadTextureSize(io, size))
        return BadArguments;
    // Three states: -1 not given, 0 off, 1 on. Only the last two change the setting, so a run
    // without --grid keeps what the settings file or --set says.
    int grid = -1;
    if (io.parser.isSet("grid")) {
        const QString g = io.parser.value("grid");
        // The comparison is exact, so "On" and "1" are refused.
        if (g != "on" && g != "off")
            return Refuse(io, "--grid takes on or off: " + g);
        grid = (g == "on");
    }

    std::vector<LayersFrom> layersFrom;
    std::optional<std::filesystem::path> layersOut;
    if (!ReadLayersFrom(io, layersFrom) || !ReadLayersOut(io, layersOut))
        return BadArguments;

    std::vector<SettingOverride> overrides;
    if (!ReadSettingOverrides(io, overrides))
        return BadArguments;

    // The workspace keeps the address of this sink, so it is declared first and destroyed last.
    CommandMessages sink(io);
    Workspace ws;
    ws.AttachMessageSink(&sink);
    if (const int status = OpenModel(ws, io, overrides); status != Ok)
        return status;
    // The width has to be final before CreateTextures below; a change after that call would come
    // too late for the textures it made. Zero means the option was not given.
    if (size)
        ws.Settings.TxWidth = size;
    if (grid >= 0)
        ws.Settings.MeshTexure = grid;
    io.task = "making the textures";
    ws.CreateTextures(ws.CS.Count);

    // The layers of a paint program's file first; single layers given go over them.
    if (const int status = LoadLayersFrom(io, ws, layersFrom); status != Ok)
        return status;
    if (const int status = LoadLayerImages(io, ws, layers); status != Ok)
        return status;

    // Reached only when every image has loaded, so a failed layer leaves no texture saved without
    // it.
    return SaveTexturesAndLayers(io, ws, output, layersOut, sink);
}

} // namespace velura::cli
