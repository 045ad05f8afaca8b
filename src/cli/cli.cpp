// Command dispatch of velura-cli: one table of commands, each with its own options.
#include "cli/cli.h"

#include "app/settings.h"
#include "bake/worker.h"
#include "cli/arguments.h"
#include "cli/bake_command.h"
#include "cli/command_workspace.h"
#include "cli/convert_command.h"
#include "cli/silhouette_command.h"
#include "cli/texture_command.h"
#include "cli/model_summary.h"
#include "geometry/model_file.h"
#include "geometry/model_ops.h"
#include "geometry/sphere.h"

#include <QCommandLineParser>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <tbb/global_control.h>

#include <charconv>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velura::cli {

namespace {

struct Command {
    const char* name;
    const char* arguments; // shown in the usage line
    const char* summary;
    std::function<void(QCommandLineParser&)> addOptions;
    int (*run)(CommandIo&);
    bool threads; // its work is split over the cores: takes --threads N
};

const QCommandLineOption JsonOption(QStringList{"json"}, "Print one JSON object.");
const QCommandLineOption ThreadsOption(QStringList{"threads"}, "Worker threads to use at most (default: all cores).",
                                       "N");

// A single-precision setting as the decimal a person would write, not its double expansion.
double FloatAsDecimal(float value)
{
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    double d = 0;
    std::from_chars(buffer, end, d);
    return d;
}

QJsonValue SettingJson(const Settings& s, const SettingsKey& key)
{
    return std::visit(
        [&](auto member) -> QJsonValue {
            const auto value = s.*member;
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, float>)
                return FloatAsDecimal(value);
            else if constexpr (std::is_same_v<T, bool>)
                return value;
            else
                return static_cast<double>(value);
        },
        key.field);
}

QString SettingText(const Settings& s, const SettingsKey& key)
{
    const QJsonValue v = SettingJson(s, key);
    if (v.isBool())
        return v.toBool() ? "1" : "0";
    return QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
}

QString KeyName(const SettingsKey& key) { return QStringLiteral("%1/%2").arg(key.section, key.key); }

void Print(Output& out, const QJsonObject& object)
{
    const QByteArray json = QJsonDocument(object).toJson(QJsonDocument::Indented);
    out << std::string_view(json.constData(), static_cast<std::size_t>(json.size()));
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
    if (!problem.empty())
        sink.ShowWarning(problem);
    TOBJStates original, model;
    TModelKind kind = ModelKindMesh;
    NullProgress progress;
    int status = Ok;
    if (file.empty()) {
        LoadDefaultSphere(original, kind, progress);
    } else {
        io.task = "reading " + file.string();
        // A model the readers refuse still gives a summary, of the default sphere, with exit 1.
        if (ReadModelFile(original, file, kind, progress, sink) != TModelRead::Read)
            status = Fail(io, file.string() + ": no model could be read from this file");
    }
    io.task.clear();
    CopyModel(original, model, TRotation{settings.RotateX, settings.RotateY, settings.RotateZ});
    const ModelSummary summary = SummariseModel(model, kind, file.string());
    if (io.parser.isSet(JsonOption))
        Print(io.out, ToJson(summary));
    else
        io.out << ToText(summary);
    return status;
}

int RunSettings(CommandIo& io)
{
    if (!io.parser.positionalArguments().isEmpty())
        return Refuse(io, "unexpected argument " + io.parser.positionalArguments().front());
    Settings settings;
    const std::filesystem::path folder = SettingsFolder();
    const std::string problem = LoadSettings(settings, folder, SettingsFolderUse::ReadOnly);
    if (!problem.empty())
        io.err << io.prefix << OneLine(problem) << "\n";
    const std::filesystem::path file = folder / "Setup.ini";
    if (io.parser.isSet(JsonOption)) {
        QJsonObject values;
        for (const SettingsKey& key : SettingsKeys())
            values.insert(KeyName(key), SettingJson(settings, key));
        Print(io.out, QJsonObject{{"path", QString::fromStdString(file.string())}, {"settings", values}});
    } else {
        io.out << "path: " << file << "\n";
        for (const SettingsKey& key : SettingsKeys())
            io.out << KeyName(key) << "=" << SettingText(settings, key) << "\n";
    }
    return Ok;
}

