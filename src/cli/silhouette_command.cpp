// velura-cli silhouette.
#include "cli/silhouette_command.h"

#include "app/workspace.h"
#include "cli/command_workspace.h"
#include "cli/setting_overrides.h"

#include <QCommandLineParser>

#include <array>
#include <filesystem>
#include <vector>
#include <string_view>

namespace velura::cli {

void AddSilhouetteOptions(QCommandLineParser& parser)
{
    parser.addOption(QCommandLineOption(
        QStringList{"side"}, "Side seen: 0 front, 1 right, 2 bottom, 3 back, 4 left, 5 top.", "K"));
    // N counts points along a side and the image has 2*N-1 pixels, so 128 gives 255 and 1024 gives
    // 2047.
    parser.addOption(QCommandLineOption(QStringList{"width"},
                                        "Resolution for this run, 128 to 1024: the image is 2*N-1 pixels square "
                                        "(default: the setting SoObjWidth).",
                                        "N"));
    AddSetOption(parser);
    AddOutputOption(parser, "Image file to write (.png or .tga).");
    AddModelArgument(parser);
}

int RunSilhouette(CommandIo& io)
{
    std::filesystem::path output;
    static constexpr std::array<std::string_view, 2> kinds{".png", ".tga"};
    if (!ReadOutput(io, kinds, output))
        return BadArguments;
    if (!io.parser.isSet("side"))
        return Refuse(io, "--side K is required");
    bool ok = false;
    // toInt returns 0 when it fails, and 0 is a valid side, so ok must be tested as well as the
    // range.
    const int side = io.parser.value("side").toInt(&ok);
    if (!ok || side < 0 || side >= SideCount)
        return Refuse(io, "--side takes 0 to 5: " + io.parser.value("side"));
    // Zero means "not given". The range test below keeps a typed 0 from being taken for it, so
    // "--width 0" is refused.
    int width = 0;
    if (io.parser.isSet("width")) {
        width = io.parser.value("width").toInt(&ok);
        if (!ok || width < 128 || width > 1024)
            return Refuse(io, "--width takes 128 to 1024: " + io.parser.value("width"));
    }

    std::vector<SettingOverride> overrides;
    if (!ReadSettingOverrides(io, overrides))
        return BadArguments;

    // Declared before the workspace that holds its address, so that it outlives it.
    CommandMessages messages(io);
    Workspace ws;
    ws.AttachMessageSink(&messages);
    if (const int status = OpenModel(ws, io, overrides); status != Ok)
        return status;
    // Set after OpenModel, which takes the --set values, so --width wins over --set for
    // SoObjWidth, and before the side is selected and saved.
    if (width)
        ws.Settings.SoObjWidth = width; // for this run only
    ws.SelectSide(side);
    io.task = "saving " + output.string();
    // The accepted kinds are .png and .tga, so false here stands for TGA. A third kind in that
    // list would need more than this bool.
    const bool png = LowerExtension(output) == ".png";
    const auto written = ws.SourceSave(output, png);
    if (!written)
        return Failed; // the message named the file and the reason
    io.out << *written << "\n";
    return Ok;
}

} // namespace velura::cli
