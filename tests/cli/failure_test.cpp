// Failures that velura-cli must never pass off as success nor end in an abort: a bake that
// cannot get its thread or its memory, and commands under a memory limit. Each says one
// line naming what could not be done and why, exits 1 and writes no file.
#include "cli/support/run_cli.h"
#include "support/temp_dir.h"

#include "imaging/bitmap_ex.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <fstream>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
#define VELURA_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELURA_ASAN 1
#endif
#endif

namespace velura {
namespace {

using testing::CliResult;
using testing::RunShell;
using testing::TempDir;

// The address sanitizer reserves terabytes of address space at start, so it cannot run
// under a limit of virtual memory at all.
#ifdef VELURA_ASAN
constexpr bool CanLimitMemory = false;
#else
constexpr bool CanLimitMemory = true;
#endif

std::string Quoted(const std::filesystem::path& p) { return "'" + p.string() + "'"; }

// The lines a run said, the progress bar's redraws (carriage returns) taken apart.
QStringList SaidLines(const QByteArray& text)
{
    QString s = QString::fromUtf8(text);
    s.replace('\r', '\n');
    QStringList lines;
    for (const QString& line : s.split('\n', Qt::SkipEmptyParts))
        if (!line.startsWith("side ")) // the bar
            lines << line;
    return lines;
}

class CommandFailure : public ::testing::Test {
protected:
    void SetUp() override
    {
        TFMXBitmapEx b(64, 64);
        b.Clear(0xFFFF0000u);
        ASSERT_TRUE(b.SaveToFileEx(dir.path() / "g.png"));
    }
    // A bake with large textures and depth maps.
    std::string Bake(const std::string& threads, const std::filesystem::path& out) const
    {
        return "$CLI bake " + threads + " --side 0 --source " + Quoted(dir.path() / "g.png")
               + " --size 2048 --depth 2048 -o " + Quoted(out);
    }
    // Through a terminal: standard output and error both reach the pseudo-terminal.
    static std::string InTerminal(const std::string& command) { return "script -qec \"" + command + "\" /dev/null"; }

    TempDir dir, home;
};

// A thread for the bake that cannot be made (here a stack limit no thread can reserve): one
// line, exit 1, no texture, where the bar once ran to 100% and the texture was written.
TEST_F(CommandFailure, BakeWithoutAThreadOnATerminal)
{
    const auto out = dir.path() / "out.png";
    const CliResult r = RunShell("ulimit -s 100000000; " + InTerminal(Bake("--threads 2", out)), home.path());
    if (r.status == 0)
        GTEST_SKIP() << "this system lets a thread reserve a 100 GB stack";
    EXPECT_EQ(r.status, 1) << r.out.toStdString() << r.err.toStdString();
    const QStringList lines = SaidLines(r.out + r.err);
    ASSERT_EQ(lines.size(), 1) << lines.join('|').toStdString();
    EXPECT_TRUE(lines[0].startsWith("velura-cli bake: ")) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].contains("side 0")) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].contains("no thread could be started")) << lines[0].toStdString();
    EXPECT_FALSE(std::filesystem::exists(out));
}

// Under memory limits from "cannot even start" to "enough", with two threads and all of
// them, on a terminal and off one: never an abort; a failure is one line saying "out of
// memory", exit 1 and no texture; a success writes it.
TEST_F(CommandFailure, BakeUnderAMemoryLimitFailsOnOneLineOrSucceeds)
{
    if (!CanLimitMemory)
        GTEST_SKIP() << "the address sanitizer cannot run under ulimit -v";
    int failures = 0;
    for (const int limit : {300000, 400000, 700000})
        for (const char* threads : {"--threads 2", ""})
            for (const bool terminal : {false, true}) {
                const auto out = dir.path() / ("out" + std::to_string(limit) + (terminal ? "t" : "") + (*threads ? "2" : "") + ".png");
                SCOPED_TRACE(std::to_string(limit) + " " + threads + (terminal ? " terminal" : ""));
                const std::string command = terminal ? InTerminal(Bake(threads, out)) : Bake(threads, out);
                const CliResult r = RunShell("ulimit -v " + std::to_string(limit) + "; " + command, home.path());
                ASSERT_TRUE(r.status == 0 || r.status == 1) << r.status << " " << r.out.toStdString() << r.err.toStdString();
                if (r.status == 0) {
                    EXPECT_TRUE(std::filesystem::exists(out));
                    continue;
                }
                ++failures;
                const QStringList lines = SaidLines(terminal ? r.out + r.err : r.err);
                ASSERT_EQ(lines.size(), 1) << lines.join('|').toStdString();
                EXPECT_TRUE(lines[0].startsWith("velura-cli bake: ")) << lines[0].toStdString();
                EXPECT_TRUE(lines[0].contains("out of memory")) << lines[0].toStdString();
                EXPECT_FALSE(std::filesystem::exists(out));
            }
    EXPECT_GT(failures, 0) << "no limit was low enough to test anything";
}

// Reading a model too large for the memory left: the line names the file, exit 1.
TEST_F(CommandFailure, InfoOfAModelTooLargeForTheMemoryLimit)
{
    if (!CanLimitMemory)
        GTEST_SKIP() << "the address sanitizer cannot run under ulimit -v";
    const auto model = dir.path() / "fan.obj";
    {
        std::ofstream obj(model);
        constexpr int Faces = 1000000;
        obj << "v 0 0 0\n";
        for (int i = 0; i <= Faces; ++i)
            obj << "v " << i % 1000 << " " << i / 1000 << " 1\n";
        for (int i = 2; i <= Faces + 1; ++i)
            obj << "f 1 " << i << " " << i + 1 << "\n";
    }
    const CliResult r = RunShell("ulimit -v 250000; $CLI info " + Quoted(model), home.path());
    EXPECT_EQ(r.status, 1) << r.err.toStdString();
    EXPECT_EQ(r.err.count('\n'), 1) << r.err.toStdString();
    EXPECT_TRUE(r.err.startsWith("velura-cli info: ")) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("fan.obj")) << r.err.toStdString();
}

// A summary makes no textures: thirty objects at 2048 once took 3.4 GB.
TEST_F(CommandFailure, InfoMakesNoTextures)
{
    const auto folder = home.path() / "ORBEL PROJECT" / "velura";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "Setup.ini") << "[Setup]\nTxWidth=2048\n";
    const auto model = dir.path() / "thirty.obj";
    {
        std::ofstream obj(model);
        obj << "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
        for (int i = 0; i < 30; ++i)
            obj << "usemtl m" << i << "\nf 1 2 3\n";
    }
    const CliResult r = testing::RunCli({"info", testing::Q(model)}, home.path());
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("objects: 30")) << r.out.toStdString();
    rusage usage{};
    ASSERT_EQ(getrusage(RUSAGE_CHILDREN, &usage), 0);
    EXPECT_LT(usage.ru_maxrss, 1000 * 1024) << "kB at the peak of the largest child";
}

} // namespace
} // namespace velura
