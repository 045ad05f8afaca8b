// Saves to one name from several velura-cli processes at once: each process gets a file of
// its own and prints the name it really wrote.
#include "support/run_cli.h"
#include "support/temp_dir.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace velura {
namespace {

using testing::Q;
using testing::TempDir;

// Starts several velura-cli processes in one working folder, all asked to write the same name, and
// compares the names they report with the files found there afterwards. RunAtOnce launches the
// processes and gathers one CliRun from each, and FilesIn lists what they left behind. The names
// go into sets, so two processes claiming one file show up as a set smaller than the number of
// runs. A status of -1 marks a process that did not end normally.
struct CliRun {
    int status = -1;
    std::string out, err;
};

// Starts every run before waiting for any, so that they race for the name.
std::vector<CliRun> RunAtOnce(int count, const QStringList& args, const std::filesystem::path& folder,
                           const std::filesystem::path& work)
{
    // QProcess can be neither copied nor moved, so the vector holds pointers to the processes.
    std::vector<std::unique_ptr<QProcess>> processes;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The data folder lies beside the working folder, so the user's own settings play no part and
    // nothing stored there appears among the saved files.
    env.insert("XDG_DATA_HOME", Q(folder / "data"));
    for (int i = 0; i < count; ++i) {
        auto& p = processes.emplace_back(std::make_unique<QProcess>());
        p->setProcessEnvironment(env);
        p->setWorkingDirectory(Q(work));
        // Returns without waiting for the process to finish, which is what lets the runs overlap.
        p->start(VELURA_CLI_PATH, args);
    }
    std::vector<CliRun> runs;
    for (auto& p : processes) {
        // Allows two minutes for each wait. A timeout is recorded without leaving the loop, so the
        // remaining processes are still collected.
        EXPECT_TRUE(p->waitForFinished(120000));
        // An exit code means something only after a normal exit. A crash becomes -1, which fails
        // the tests' check for 0.
        runs.push_back({p->exitStatus() == QProcess::NormalExit ? p->exitCode() : -1,
                        p->readAllStandardOutput().toStdString(), p->readAllStandardError().toStdString()});
    }
    return runs;
}

// Looks at the folder itself, not below it, and leaves out anything that is not a regular file.
std::set<std::string> FilesIn(const std::filesystem::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.is_regular_file())
            names.insert(entry.path().filename().string());
    return names;
}

TEST(ConcurrentSave, EveryProcessWritesAndPrintsItsOwnFile)
{
    struct Case {
        const char* name;
        int processes;
        const char* output;
        bool present; // the name is taken before the runs start
        // The lowest name a run can get: the plain one if it is free, otherwise the one numbered
        // 001. Exactly one process must print it.
        const char* firstNumbered;
    };
    const Case cases[] = {
        {"eight PNG saves", 8, "out.png", false, "out.png"},
        {"eight PNG saves, the name taken", 8, "out.png", true, "out_001.png"},
        {"two layered saves", 2, "layers.psd", false, "layers.psd"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case starts the numbering afresh; files left by the first case
        // would push the second past out_001.png.
        TempDir dir;
        const std::filesystem::path work = dir.path() / "work";
        std::filesystem::create_directories(work);
        if (c.present)
            std::ofstream(work / c.output) << "precious";

        const std::vector<CliRun> runs = RunAtOnce(c.processes, {"texture", "-o", c.output}, dir.path(), work);
        std::set<std::string> printed;
        int renamed = 0;
        for (const CliRun& r : runs) {
            EXPECT_EQ(r.status, 0) << r.err;
            // Must come before back() and the substr below, neither of which can work on empty
            // output.
            ASSERT_FALSE(r.out.empty());
            ASSERT_EQ(r.out.back(), '\n');
            const std::string name = std::filesystem::path(r.out.substr(0, r.out.size() - 1)).filename().string();
            EXPECT_TRUE(printed.insert(name).second) << name << " printed twice";
            // A numbered name is said once, with the name really written.
            if (name != c.output) {
                ++renamed;
                EXPECT_EQ(r.err, "velura-cli texture: File name was renamed to \"" + name + "\".\n");
            } else {
                EXPECT_EQ(r.err, "");
            }
        }
        EXPECT_EQ(printed.size(), static_cast<std::size_t>(c.processes));
        EXPECT_EQ(printed.count(c.firstNumbered), 1u);
        std::set<std::string> expected = printed;
        if (c.present)
            expected.insert(c.output);
        EXPECT_EQ(FilesIn(work), expected); // and no temporary file is left
        // FilesIn passes over folders and special files, so this counts every entry to catch those
        // too.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(work), {}), static_cast<long>(expected.size()));
        // With the name free, one of eight runs keeps it and 7 are renamed; with the name taken,
        // all 8 are.
        EXPECT_EQ(renamed, c.processes - (c.present ? 0 : 1));
        if (c.present) {
            std::ifstream in(work / c.output);
            std::string kept;
            std::getline(in, kept);
            EXPECT_EQ(kept, "precious");
        }
    }
}

// convert prints nothing on success, so each process's one rename line names its file; the
// input itself is one of the names taken and stays as it was.
TEST(ConcurrentSave, ConvertsToOneNameEachKeepTheirOwnFile)
{
    TempDir dir;
    const std::filesystem::path work = dir.path() / "work";
    std::filesystem::create_directories(work);
    // A single run through the same helper makes the input, with the same environment and working
    // folder as the runs that follow.
    const CliRun made = RunAtOnce(1, {"silhouette", "--side", "0", "--width", "128", "-o", "in.png"}, dir.path(), work)[0];
    ASSERT_EQ(made.status, 0) << made.err;
    const std::uintmax_t inputSize = std::filesystem::file_size(work / "in.png");

    // Input and output are the same existing file, so no process can have the plain name and all
    // eight must be renamed.
    const std::vector<CliRun> runs = RunAtOnce(8, {"convert", "in.png", "in.png"}, dir.path(), work);
    std::set<std::string> said;
    for (const CliRun& r : runs) {
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "");
        const std::string prefix = "velura-cli convert: File name was renamed to \"";
        // Searching backwards from position 0 can match only at the start, so this tests for the
        // prefix. The substr below relies on it.
        ASSERT_EQ(r.err.rfind(prefix, 0), 0u) << r.err;
        // The 3 characters dropped at the end are the closing quote, the full stop and the line
        // end, which leaves just the file name.
        said.insert(r.err.substr(prefix.size(), r.err.size() - prefix.size() - 3));
    }
    EXPECT_EQ(said.size(), 8u);
    std::set<std::string> expected = said;
    expected.insert("in.png");
    EXPECT_EQ(FilesIn(work), expected);
    EXPECT_EQ(std::filesystem::file_size(work / "in.png"), inputSize);
}

} // namespace
} // namespace velura
