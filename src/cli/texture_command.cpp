// velura-cli texture.
#include "cli/texture_command.h"

#include "app/workspace.h"
#include "cli/command_workspace.h"
#include "imaging/bitmap_ex.h"

#include <QCommandLineParser>
#include <QRegularExpression>
#include <QTextStream>

#include <filesystem>
#include <vector>

namespace velura::cli {

namespace {

const char* const Prefix = "velura-cli texture: ";

struct LayerImage {
    int layer = 0;
    std::filesystem::path file;
};

int Bad(QTextStream& err, const QString& reason)
{
    err << Prefix << reason << "\n";
    return 2;
}

int Fail(QTextStream& err, const QString& reason)
{
    QString line = reason;
    line.replace('\n', ' ');
    err << Prefix << line << "\n";
    return 1;
}

} // namespace

void AddTextureOptions(QCommandLineParser& parser)
{
    parser.addOption(QCommandLineOption(QStringList{"layer"},
                                        "Load IMAGE into layer K (0 to 5 the sides, 6 the shadow) of every object's "
                                        "texture; may be given several times.",
                                        "K=IMAGE"));
    parser.addOption(QCommandLineOption(QStringList{"size"}, "Texture size for this run: 512, 1024 or 2048.", "N"));
    parser.addOption(
        QCommandLineOption(QStringList{"grid"}, "Draw the grid layer into PSD files for this run: on or off.", "on|off"));
    AddTextureOutputOption(parser);
    AddModelArgument(parser);
}

int RunTexture(QCommandLineParser& parser, QTextStream& out, QTextStream& err)
{
    const QStringList positional = parser.positionalArguments();
    if (!parser.isSet("output"))
        return Bad(err, "-o OUT is required");
    const std::filesystem::path output = parser.value("output").toStdString();
    const std::string ext = QString::fromStdString(output.extension().string()).toLower().toStdString();
    if (ext != ".png" && ext != ".tga" && ext != ".psd")
        return Bad(err, "the output must end in .png, .tga or .psd: " + parser.value("output"));

    std::vector<LayerImage> layers;
    static const QRegularExpression layerPattern(QStringLiteral("^([0-6])=(.+)$"));
    for (const QString& value : parser.values("layer")) {
        const QRegularExpressionMatch m = layerPattern.match(value);
        if (!m.hasMatch())
            return Bad(err, "--layer takes K=IMAGE with K from 0 to 6: " + value);
        layers.push_back({m.captured(1).toInt(), m.captured(2).toStdString()});
    }

    int size = 0;
    if (parser.isSet("size")) {
        bool ok = false;
        size = parser.value("size").toInt(&ok);
        if (!ok || (size != 512 && size != 1024 && size != 2048))
            return Bad(err, "--size takes 512, 1024 or 2048: " + parser.value("size"));
    }
    int grid = -1;
    if (parser.isSet("grid")) {
        const QString g = parser.value("grid");
        if (g != "on" && g != "off")
            return Bad(err, "--grid takes on or off: " + g);
        grid = (g == "on");
    }

    CommandMessages sink(err, "velura-cli: ");
    Workspace ws;
    ws.AttachMessageSink(&sink);
    if (const int status = OpenModel(ws, positional, Prefix, err); status != 0)
        return status;
    // For this run only: the settings file is never written by the command line.
    if (size)
        ws.Settings.TxWidth = size;
    if (grid >= 0)
        ws.Settings.MeshTexure = grid;
    ws.CreateTextures(ws.CS.Count);

    for (const LayerImage& l : layers) {
        if (ws.TextureCount == 0)
            break;
        // Read and resampled once; every other object's layer takes a copy.
        std::string failure;
        if (!ws.LoadTextureLayer(l.file, 0, l.layer, &failure))
            return Fail(err, QString::fromStdString(failure)); // names the file
        const TTxLayer& loaded = ws.Textures[0].Tx[static_cast<std::size_t>(l.layer)];
        for (int object = 1; object < ws.TextureCount; ++object)
            ws.Textures[static_cast<std::size_t>(object)].Tx[static_cast<std::size_t>(l.layer)] = loaded;
    }

    ws.RenameMessages.Clear();
    std::vector<std::filesystem::path> written;
    try {
        written = ws.SaveTextures(output);
    } catch (const std::exception& e) {
        ShowRenameMessages(ws.RenameMessages, sink);
        return Fail(err, e.what());
    }
    ShowRenameMessages(ws.RenameMessages, sink);
    for (const std::filesystem::path& f : written)
        out << QString::fromStdString(f.string()) << "\n";
    return 0;
}

} // namespace velura::cli
