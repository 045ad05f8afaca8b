// The options and checks the commands share, and their edge.
#include "cli/command_options.h"

#include "app/failure_reason.h"
#include "cli/arguments.h"

#include <QCommandLineParser>
#include <QStringList>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>

namespace velura::cli {

namespace {

// For the last-resort handler: the prefix of the command running (written by the main
// thread before the command starts any thread, so reading it needs no allocation and no
// lock), the command running, and whether a failure has been said.
char lastPrefix[64] = "velura-cli: ";
// Null outside RunAtEdge; LastResort then falls back on lastPrefix.
std::atomic<CommandIo*> runningCommand{nullptr};
// The process-wide counterpart of CommandIo::failureSaid, which LastResort can read without a
// CommandIo. Nothing sets it back to false.
std::atomic<bool> failureSaid{false};

// With the prefix "velura-cli bake: ", the reason "disk full" and the task "making the textures"
// this gives "velura-cli bake: disk full while making the textures".
std::string FailureLine(const CommandIo& io, const std::string& reason)
{
    std::string line = io.prefix + reason;
    if (!io.task.empty())
        line += " while " + io.task;
    // Folded after joining, because the task may hold a file name with a line break in it; the
    // closing break is added last.
    return OneLine(line) + "\n";
}

// Both bounds are allowed. The value is written even when the answer is false (4096 for --depth
// 4096), so callers use it only after true; the refusal is left to them.
bool ReadInt(CommandIo& io, const char* name, int min, int max, int& value)
{
    bool ok = false;
    value = io.parser.value(name).toInt(&ok);
    return ok && value >= min && value <= max;
}

// Runs as the terminate handler, on whichever thread failed, and must not return.
[[noreturn]] void LastResort()
{
    // Several threads may fail at once; the first one speaks, the others wait for the end.
    static std::atomic_flag entered = ATOMIC_FLAG_INIT;
    // pause returns after a handled signal, hence the loop; _exit by the first thread ends the
    // waiting ones.
    if (entered.test_and_set()) {
        for (;;)
            ::pause();
    }
    // No stdio here: another thread may hold its lock. Whatever standard output still
    // buffers is lost with the command that failed.
    const auto say = [](std::string_view text) {
        [[maybe_unused]] const auto written = ::write(STDERR_FILENO, text.data(), text.size());
    };
    // When the reason has already been printed, only the exit status is left to give.
    if (!failureSaid.load()) {
        try {
            const CommandIo* io = runningCommand.load();
            std::string reason = CurrentFailureReason();
            if (reason.empty())
                reason = "the work ended unexpectedly";
            say(io ? FailureLine(*io, reason) : lastPrefix + reason + "\n");
        } catch (...) {
            // Not even the line could be made.
            say(lastPrefix);
            // Written apart from the prefix, since joining the two could need the memory that has
            // run out.
            say("out of memory\n");
        }
    }
    ::_exit(Failed);
}

} // namespace

// Each break character becomes one space, so "\r\n" gives two and the length stays the same.
std::string OneLine(std::string_view text)
{
    std::string line(text);
    std::replace(line.begin(), line.end(), '\n', ' ');
    std::replace(line.begin(), line.end(), '\r', ' ');
    return line;
}

// "Shot.PNG" gives ".png", and a name without an extension gives an empty text. Only A to Z are
// changed, whatever the locale; other bytes stay as they are.
std::string LowerExtension(const std::filesystem::path& file)
{
    std::string text = file.extension().string();
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
    return text;
}

int Refuse(CommandIo& io, const QString& reason)
{
    // Both flags are set before the line is printed, so that a termination during the printing
    // does not add a second line.
    failureSaid.store(true);
    io.failureSaid = true;
    io.err << io.prefix << reason << "\n";
    return BadArguments;
}

int Fail(CommandIo& io, std::string_view reason)
{
    failureSaid.store(true);
    io.failureSaid = true;
    io.err << io.prefix << OneLine(reason) << "\n";
    return Failed;
}

// After an error shown through CommandMessages the flag is set, and a second, vaguer line is held
// back.
int FailUnlessSaid(CommandIo& io, std::string_view reason) { return io.failureSaid ? Failed : Fail(io, reason); }

void AddModelArgument(QCommandLineParser& parser)
{
    // This only shapes the help; the parser accepts any number of positional arguments, and
    // ModelArgument refuses more than one.
    parser.addPositionalArgument("MODEL", "Model file (the default sphere without one).", "[MODEL]");
}

void AddOutputOption(QCommandLineParser& parser, const QString& description)
{
    // ReadOutput asks for it as "output", which covers -o as well.
    parser.addOption(QCommandLineOption(QStringList{"o", "output"}, description, "OUT"));
}

void AddTextureOutputOption(QCommandLineParser& parser)
{
    AddOutputOption(parser, "Texture file to write (.png, .tga or .psd); several objects give "
                            "NAME-00.EXT, NAME-01.EXT, ...");
}

void AddTextureSizeOption(QCommandLineParser& parser)
{
    parser.addOption(QCommandLineOption(QStringList{"size"}, "Texture size for this run: 512, 1024 or 2048.", "N"));
}

void AddDepthOption(QCommandLineParser& parser)
{
    parser.addOption(QCommandLineOption(QStringList{"depth"}, "Depth-map width for this run: 512 to 2048.", "N"));
}

bool ReadOutput(CommandIo& io, std::span<const std::string_view> extensions, std::filesystem::path& output)
{
    if (!io.parser.isSet("output")) {
        Refuse(io, "-o OUT is required");
        return false;
    }
    output = ArgumentPath(io.parser.value("output"));
    const std::string ext = LowerExtension(output);
    // An exact comparison with the lowered extension, so the entries of extensions must be lower
    // case and start with a dot.
    if (std::find(extensions.begin(), extensions.end(), ext) != extensions.end())
        return true;
    QString names;
    std::size_t i = 0;
    for (std::string_view e : extensions) {
        // For three extensions this builds ".png, .tga or .psd": nothing before the first, a comma
        // before the second, "or" before the last.
        if (i > 0)
            names += (i + 1 == extensions.size()) ? " or " : ", ";
        names += QString::fromLatin1(e.data(), static_cast<qsizetype>(e.size()));
        ++i;
    }
    Refuse(io, "the output must end in " + names + ": " + io.parser.value("output"));
    return false;
}

bool ReadTextureSize(CommandIo& io, int& size)
{
    size = 0;
    if (!io.parser.isSet("size"))
        return true;
    // The range alone would let 768 through, so the three sizes are tested as well.
    if (ReadInt(io, "size", 512, 2048, size) && (size == 512 || size == 1024 || size == 2048))
        return true;
    Refuse(io, "--size takes 512, 1024 or 2048: " + io.parser.value("size"));
    return false;
}

bool ReadDepthWidth(CommandIo& io, int& width)
{
    width = 0;
    if (!io.parser.isSet("depth"))
        return true;
    // Unlike the texture size, any whole number in the range will do, such as 700.
    if (ReadInt(io, "depth", 512, 2048, width))
        return true;
    Refuse(io, "--depth takes 512 to 2048: " + io.parser.value("depth"));
    return false;
}

bool ReadThreads(CommandIo& io, int& threads)
{
    threads = 0;
    if (!io.parser.isSet("threads"))
        return true;
    // The upper bound is 65536; 0 is refused, which keeps it free to mean not given.
    if (ReadInt(io, "threads", 1, 1 << 16, threads))
        return true;
    Refuse(io, "--threads takes a whole number from 1: " + io.parser.value("threads"));
    return false;
}

int RunAtEdge(CommandIo& io, const std::function<int(CommandIo&)>& run)
{
    // Copied before the command runs; a prefix longer than 63 characters is cut to fit.
    std::snprintf(lastPrefix, sizeof lastPrefix, "%s", io.prefix.c_str());
    runningCommand.store(&io);
    // Clears the pointer on every way out, before the caller's CommandIo can go. It outlasts the
    // catch block, so a termination while the failure is being printed still finds the command.
    struct Clear {
        ~Clear() { runningCommand.store(nullptr); }
    } clear;
    try {
        return run(io);
    } catch (...) {
        // Whatever was written before the failure stays written; the line says what is not.
        io.out.Flush();
        failureSaid.store(true);
        io.err << FailureLine(io, CurrentFailureReason());
        return Failed;
    }
}

void SayingFailure() noexcept { failureSaid.store(true); }

// The handler holds for the whole process, worker threads included, where the catch in RunAtEdge
// cannot reach.
void InstallLastResortHandler() { std::set_terminate(LastResort); }

} // namespace velura::cli
