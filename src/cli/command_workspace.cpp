// Messages and model opening shared by the commands that drive a Workspace.
#include "cli/command_workspace.h"

#include "app/workspace.h"
#include "cli/cli.h"

#include <QCommandLineParser>
#include <QTextStream>

#include <filesystem>

namespace velura::cli {

void CommandMessages::Print(const std::string& text)
{
    // Rename messages come one a line; other messages are folded onto one.
    for (QString line : QString::fromStdString(text).split("\r\n")) {
        line.replace('\n', ' ');
        err_ << prefix_ << line.trimmed() << "\n";
    }
}

int OpenModel(Workspace& ws, const QStringList& positional, const QString& prefix, QTextStream& err)
{
    if (positional.size() > 1) {
        err << prefix << "give at most one model file\n";
        return BadArguments;
    }
    ws.FormCreate();
    if (positional.isEmpty())
        return Ok;
    const std::filesystem::path model = positional.front().toStdString();
    std::error_code ec;
    if (!std::filesystem::is_regular_file(model, ec)) {
        err << prefix << positional.front() << ": no such file\n";
        return Failed;
    }
    if (!ws.LoadModelFile(model)) {
        err << prefix << positional.front() << ": no model could be read from this file\n";
        return Failed;
    }
    return Ok;
}

void AddModelArgument(QCommandLineParser& parser)
{
    parser.addPositionalArgument("MODEL", "Model file (the default sphere without one).", "[MODEL]");
}

void AddTextureOutputOption(QCommandLineParser& parser)
{
    parser.addOption(QCommandLineOption(QStringList{"o", "output"},
                                        "Texture file to write (.png, .tga or .psd); several objects give "
                                        "NAME-00.EXT, NAME-01.EXT, ...",
                                        "OUT"));
}

} // namespace velura::cli
