// velura-cli info.
#include "cli/info_command.h"

#include "app/settings.h"
#include "cli/command_workspace.h"
#include "cli/model_summary.h"
#include "geometry/model_file.h"
#include "geometry/model_ops.h"
#include "geometry/sphere.h"

#include <QCommandLineParser>

namespace velura::cli {

void AddInfoOptions(QCommandLineParser& parser)
{
    parser.addOption(QCommandLineOption(QStringList{"json"}, "Print one JSON object."));
    AddModelArgument(parser);
}

// The model as the Workspace would make it (settings read, the file or the default sphere,
// the stored rotation), but no textures: a summary needs none.
int RunInfo(CommandIo& io)
{
    std::filesystem::path file;
    if (const int status = ModelArgument(io, file); status != Ok)
        return status;
    CommandMessages sink(io);
    Settings settings;
    const std::string problem = LoadSettings(settings, SettingsFolder(), SettingsFolderUse::ReadOnly);
    ApplyMemoryBudget(settings);
    if (!problem.empty())
        sink.ShowWarning(problem);
    TOBJStates model;
    TModelKind kind = ModelKindMesh;
    NullProgress progress;
    int status = Ok;
    if (file.empty()) {
        LoadDefaultSphere(model, kind, progress);
    } else {
        io.task = "reading " + file.string();
        // A model the readers refuse still gives a summary, of the default sphere, with exit 1.
        // The summary reads positions only, so the normals are not computed.
        if (ReadModelFile(model, file, kind, progress, sink, TModelNormals::Skipped) != TModelRead::Read)
            status = FailUnlessSaid(io, file.string() + ": no model could be read from this file");
    }
    io.task.clear();
    // The model as read is not needed again: it is turned where it lies.
    TurnModel(model, TRotation{settings.RotateX, settings.RotateY, settings.RotateZ});
    const ModelSummary summary = SummariseModel(model, kind, file.string());
    if (io.parser.isSet("json"))
        PrintJson(io.out, ToJson(summary));
    else
        io.out << ToText(summary);
    return status;
}

} // namespace velura::cli
