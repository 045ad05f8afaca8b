// Command dispatch of velura-cli: one table of commands, each with its own options.
#include "cli/cli.h"

#include "bake/worker.h"
#include "cli/arguments.h"
#include "cli/bake_command.h"
#include "cli/convert_command.h"
#include "cli/info_command.h"
#include "cli/settings_command.h"
#include "cli/shadow_command.h"
#include "cli/silhouette_command.h"
#include "cli/texture_command.h"

#include <QCommandLineParser>
#include <QRegularExpression>

#include <tbb/global_control.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velura::cli {

namespace {

// Turns the program's arguments into one call of one command and hands back its exit status. Run
// looks the second argument up in a table of commands, gives a parser that command's options and
// passes parser, streams and line prefix on in a CommandIo. Help and bad arguments return before
// the command starts. The thread limit is put in force next, and the command then runs inside
// RunAtEdge, which turns an escaping exception into one line and a status.
struct Command {
    const char* name;
    const char* arguments; // shown in the usage line
    const char* summary;
    std::function<void(QCommandLineParser&)> addOptions;
    int (*run)(CommandIo&);
    bool threads; // its work is split over the cores: takes --threads N
};

// Shared by the table's rows with threads set, whose own option functions need not add it.
// ReadThreads looks it up as "threads", so the two names must agree.
const QCommandLineOption ThreadsOption(QStringList{"threads"}, "Worker threads to use at most (default: all cores).",
                                       "N");

// The order of the rows is the order of the general help.
const std::vector<Command>& Commands()
{
    // Built on the first call and kept until the program ends, so Run may hold a reference to a
    // row while its command works.
    static const std::vector<Command> commands{
        {"info", "[MODEL]", "Print a summary of the working model: objects, faces, bounding box.", AddInfoOptions,
         RunInfo, false},
        {"settings", "", "Print every setting after reading and validation, and the settings file.",
         AddSettingsOptions, RunSettings, false},
        {"convert", "IN OUT [--resize WxH] [--filter N]",
         "Read an image file and write it in the kind its extension names, optionally resized.",
         AddConvertOptions, RunConvert, true},
        {"texture", "[MODEL] --layer K=IMAGE ... [--size N] [--grid on|off] [--set SECTION/KEY=VALUE ...] -o OUT",
         "Load images into texture layers of every object and save the textures.", AddTextureOptions, RunTexture,
         true},
        {"bake",
         "[MODEL] --side K --source IMAGE [--rect X,Y,W,H] ... [--xray] [--size N] [--depth N] [--quiet] "
         "[--set SECTION/KEY=VALUE ...] "
         "[--threads N] -o OUT",
         "Bake source images placed on sides onto the textures of every object and save the textures.",
         AddBakeOptions, RunBake, true},
        {"shadow",
         "[MODEL] [--light X,Y,Z] [--eye X,Y,Z] [--shading flat|gouraud|phong|sumi] "
         "[--lighting lambert|phong-blinn|oren-nayar|cook-torrance] [--set SECTION/KEY=VALUE ...] [--seed N] "
         "[--layer K=IMAGE ...] [--size N] [--depth N] [--threads N] [--quiet] -o OUT",
         "Bake light, self-shadow and ambient occlusion into layer 6 of every object and save the textures.",
         AddShadowOptions, RunShadow, true},
        {"silhouette", "[MODEL] --side K [--width N] [--set SECTION/KEY=VALUE ...] -o OUT",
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
    // All three values go in with one arg call, so a percent sign inside one of them is not taken
    // for a place marker.
    for (const Command& c : Commands())
        text += QStringLiteral("  %1 %2\n      %3\n").arg(c.name, QString(c.arguments), c.summary);
    text += "\nvelura-cli COMMAND --help shows the options of a command.\n";
    return text;
}

} // namespace

int Run(const std::vector<std::string>& arguments, Output& out, Output& err)
{
    const QStringList args = ArgumentTexts(arguments);
    // The program's own name counts as one, so a size of 1 means nothing was asked for; an empty
    // list ends here too.
    if (args.size() < 2) {
        err << "velura-cli: no command given; try velura-cli --help\n";
        return BadArguments;
    }
    const QString name = args.at(1);
    // Only the first word is tested here; "bake --help" goes on to the parser of bake.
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
        // The empty task means nothing is under way yet. The CommandIo refers to the parser, which
        // must outlive it.
        CommandIo io{parser, out, err, std::string("velura-cli ") + command.name + ": ", {}};
        // The parser skips the first entry as the program's name. "velura-cli bake a.obj" becomes
        // "velura-cli bake", "a.obj"; passed whole, the word bake would count as the MODEL
        // argument.
        QStringList rest = args.mid(1);
        rest[0] = QStringLiteral("velura-cli %1").arg(command.name);
        // Unlike process, parse neither prints nor exits, so a bad option comes back as a status.
        if (!parser.parse(rest))
            return Refuse(io, parser.errorText());
        // Asked before the command checks its required options, so help works without -o.
        if (parser.isSet(help)) {
            // Qt names the program by its path; the usage line names the command instead.
            QString text = parser.helpText();
            text.replace(QRegularExpression(QStringLiteral("^Usage: \\S+")),
                         QStringLiteral("Usage: velura-cli %1").arg(command.name));
            out << text;
            return Ok;
        }
        // 0 stands for no --threads and leaves the library's own limit.
        int threads = 0;
        if (command.threads && !ReadThreads(io, threads))
            return BadArguments;
        // The limit holds only while this object lives, so it is declared outside the block that
        // fills it and lasts until the command has returned.
        std::optional<tbb::global_control> limit;
        if (threads > 0)
            limit.emplace(tbb::global_control::max_allowed_parallelism, static_cast<std::size_t>(threads));
        // The workers are started inside the edge, so that a thread that cannot be created is
        // reported with the task set here; the task is then cleared, or a later failure would be
        // blamed on it.
        return RunAtEdge(io, [&command](CommandIo& at) {
            if (command.threads) {
                at.task = "starting the worker threads";
                StartParallelWorkers();
                at.task.clear();
            }
            return command.run(at);
        });
    }
    // Reached only when no row matched, since a match returns from inside the loop.
    err << "velura-cli: unknown command " << name << "; try velura-cli --help\n";
    return BadArguments;
}

} // namespace velura::cli