const std::vector<Command>& Commands()
{
    static const std::vector<Command> commands{
        {"info", "[MODEL]", "Print a summary of the working model: objects, faces, bounding box.",
         [](QCommandLineParser& p) {
             p.addOption(JsonOption);
             AddModelArgument(p);
         },
         RunInfo, false},
        {"settings", "", "Print every setting after reading and validation, and the settings file.",
         [](QCommandLineParser& p) { p.addOption(JsonOption); }, RunSettings, false},
        {"convert", "IN OUT [--resize WxH] [--filter N]",
         "Read an image file and write it in the kind its extension names, optionally resized.",
         AddConvertOptions, RunConvert, true},
        {"texture", "[MODEL] --layer K=IMAGE ... [--size N] [--grid on|off] -o OUT",
         "Load images into texture layers of every object and save the textures.", AddTextureOptions, RunTexture,
         true},
        {"bake",
         "[MODEL] --side K --source IMAGE [--rect X,Y,W,H] ... [--xray] [--size N] [--depth N] [--quiet] "
         "[--threads N] -o OUT",
         "Bake source images placed on sides onto the textures of every object and save the textures.",
         AddBakeOptions, RunBake, true},
        {"silhouette", "[MODEL] --side K [--width N] -o OUT",
         "Write the silhouette of the model from one side, the template a source is painted on.",
         AddSilhouetteOptions, RunSilhouette, true},
    };
    return commands;
}

QString GeneralHelp()
{
    QString text = "Usage: velura-cli COMMAND [OPTIONS]\n\n"
                   "Makes UV textures for sculpted prims and meshes, from the command line.\n\n"
                   "Commands:\n";
    for (const Command& c : Commands())
        text += QStringLiteral("  %1 %2\n      %3\n").arg(c.name, QString(c.arguments), c.summary);
    text += "\nvelura-cli COMMAND --help shows the options of a command.\n";
    return text;
}

} // namespace

int Run(const std::vector<std::string>& arguments, Output& out, Output& err)
{
    const QStringList args = ArgumentTexts(arguments);
    if (args.size() < 2) {
        err << "velura-cli: no command given; try velura-cli --help\n";
        return BadArguments;
    }
    const QString name = args.at(1);
    if (name == "--help" || name == "-h" || name == "help") {
        out << GeneralHelp();
        return Ok;
    }
    for (const Command& command : Commands()) {
        if (name != command.name)
            continue;
        QCommandLineParser parser;
        parser.setApplicationDescription(command.summary);
        const QCommandLineOption help(QStringList{"h", "help"}, "Show this help.");
        parser.addOption(help);
        command.addOptions(parser);
        if (command.threads)
            parser.addOption(ThreadsOption);
        CommandIo io{parser, out, err, std::string("velura-cli ") + command.name + ": ", {}};
        QStringList rest = args.mid(1);
        rest[0] = QStringLiteral("velura-cli %1").arg(command.name);
        if (!parser.parse(rest))
            return Refuse(io, parser.errorText());
        if (parser.isSet(help)) {
            // Qt names the program by its path; the usage line names the command instead.
            QString text = parser.helpText();
            text.replace(QRegularExpression(QStringLiteral("^Usage: \\S+")),
                         QStringLiteral("Usage: velura-cli %1").arg(command.name));
            out << text;
            return Ok;
        }
        int threads = 0;
        if (command.threads && !ReadThreads(io, threads))
            return BadArguments;
        std::optional<tbb::global_control> limit;
        if (threads > 0)
            limit.emplace(tbb::global_control::max_allowed_parallelism, static_cast<std::size_t>(threads));
        return RunAtEdge(io, [&command](CommandIo& at) {
            if (command.threads) {
                at.task = "starting the worker threads";
                StartParallelWorkers();
                at.task.clear();
            }
            return command.run(at);
        });
    }
    err << "velura-cli: unknown command " << name << "; try velura-cli --help\n";
    return BadArguments;
}

} // namespace velura::cli
