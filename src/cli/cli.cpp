// Command dispatch of velura-cli: one table of commands, each with its own options.
#include "cli/cli.h"

#include "app/settings.h"
#include "app/workspace.h"
#include "cli/bake_command.h"
#include "cli/command_workspace.h"
#include "cli/convert_command.h"
#include "cli/silhouette_command.h"
#include "cli/texture_command.h"
#include "cli/model_summary.h"

#include <QCommandLineParser>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTextStream>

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
    std::function<int(QCommandLineParser&, QTextStream&, QTextStream&)> run;
};

const QCommandLineOption JsonOption(QStringList{"json"}, "Print one JSON object.");
const QCommandLineOption ThreadsOption(QStringList{"threads"}, "Worker threads to use at most (default: all cores).",
                                       "N");

// The commands whose work is split over the cores.
bool TakesThreads(const QString& name)
{
    return name == "convert" || name == "texture" || name == "bake" || name == "silhouette";
}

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

void Print(QTextStream& out, const QJsonObject& object)
{
    out << QJsonDocument(object).toJson(QJsonDocument::Indented);
}

int RunInfo(QCommandLineParser& parser, QTextStream& out, QTextStream& err)
{
    const QString prefix = QStringLiteral("velura-cli info: ");
    CommandMessages sink(err, "velura-cli: ");
    Workspace ws;
    ws.AttachMessageSink(&sink);
    // A model the readers refuse still gives a summary, of the default sphere, with exit 1.
    const int status = OpenModel(ws, parser.positionalArguments(), prefix, err);
    if (status == BadArguments || (status == Failed && ws.ScName.empty()))
        return status;
    const std::string file = parser.positionalArguments().isEmpty() ? "" : parser.positionalArguments().front().toStdString();
    const ModelSummary summary = SummariseModel(ws.CS, ws.ModelKind, file);
    if (parser.isSet(JsonOption))
        Print(out, ToJson(summary));
    else
        out << ToText(summary);
    return status;
}

int RunSettings(QCommandLineParser& parser, QTextStream& out, QTextStream& err)
{
    if (!parser.positionalArguments().isEmpty()) {
        err << "velura-cli settings: unexpected argument " << parser.positionalArguments().front() << "\n";
        return BadArguments;
    }
    Settings settings;
    const std::filesystem::path folder = SettingsFolder();
    const std::string problem = LoadSettings(settings, folder);
    if (!problem.empty())
        err << "velura-cli settings: " << QString::fromStdString(problem) << "\n";
    const QString path = QString::fromStdString((folder / "Setup.ini").string());
    if (parser.isSet(JsonOption)) {
        QJsonObject values;
        for (const SettingsKey& key : SettingsKeys())
            values.insert(KeyName(key), SettingJson(settings, key));
        Print(out, QJsonObject{{"path", path}, {"settings", values}});
    } else {
        out << "path: " << path << "\n";
        for (const SettingsKey& key : SettingsKeys())
            out << KeyName(key) << "=" << SettingText(settings, key) << "\n";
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
         RunInfo},
        {"settings", "", "Print every setting after reading and validation, and the settings file.",
         [](QCommandLineParser& p) { p.addOption(JsonOption); }, RunSettings},
        {"convert", "IN OUT [--resize WxH] [--filter N]",
         "Read an image file and write it in the kind its extension names, optionally resized.",
         AddConvertOptions, RunConvert},
        {"texture", "[MODEL] --layer K=IMAGE ... [--size N] [--grid on|off] -o OUT",
         "Load images into texture layers of every object and save the textures.", AddTextureOptions, RunTexture},
        {"bake",
         "[MODEL] --side K --source IMAGE [--rect X,Y,W,H] ... [--xray] [--size N] [--depth N] [--quiet] "
         "[--threads N] -o OUT",
         "Bake source images placed on sides onto the textures of every object and save the textures.",
         AddBakeOptions, RunBake},
        {"silhouette", "[MODEL] --side K [--width N] -o OUT",
         "Write the silhouette of the model from one side, the template a source is painted on.",
         AddSilhouetteOptions, RunSilhouette},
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

int Run(const QStringList& args, QTextStream& out, QTextStream& err)
{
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
        const bool threads = TakesThreads(name);
        if (threads)
            parser.addOption(ThreadsOption);
        QStringList rest = args.mid(1);
        rest[0] = QStringLiteral("velura-cli %1").arg(command.name);
        if (!parser.parse(rest)) {
            err << "velura-cli " << command.name << ": " << parser.errorText() << "\n";
            return BadArguments;
        }
        if (parser.isSet(help)) {
            // Qt names the program by its path; the usage line names the command instead.
            QString text = parser.helpText();
            text.replace(QRegularExpression(QStringLiteral("^Usage: \\S+")),
                         QStringLiteral("Usage: velura-cli %1").arg(command.name));
            out << text;
            return Ok;
        }
        std::optional<tbb::global_control> limit;
        if (threads && parser.isSet(ThreadsOption)) {
            bool ok = false;
            const int n = parser.value(ThreadsOption).toInt(&ok);
            if (!ok || n < 1) {
                err << "velura-cli " << command.name << ": --threads takes a whole number from 1: "
                    << parser.value(ThreadsOption) << "\n";
                return BadArguments;
            }
            limit.emplace(tbb::global_control::max_allowed_parallelism, static_cast<std::size_t>(n));
        }
        return command.run(parser, out, err);
    }
    err << "velura-cli: unknown command " << name << "; try velura-cli --help\n";
    return BadArguments;
}

} // namespace velura::cli
