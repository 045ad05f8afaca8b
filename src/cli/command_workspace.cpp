// Messages and model opening shared by the commands that drive a Workspace.
#include "cli/command_workspace.h"

#include "app/workspace.h"
#include "cli/arguments.h"
#include "cli/setting_overrides.h"
#include "platform/files.h"

#include <QCommandLineParser>

#include <filesystem>
#include <limits>
#include <string_view>

namespace velura::cli {

void CommandMessages::Print(const std::string& text)
{
    // Rename messages come one a line; other messages are folded onto one.
    std::string_view rest = text;
    for (;;) {
        const std::size_t end = rest.find("\r\n");
        std::string line = OneLine(rest.substr(0, end));
        const std::size_t first = line.find_first_not_of(' ');
        const std::size_t last = line.find_last_not_of(' ');
        line = first == std::string::npos ? std::string() : line.substr(first, last - first + 1);
        io_.err << io_.prefix << line << "\n";
        if (end == std::string_view::npos)
            break;
        rest.remove_prefix(end + 2);
    }
}

int ModelArgument(CommandIo& io, std::filesystem::path& model)
{
    const QStringList positional = io.parser.positionalArguments();
    model.clear();
    if (positional.size() > 1)
        return Refuse(io, "give at most one model file");
    if (positional.isEmpty())
        return Ok;
    model = ArgumentPath(positional.front());
    std::error_code ec;
    if (!std::filesystem::is_regular_file(model, ec)) // says what it is: a folder, a FIFO, a loop, ...
        return Fail(io, model.string() + ": " + ReadFailureReason(model, std::numeric_limits<std::size_t>::max()));
    return Ok;
}

int OpenModel(Workspace& ws, CommandIo& io, const std::vector<SettingOverride>& overrides,
              const std::function<void()>& beforeModel)
{
    std::filesystem::path model;
    if (const int status = ModelArgument(io, model); status != Ok)
        return status;
    ws.SettingsUse = SettingsFolderUse::ReadOnly;
    // A batch run takes nothing back: its edits keep no steps. Nor does it turn its model
    // after the read.
    ws.History.enabled = false;
    ws.KeepsModelOriginal = false;
    io.task = "starting";
    // A model named is read just below: the start makes no default sphere before it.
    ws.FormCreate({}, model.empty() ? Workspace::TFirstModel::Sphere : Workspace::TFirstModel::Follows);
    // For this run only: the command line never writes the settings file. The overrides are
    // in force before the model is read, so that its memory budget and rotation are theirs.
    const double fileRotation[] = {ws.Settings.RotateX, ws.Settings.RotateY, ws.Settings.RotateZ};
    ApplySettingOverrides(io, ws.Settings, overrides);
    ApplyMemoryBudget(ws.Settings);
    if (beforeModel)
        beforeModel();
    if (model.empty()) {
        if (ws.Settings.RotateX != fileRotation[0] || ws.Settings.RotateY != fileRotation[1]
            || ws.Settings.RotateZ != fileRotation[2])
            ws.ApplyRotation(); // the default sphere was turned by the file's rotation
        return Ok;
    }
    io.task = "reading " + model.string();
    if (!ws.LoadModelFile(model))
        return FailUnlessSaid(io, model.string() + ": no model could be read from this file");
    return Ok;
}

} // namespace velura::cli
