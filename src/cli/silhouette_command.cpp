// velura-cli silhouette.
#include "cli/silhouette_command.h"

#include "app/workspace.h"
#include "cli/command_workspace.h"
#include "cli/cli.h"

#include <QCommandLineParser>
#include <QTextStream>

#include <filesystem>

namespace velura::cli {

namespace {

const QString Prefix = QStringLiteral("velura-cli silhouette: ");

int Bad(QTextStream& err, const QString& reason)
{
    err << Prefix << reason << "\n";
    return BadArguments;
}

} // namespace

void AddSilhouetteOptions(QCommandLineParser& parser)
{
    parser.addOption(QCommandLineOption(
        QStringList{"side"}, "Side seen: 0 front, 1 right, 2 bottom, 3 back, 4 left, 5 top.", "K"));
    parser.addOption(QCommandLineOption(QStringList{"width"},
                                        "Resolution for this run, 128 to 1024: the image is 2*N-1 pixels square "
                                        "(default: the setting SoObjWidth).",
                                        "N"));
    parser.addOption(QCommandLineOption(QStringList{"o", "output"}, "Image file to write (.png or .tga).", "OUT"));
    AddModelArgument(parser);
}

int RunSilhouette(QCommandLineParser& parser, QTextStream& out, QTextStream& err)
{
    if (!parser.isSet("output"))
        return Bad(err, "-o OUT is required");
    const std::filesystem::path output = parser.value("output").toStdString();
    const QString ext = QString::fromStdString(output.extension().string()).toLower();
    if (ext != ".png" && ext != ".tga")
        return Bad(err, "the output must end in .png or .tga: " + parser.value("output"));
    if (!parser.isSet("side"))
        return Bad(err, "--side K is required");
    bool ok = false;
    const int side = parser.value("side").toInt(&ok);
    if (!ok || side < 0 || side >= SideCount)
        return Bad(err, "--side takes 0 to 5: " + parser.value("side"));
    int width = 0;
    if (parser.isSet("width")) {
        width = parser.value("width").toInt(&ok);
        if (!ok || width < 128 || width > 1024)
            return Bad(err, "--width takes 128 to 1024: " + parser.value("width"));
    }

    CommandMessages messages(err, Prefix);
    Workspace ws;
    ws.AttachMessageSink(&messages);
    if (const int status = OpenModel(ws, parser.positionalArguments(), Prefix, err); status != Ok)
        return status;
    if (width)
        ws.Settings.SoObjWidth = width; // for this run only
    ws.SelectSide(side);
    const auto written = ws.SourceSave(output, ext == ".png");
    if (!written)
        return Failed; // the message named the file and the reason
    out << QString::fromStdString(written->string()) << "\n";
    return Ok;
}

} // namespace velura::cli
