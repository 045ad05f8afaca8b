// --layers-from and --layers-out.
#include "cli/layer_options.h"

#include "app/workspace.h"
#include "cli/arguments.h"
#include "platform/file_error.h"

#include <QCommandLineParser>

#include <system_error>

namespace velura::cli {

// Turns the layer options into lists of files and carries those lists out on the Workspace. The
// Read functions parse and refuse, returning false at the first bad value; the Load functions then
// take the entries in the order given and stop at the first failure. Both saves go through
// SaveAndPrint, which ties the Workspace's shared rename messages to one save at a time, the
// textures before the layer files.
void AddLayersFromOption(QCommandLineParser& parser)
{
    parser.addOption(QCommandLineOption(QStringList{"layers-from"},
                                        "Load the layers of FILE.psd that bear the texture's layer names (0 to 5, "
                                        "Shadow) into every object's texture, or with N= into object N's only; the "
                                        "layers it does not name are cleared. May be given several times.",
                                        "[N=]FILE.psd"));
}

void AddLayersOutOption(QCommandLineParser& parser)
{
    parser.addOption(QCommandLineOption(QStringList{"layers-out"},
                                        "Also write every visible layer of every object into DIR as a transparent "
                                        "PNG file NAME-OO-LAYER.png, NAME from -o, OO the object.",
                                        "DIR"));
}

bool ReadLayersFrom(CommandIo& io, std::vector<LayersFrom>& from)
{
    // Read by hand: the file name may hold bytes that are not UTF-8.
    for (const QString& value : io.parser.values("layers-from")) {
        LayersFrom entry;
        QString file = value;
        // Leading digits are an index only when '=' follows them directly: "2=a.psd" gives object
        // 2 and a.psd, while "2a.psd" is a file name for every object. "./2=a.psd" has no leading
        // digit, so the whole of it is the file.
        qsizetype digits = 0;
        while (digits < value.size() && value[digits] >= u'0' && value[digits] <= u'9')
            ++digits;
        if (digits > 0 && digits < value.size() && value[digits] == u'=') {
            bool ok = false;
            // The digits can still overflow an int, as in 99999999999=a.psd, which clears ok. The
            // index is not compared with the number of objects here.
            entry.object = value.left(digits).toInt(&ok);
            if (!ok) {
                Refuse(io, "--layers-from takes [N=]FILE.psd with N an object index: " + value);
                return false;
            }
            file = value.mid(digits + 1);
        }
        // Catches an empty value as well as "3=", where nothing follows the prefix.
        if (file.isEmpty()) {
            Refuse(io, "--layers-from takes [N=]FILE.psd: " + value);
            return false;
        }
        entry.file = ArgumentPath(file);
        if (LowerExtension(entry.file) != ".psd") {
            Refuse(io, "--layers-from takes a PSD file: " + value);
            return false;
        }
        from.push_back(std::move(entry));
    }
    return true;
}

bool ReadLayersOut(CommandIo& io, std::optional<std::filesystem::path>& folder)
{
    // The folder is left unset when the option is absent, and SaveTexturesAndLayers then writes no
    // layer files.
    if (!io.parser.isSet("layers-out"))
        return true;
    const QString value = io.parser.value("layers-out");
    if (value.isEmpty()) {
        Refuse(io, "--layers-out takes a folder");
        return false;
    }
    folder = ArgumentPath(value);
    return true;
}

int LoadLayersFrom(CommandIo& io, Workspace& ws, const std::vector<LayersFrom>& from)
{
    for (const LayersFrom& entry : from) {
        io.task = "reading the layers of " + entry.file.string();
        std::string failure;
        // Entries loaded before a failure stay in the Workspace; nothing here takes them back.
        if (!ws.LoadTextureLayers(entry.file, entry.object, &failure))
            return Fail(io, failure); // names the file
    }
    return Ok;
}

bool ReadLayerImages(CommandIo& io, std::vector<LayerImage>& layers)
{
    // Read by hand, not by a regular expression: the file name may hold the stray bytes of a
    // name that is not UTF-8, which a pattern matcher refuses as malformed text.
    for (const QString& value : io.parser.values("layer")) {
        // The length is tested first, so both index reads are in range. "3=a" is the shortest
        // value accepted, and "12=a.png" fails because its second character is not '='.
        if (value.size() < 3 || value[0] < u'0' || value[0] > u'6' || value[1] != u'=') {
            Refuse(io, "--layer takes K=IMAGE with K from 0 to 6: " + value);
            return false;
        }
        // The name is all that follows the first '=', so "3=a=b.png" gives layer 3 and a=b.png.
        layers.push_back({value[0].unicode() - u'0', ArgumentPath(value.mid(2))});
    }
    return true;
}

int LoadLayerImages(CommandIo& io, Workspace& ws, const std::vector<LayerImage>& layers)
{
    for (const LayerImage& l : layers) {
        io.task = "reading " + l.file.string();
        std::string failure;
        if (!ws.LoadTextureLayerForAll(l.file, l.layer, &failure))
            return Fail(io, failure); // names the file
    }
    return Ok;
}

namespace {

// One save of the Workspace: its rename lines said whatever the outcome, the names written
// printed one a line; Ok, or Failed after the line naming the file.
template <class Save>
int SaveAndPrint(CommandIo& io, Workspace& ws, IMessageSink& messages, Save&& save)
{
    // The messages live in the Workspace across saves; clearing them keeps an earlier save's lines
    // out of this one.
    ws.RenameMessages.Clear();
    std::vector<std::filesystem::path> written;
    try {
        written = save();
    } catch (const FileError& e) {
        // Files may have been renamed before the save threw, so those lines come out ahead of the
        // failure. The list was never assigned, so no names are printed.
        ShowRenameMessages(ws.RenameMessages, messages);
        return Fail(io, e.what()); // names the file
    }
    ShowRenameMessages(ws.RenameMessages, messages);
    for (const std::filesystem::path& f : written)
        io.out << f << "\n";
    return Ok;
}

} // namespace

int WriteLayersOut(CommandIo& io, Workspace& ws, const std::filesystem::path& folder,
                   const std::filesystem::path& output, IMessageSink& messages)
{
    io.task = "writing the layers into " + folder.string();
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    // The error code is tested, not the returned bool, which is also false when the folder already
    // exists.
    if (ec)
        return Fail(io, folder.string() + ": " + ec.message());
    // Only the stem of the output is used: out/skin.png with folder layers gives layers/skin.
    return SaveAndPrint(io, ws, messages, [&] { return ws.SaveLayerFiles(folder / output.stem()); });
}

int SaveTexturesAndLayers(CommandIo& io, Workspace& ws, const std::filesystem::path& output,
                          const std::optional<std::filesystem::path>& layersOut, IMessageSink& messages,
                          const std::vector<std::string>* encoded)
{
    io.task = "saving " + output.string();
    // A failed texture save returns here, before the layer folder is created.
    if (const int status = SaveAndPrint(io, ws, messages, [&] { return ws.SaveTextures(output, encoded); });
        status != Ok)
        return status;
    if (layersOut)
        return WriteLayersOut(io, ws, *layersOut, output, messages);
    return Ok;
}

} // namespace velura::cli
