// velura-cli texture: images into layers of every object, saved as the window saves them.
#include "cli/support/run_cli.h"
#include "support/temp_dir.h"

#include "imaging/bitmap_ex.h"

#include <fstream>

#include <gtest/gtest.h>

namespace velura {
namespace {

using testing::Q;
using testing::RunCli;
using testing::TempDir;

// Runs velura-cli texture as a process and checks the saved texture, the two output streams and
// the exit status. Image puts 40 x 20 pictures of one colour in dir as layer input, and home
// serves as the data folder, so a settings file written by a run would show up there. Files stay
// in dir between the runs of a test, and the numbering check relies on that.
class TextureCommand : public ::testing::Test {
protected:
    std::filesystem::path Image(const std::string& name, TAlphaColor colour)
    {
        TFMXBitmapEx b(40, 20);
        b.Clear(colour);
        const auto f = dir.path() / name;
        EXPECT_TRUE(b.SaveToFileEx(f));
        return f;
    }
    TempDir dir, home;
};

TEST_F(TextureCommand, LayersMergedIntoTheSavedTexture)
{
    const auto red = Image("red.png", 0xFFFF0000u);
    const auto out = dir.path() / "tex.png";
    const auto r = RunCli({"texture", "--layer", "2=" + Q(red), "--size", "1024", "-o", Q(out)}, home.path());
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.trimmed().toStdString(), out.string());
    TFMXBitmapEx saved;
    ASSERT_TRUE(saved.LoadFromFileEx(out));
    EXPECT_EQ(saved.Width(), 1024);
    // The point lies far outside the 40 x 20 source, so red here shows that the image was spread
    // over the texture and not just copied into a corner.
    EXPECT_EQ(saved.Pixel(700, 300), 0xFFFF0000u);

    // An existing name is numbered, and the renaming is said on standard error.
    const auto again = RunCli({"texture", "--layer", "2=" + Q(red), "-o", Q(out)}, home.path());
    ASSERT_EQ(again.status, 0) << again.err.toStdString();
    // The first run's tex.png is still in place, so the second save moves on to _001, and standard
    // output gives the name really used.
    EXPECT_EQ(again.out.trimmed().toStdString(), (dir.path() / "tex_001.png").string());
    EXPECT_TRUE(again.err.contains("tex_001.png")) << again.err.toStdString();
    // The run's size did not reach the settings.
    EXPECT_FALSE(std::filesystem::exists(home.path() / "ORBEL PROJECT" / "velura" / "Setup.ini"));
}

TEST_F(TextureCommand, LayeredFileWithGrid)
{
    const auto blue = Image("blue.tga", 0xFF0000FFu);
    const auto out = dir.path() / "tex.psd";
    const auto r = RunCli({"texture", "--layer", "0=" + Q(blue), "--layer", "6=" + Q(blue), "--grid", "on", "-o", Q(out)},
                          home.path());
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    std::ifstream in(out, std::ios::binary);
    // Zero-filled, so a file that is missing or too short compares unequal to the signature that
    // opens every PSD file.
    char signature[4] = {};
    in.read(signature, 4);
    EXPECT_EQ(std::string(signature, 4), "8BPS");
}

TEST_F(TextureCommand, RefusalsSayWhyOnOneLine)
{
    const auto red = Image("red.png", 0xFFFF0000u);
    struct Case {
        QStringList args;
        int status;
    };
    // Status 2 is for arguments wrong in themselves, such as layer 7, a missing -o or the size
    // 700; status 1 is for paths that cannot be read or written.
    const Case cases[] = {
        {{"texture", "--layer", "7=" + Q(red), "-o", Q(dir.path() / "t.png")}, 2},
        {{"texture", "--layer", Q(red), "-o", Q(dir.path() / "t.png")}, 2},
        {{"texture", "--layer", "1=" + Q(red)}, 2},
        {{"texture", "-o", Q(dir.path() / "t.jpg")}, 2},
        {{"texture", "--size", "700", "-o", Q(dir.path() / "t.png")}, 2},
        {{"texture", "--grid", "maybe", "-o", Q(dir.path() / "t.png")}, 2},
        {{"texture", "--layer", "1=" + Q(dir.path() / "missing.png"), "-o", Q(dir.path() / "t.png")}, 1},
        {{"texture", Q(dir.path() / "missing.obj"), "-o", Q(dir.path() / "t.png")}, 1},
        {{"texture", "-o", Q(dir.path() / "no" / "folder" / "t.png")}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const auto r = RunCli(c.args, home.path());
        EXPECT_EQ(r.status, c.status) << r.err.toStdString();
        EXPECT_EQ(r.err.count('\n'), 1) << r.err.toStdString();
        // Standard output lists saved files, so a refused run must leave it empty and a script
        // reading it gets no path.
        EXPECT_TRUE(r.out.isEmpty());
    }
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "t.png"));
}

} // namespace
} // namespace velura
