// velura-cli --layers-from and --layers-out: a texture's layers back from a PSD file, and each
// visible layer written as a transparent PNG file of its own by texture, bake and shadow.
#include "cli/support/run_cli.h"
#include "support/temp_dir.h"

#include "imaging/bitmap_ex.h"
#include "imaging/psd_layers.h"

#include <gtest/gtest.h>

namespace velura {
namespace {

using testing::Q;
using testing::RunCli;
using testing::TempDir;
namespace fs = std::filesystem;

// Takes texture layers through velura-cli and back: small images go in with --layer, come out in a
// PSD file and as separate PNG files, and the PSD file is read in again with --layers-from. Image
// makes the inputs in dir, Layers reads a saved PSD file for comparison, and home is handed to
// RunCli as the data folder, apart from the output. The runs within a test share both folders, so
// their order matters wherever a file is numbered or overwritten.
class LayerFilesCommand : public ::testing::Test {
protected:
    fs::path Image(const std::string& name, TAlphaColor colour)
    {
        TFMXBitmapEx b(40, 20);
        b.Clear(colour);
        // One nearly transparent white pixel, alpha 0x20, breaks up the flat colour, so even an
        // image made with an opaque colour holds a partial alpha.
        b.SetPixel(3, 4, 0x20FFFFFFu);
        const auto f = dir.path() / name;
        // An ASSERT macro returns without a value, so a helper that returns a path has to use
        // EXPECT: a failed save is reported here and the test goes on.
        EXPECT_TRUE(b.SaveToFileEx(f));
        return f;
    }
    static TPSDLayers Layers(const fs::path& file)
    {
        TPSDLayers psd;
        std::string failure;
        EXPECT_TRUE(ReadPSDLayers(file, psd, &failure)) << failure;
        return psd;
    }
    TempDir dir, home;
};

TEST_F(LayerFilesCommand, LayersGoOutAsPngsAndComeBackFromThePsd)
{
    const auto red = Image("red.png", 0xC0FF0000u);
    const auto blue = Image("blue.png", 0xFF0000FFu);
    const auto psd = dir.path() / "tex.psd";
    const auto layers = dir.path() / "layers";
    const auto r = RunCli({"texture", "--layer", "1=" + Q(red), "--layer", "6=" + Q(blue), "--size", "512", "--grid", "off", "-o", Q(psd),
                           "--layers-out", Q(layers)},
                          home.path());
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    // Standard output names one file a line, the saved texture first and then its layer files.
    // Layer 1 keeps its number in the file name, while layer 6 goes by Shadow.
    EXPECT_EQ(r.out.toStdString(), psd.string() + "\n" + (layers / "tex-00-1.png").string() + "\n"
                                       + (layers / "tex-00-Shadow.png").string() + "\n");
    // Each file holds what the PSD file holds of its layer, alpha included.
    const TPSDLayers written = Layers(psd);
    // Three layers for two --layer options: index 0 has no PNG file here, and indexes 1 and 2 are
    // matched with the two files below. The size is asserted because the loop indexes into the
    // list.
    ASSERT_EQ(written.Layers.size(), 3u);
    const std::pair<const char*, int> files[] = {{"tex-00-1.png", 1}, {"tex-00-Shadow.png", 2}};
    for (const auto& [name, index] : files) {
        SCOPED_TRACE(name);
        TFMXBitmapEx png;
        ASSERT_TRUE(png.LoadFromFileEx(layers / name));
        EXPECT_TRUE(static_cast<const Bitmap&>(png) == written.Layers[static_cast<std::size_t>(index)].Pixels);
    }

    // Loaded back from the PSD file, saved again: the same layers, byte for byte.
    const auto back = dir.path() / "back.psd";
    const auto again = RunCli({"texture", "--layers-from", Q(psd), "--size", "512", "--grid", "off", "-o", Q(back)}, home.path());
    ASSERT_EQ(again.status, 0) << again.err.toStdString();
    const TPSDLayers reread = Layers(back);
    // Asserted, not expected: the loop runs to the length of reread but indexes written as well.
    ASSERT_EQ(reread.Layers.size(), written.Layers.size());
    for (std::size_t i = 0; i < reread.Layers.size(); ++i) {
        EXPECT_EQ(reread.Layers[i].Name, written.Layers[i].Name);
        EXPECT_TRUE(reread.Layers[i].Pixels == written.Layers[i].Pixels) << i;
    }

    // An existing layer file is numbered, unless the settings allow overwriting.
    const auto numbered = RunCli({"texture", "--layers-from", "0=" + Q(psd), "-o", Q(dir.path() / "tex.png"),
                                  "--layers-out", Q(layers)},
                                 home.path());
    ASSERT_EQ(numbered.status, 0) << numbered.err.toStdString();
    EXPECT_TRUE(numbered.out.contains("tex-00-1_001.png")) << numbered.out.toStdString();
    EXPECT_TRUE(numbered.err.contains("tex-00-1_001.png")) << numbered.err.toStdString();
    // The texture's own name is new, tex.tga, but its stem is still tex, so the layer files meet
    // the names already in the folder. With overwriting on they keep those names.
    const auto replaced = RunCli({"texture", "--layers-from", Q(psd), "-o", Q(dir.path() / "tex.tga"), "--set",
                                  "Setup/File OverWrite=1", "--layers-out", Q(layers)},
                                 home.path());
    ASSERT_EQ(replaced.status, 0) << replaced.err.toStdString();
    EXPECT_TRUE(replaced.out.contains((layers / "tex-00-Shadow.png").string().c_str())) << replaced.out.toStdString();
    // Two files from the first run and two numbered ones from the second; the third run replaced
    // its two and added none, so 2 + 2 + 0 = 4.
    EXPECT_EQ(std::distance(fs::directory_iterator(layers), fs::directory_iterator()), 4);
}

TEST_F(LayerFilesCommand, FilesTheLayersCannotComeFromAreRefusedOnOneLine)
{
    const fs::path fixtures = fs::path(VELURA_FIXTURES) / "psd";
    // Status 2 goes with arguments refused as such, status 1 with a file that cannot serve. No
    // x.png is ever made, so its refusal with 2 rests on the name alone.
    const struct {
        QStringList args;
        int status;
        const char* says;
    } cases[] = {
        {{"--layers-from", Q(fixtures / "16bit5x5.psd")}, 1, "16 bits a channel"},
        {{"--layers-from", Q(fixtures / "hopper.psd")}, 1, "none of its layers is named"},
        {{"--layers-from", Q(dir.path() / "missing.psd")}, 1, "missing.psd"},
        {{"--layers-from", "3=" + Q(fixtures / "hopper.psd")}, 1, "no object 3"},
        {{"--layers-from", Q(dir.path() / "x.png")}, 2, "takes a PSD file"},
        {{"--layers-out", ""}, 2, "takes a folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.says);
        // Each case starts from a command with a usable -o, which leaves the case's own option as
        // the reason for the refusal.
        QStringList args{"texture", "-o", Q(dir.path() / "out.png")};
        args += c.args;
        const auto r = RunCli(args, home.path());
        EXPECT_EQ(r.status, c.status);
        EXPECT_TRUE(r.err.contains(c.says)) << r.err.toStdString();
        EXPECT_EQ(r.err.count('\n'), 1) << r.err.toStdString();
        EXPECT_FALSE(fs::exists(dir.path() / "out.png"));
    }
}

TEST_F(LayerFilesCommand, BakeAndShadowWriteTheirLayers)
{
    const auto red = Image("red.png", 0xFFFF0000u);
    const auto layers = dir.path() / "layers";
    const auto bake = RunCli({"bake", "--side", "0", "--source", Q(red), "--size", "512", "--depth", "512", "--quiet", "-o",
                              Q(dir.path() / "baked.png"), "--layers-out", Q(layers)},
                             home.path());
    ASSERT_EQ(bake.status, 0) << bake.err.toStdString();
    TFMXBitmapEx png;
    ASSERT_TRUE(png.LoadFromFileEx(layers / "baked-00-0.png"));
    EXPECT_EQ(png.Width(), 512);
    // Baked texels are the source's red; the rest stays transparent.
    bool redSeen = false, clearSeen = false;
    // One exact match of each kind is enough. Not every pixel can be asked to be red or clear,
    // since the source also holds the white pixel that Image sets.
    for (const TAlphaColor p : png.Pixels()) {
        redSeen = redSeen || p == 0xFFFF0000u;
        // Alpha is the top byte: 0xFFFF0000 >> 24 is 0xFF, opaque, and 0 means fully transparent
        // whatever the colour bytes hold.
        clearSeen = clearSeen || (p >> 24) == 0;
    }
    EXPECT_TRUE(redSeen && clearSeen);

    // Writes into the folder the bake used; the stem shade keeps its files apart from the baked
    // ones.
    const auto shadow = RunCli({"shadow", "--seed", "1", "--size", "512", "--depth", "512", "--quiet", "-o",
                                Q(dir.path() / "shade.png"), "--layers-out", Q(layers)},
                               home.path());
    ASSERT_EQ(shadow.status, 0) << shadow.err.toStdString();
    EXPECT_TRUE(fs::exists(layers / "shade-00-Shadow.png"));
}

} // namespace
} // namespace velura
