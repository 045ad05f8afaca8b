// velura-cli starts without Qt's GUI library and the libraries below it: a bake reads and
// writes PNG files without them, and only Qt's own codecs (a JPEG) load the Qt GUI module.
#include "cli/support/run_cli.h"
#include "support/temp_dir.h"

#include "imaging/bitmap_ex.h"

#include <gtest/gtest.h>

namespace velura {
namespace {

using testing::RunShell;
using testing::TempDir;

// Libraries that only Qt's GUI library brings into a process.
const char* const GuiOnly[] = {"libQt6Gui", "libEGL", "libGLX", "libOpenGL", "libX11", "libxcb", "libfontconfig",
                               "libfreetype", "libharfbuzz", "libxkbcommon"};

TEST(CliStartup, TheProgramNeedsNoGuiLibrary)
{
    TempDir home;
    // The libraries the program names, and all that the loader brings in for them.
    for (const char* script : {"readelf -d \"$CLI\" | grep NEEDED", "LD_TRACE_LOADED_OBJECTS=1 \"$CLI\""}) {
        const auto r = RunShell(script, home.path());
        ASSERT_EQ(r.status, 0) << script << ": " << r.err.toStdString();
        const std::string listed = r.out.toStdString();
        EXPECT_NE(listed.find("libQt6Core"), std::string::npos) << script << ":\n" << listed;
        for (const char* library : GuiOnly)
            EXPECT_EQ(listed.find(library), std::string::npos) << script << " lists " << library << ":\n" << listed;
    }
}

TEST(CliStartup, ABakeLoadsNoGuiLibraryWhereAJpegLoadsTheModule)
{
    TempDir dir, home;
    TFMXBitmapEx source(32, 32);
    source.Clear(0xFFFF0000u);
    ASSERT_TRUE(source.SaveToFileEx(dir.path() / "red.png"));
    const std::string at = "cd '" + dir.path().string() + "' && LD_DEBUG=files ";

    // The loader's report of every library it loads goes to standard error.
    const auto bake = RunShell(at + "\"$CLI\" bake --side 0 --source red.png --size 512 --depth 512 -o baked.png", home.path());
    ASSERT_EQ(bake.status, 0) << bake.err.toStdString();
    const std::string bakeLoads = bake.err.toStdString();
    EXPECT_NE(bakeLoads.find("libtbb"), std::string::npos) << "no report of the loader";
    EXPECT_EQ(bakeLoads.find("libvelura_qtgui"), std::string::npos);
    EXPECT_EQ(bakeLoads.find("libQt6Gui"), std::string::npos);

    const auto convert = RunShell(at + "\"$CLI\" convert red.png red.jpg", home.path());
    ASSERT_EQ(convert.status, 0) << convert.err.toStdString();
    EXPECT_NE(convert.err.indexOf("libvelura_qtgui"), -1);
    TFMXBitmapEx jpeg;
    ASSERT_TRUE(jpeg.LoadFromFileEx(dir.path() / "red.jpg"));
    EXPECT_EQ(jpeg.Width(), 32);
}

} // namespace
} // namespace velura
