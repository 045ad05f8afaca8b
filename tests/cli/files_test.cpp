// What velura-cli does to the files around it: an existing file is never overwritten unless
// the settings allow it (convert too, even onto its own input), no settings folder is made,
// and file names that are not UTF-8 travel as the bytes given, in and out.
#include "cli/support/run_cli.h"
#include "support/file_bytes.h"
#include "support/temp_dir.h"

#include "imaging/bitmap_ex.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include <sys/stat.h>
#include <string>

namespace velura {
namespace {

using testing::CliResult;
using testing::Q;
using testing::RunCli;
using testing::RunShell;
using testing::Slurp;
using testing::TempDir;

class CliFiles : public ::testing::Test {
protected:
    std::filesystem::path Image(const std::string& name, int w, int h)
    {
        TFMXBitmapEx b(w, h);
        b.Clear(0xFF20A040u);
        const auto f = dir.path() / name;
        EXPECT_TRUE(b.SaveToFileEx(f));
        return f;
    }
    void AllowOverwriting()
    {
        const auto folder = home.path() / "ORBEL PROJECT" / "velura";
        std::filesystem::create_directories(folder);
        std::ofstream(folder / "Setup.ini") << "[Setup]\nFile OverWrite=1\n";
    }
    static int WidthOf(const std::filesystem::path& f)
    {
        TFMXBitmapEx b;
        return b.LoadFromFileEx(f) ? b.Width() : -1;
    }
    TempDir dir, home;
};

TEST_F(CliFiles, ConvertKeepsExistingFilesAndItsOwnInput)
{
    const auto small = Image("small.png", 8, 8);
    const auto self = Image("self.png", 16, 16);
    std::ofstream(dir.path() / "keep.png") << "precious";
    struct Case {
        QStringList args;
        std::filesystem::path kept;    // unchanged
        std::filesystem::path written; // the numbered name
        int width;
    };
    const Case cases[] = {
        {{Q(small), Q(dir.path() / "keep.png")}, dir.path() / "keep.png", dir.path() / "keep_001.png", 8},
        {{Q(self), Q(self), "--resize", "4x4"}, self, dir.path() / "self_001.png", 4},
        {{Q(self), Q(small)}, small, dir.path() / "small_001.png", 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const std::string before = Slurp(c.kept);
        const CliResult r = RunCli(QStringList{"convert"} + c.args, home.path());
        ASSERT_EQ(r.status, 0) << r.err.toStdString();
        EXPECT_EQ(Slurp(c.kept), before);
        EXPECT_EQ(WidthOf(c.written), c.width);
        // Said on standard error, one line naming the new name.
        EXPECT_EQ(r.err.count('\n'), 1) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(Q(c.written.filename()).toUtf8())) << r.err.toStdString();
    }

    // Allowed by the settings, the file is replaced and nothing is said.
    AllowOverwriting();
    const CliResult r = RunCli({"convert", Q(self), Q(self), "--resize", "4x4"}, home.path());
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
    EXPECT_EQ(WidthOf(self), 4);
}

// The command line reads the settings but never makes their folder.
TEST_F(CliFiles, NoCommandMakesTheSettingsFolder)
{
    const auto small = Image("small.png", 8, 8);
    const auto out = [&](const char* name) { return Q(dir.path() / name); };
    const QStringList commands[] = {
        {"info"},
        {"settings"},
        {"settings", "--json"},
        {"convert", Q(small), out("c.tga")},
        {"texture", "--layer", "0=" + Q(small), "-o", out("t.png")},
        {"silhouette", "--side", "1", "--width", "128", "-o", out("s.png")},
        {"bake", "--side", "0", "--source", Q(small), "--size", "512", "--depth", "512", "--xray", "-o", out("b.png")},
    };
    for (const QStringList& args : commands) {
        SCOPED_TRACE(args.join(' ').toStdString());
        const CliResult r = RunCli(args, home.path());
        EXPECT_EQ(r.status, 0) << r.err.toStdString();
        EXPECT_TRUE(std::filesystem::is_empty(home.path())) << "the data folder gained an entry";
    }
}

// A model or image argument that is no readable file is named with what it is, not called
// missing.
TEST_F(CliFiles, ArgumentsThatAreNoFileSayWhatTheyAre)
{
    const auto folder = dir.path() / "folder.obj";
    std::filesystem::create_directory(folder);
    const auto imageFolder = dir.path() / "folder.png";
    std::filesystem::create_directory(imageFolder);
    const auto fifo = dir.path() / "pipe.obj";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto loop = dir.path() / "loop.png";
    std::filesystem::create_symlink(dir.path() / "loop2.png", loop);
    std::filesystem::create_symlink(loop, dir.path() / "loop2.png");
    struct Case {
        QStringList args;
        std::string said;
    };
    const Case cases[] = {
        {{"info", Q(folder)}, "folder.obj: is a folder"},
        {{"info", Q(fifo)}, "pipe.obj: is not a regular file"},
        {{"info", "/dev/zero"}, "/dev/zero: is not a regular file"},
        {{"info", Q(dir.path() / "missing.obj")}, "missing.obj: no such file"},
        {{"info", Q(loop)}, "loop.png: too many levels of symbolic links"},
        {{"convert", Q(loop), Q(dir.path() / "out.png")}, "loop.png: too many levels of symbolic links"},
        {{"convert", Q(imageFolder), Q(dir.path() / "out.png")}, "folder.png: is a folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const CliResult r = RunCli(c.args, home.path());
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(r.err.contains(c.said.c_str())) << r.err.toStdString();
        EXPECT_EQ(r.err.count('\n'), 1) << r.err.toStdString();
    }
}

// Names that are not UTF-8, as a shell passes them: the file is found, the output has the
// very bytes given, and the names printed are those bytes.
TEST_F(CliFiles, NamesThatAreNotUtf8TravelAsTheirBytes)
{
    Image("in\xff.png", 8, 8);
    const std::string cd = "cd '" + dir.path().string() + "' && ";

    // Messages name the file as given.
    const CliResult missing = RunShell(cd + "$CLI info $'missing\\xff.obj'", home.path());
    EXPECT_EQ(missing.status, 1);
    EXPECT_TRUE(missing.err.contains("missing\xff.obj")) << missing.err.toStdString();
    const CliResult refused = RunShell(cd + "$CLI texture -o $'t\\xfe.jpg'", home.path());
    EXPECT_EQ(refused.status, 2);
    EXPECT_TRUE(refused.err.contains("t\xfe.jpg")) << refused.err.toStdString();

    // The command line hands the platform's file layer the bytes given and prints them back.
    const CliResult silhouette = RunShell(cd + "$CLI silhouette --side 0 --width 128 -o $'s\\xfe.png'", home.path());
    ASSERT_EQ(silhouette.status, 0) << silhouette.err.toStdString();
    EXPECT_EQ(silhouette.out, QByteArray("s\xfe.png\n"));
    if (!std::filesystem::exists(dir.path() / "s\xfe.png"))
        GTEST_SKIP() << "the platform's file layer still writes the name as another (not UTF-8 there)";

    const CliResult convert = RunShell(cd + "$CLI convert $'in\\xff.png' $'o\\xfe.png'", home.path());
    ASSERT_EQ(convert.status, 0) << convert.err.toStdString();
    EXPECT_EQ(WidthOf(dir.path() / "o\xfe.png"), 8);
    const CliResult texture = RunShell(cd + "$CLI texture --layer $'0=in\\xff.png' -o $'t\\xfe.png'", home.path());
    ASSERT_EQ(texture.status, 0) << texture.err.toStdString();
    EXPECT_EQ(texture.out, QByteArray("t\xfe.png\n"));
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "t\xfe.png"));
    // The shadow bake reads its --layer the same way.
    const CliResult shadow =
        RunShell(cd + "$CLI shadow --layer $'0=in\\xff.png' --size 512 --depth 512 --seed 1 -o $'h\\xfe.png'", home.path());
    ASSERT_EQ(shadow.status, 0) << shadow.err.toStdString();
    EXPECT_EQ(shadow.out, QByteArray("h\xfe.png\n"));
}

} // namespace
} // namespace velura
