// velura-cli shadow and --set: the shadow layer baked and saved, its options refused when
// bad, the seed making runs repeatable on any number of threads, "sumi" with its six settings,
// and one setting overridden for a run without touching the settings file.
#include "cli/support/run_cli.h"
#include "support/temp_dir.h"

#include "imaging/bitmap_ex.h"
#include "platform/files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

namespace velura {
namespace {

using testing::Q;
using testing::RunCli;
using testing::TempDir;

// Bakes shadow layers by running velura-cli shadow as a process, then compares the saved textures
// by pixel or as whole files. Shadow adds the command name and the common options around a test's
// own arguments, and Bytes reads a result back for comparison. All runs of a test share one home,
// so a settings file left there would reach the later ones. The last test stands outside the
// fixture and checks --set on texture, silhouette and bake; it writes a Setup.ini itself, and only
// after the runs that must do without one.
class ShadowCommand : public ::testing::Test {
protected:
    // Small and quick: a 512 texture from a 512 depth map.
    testing::CliResult Shadow(QStringList args, const std::filesystem::path& out)
    {
        // args is a copy, so a caller can pass the same list to several runs. The command name has
        // to come first, before the options.
        args.prepend("shadow");
        args << "--depth" << "512" << "--quiet" << "-o" << Q(out);
        return RunCli(args, home.path());
    }
    static QByteArray Bytes(const std::filesystem::path& f)
    {
        std::ifstream in(f, std::ios::binary);
        // A file that cannot be opened gives an empty array and no error, so two missing files
        // would compare equal. Check the run's status or the file's existence first.
        return QByteArray::fromStdString(std::string(std::istreambuf_iterator<char>(in), {}));
    }
    TempDir dir, home;
};

TEST_F(ShadowCommand, BakesTheShadowLayerAndSavesIt)
{
    const auto out = dir.path() / "lit.png";
    const auto r = Shadow({}, out);
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.trimmed().toStdString(), out.string());
    TFMXBitmapEx lit;
    ASSERT_TRUE(lit.LoadFromFileEx(out));
    // Asserted because the samples below read up to x = 496 on row 256.
    ASSERT_EQ(lit.Width(), 512);
    // The default sphere lit from the front: its front (around u = 0.75 of its map, facing
    // -y) lighter than its back, which only the ambient light reaches.
    const auto grey = [&](int x, int y) { return lit.Pixel(x, y) & 0xFF; };
    const auto back = Shadow({"--light", "0,-5,0"}, dir.path() / "back.png");
    ASSERT_EQ(back.status, 0) << back.err.toStdString();
    TFMXBitmapEx dark;
    ASSERT_TRUE(dark.LoadFromFileEx(dir.path() / "back.png"));
    int differing = 0;
    // Samples the middle row at 32 places, 512 / 16, and adds one for each that differs. More than
    // 8, over a quarter of them, must change when only the light is moved.
    for (int x = 0; x < 512; x += 16)
        differing += grey(x, 256) != (dark.Pixel(x, 256) & 0xFF);
    EXPECT_GT(differing, 8) << "the light's side decides where the sphere is dark";
    EXPECT_FALSE(std::filesystem::exists(home.path() / "ORBEL PROJECT" / "velura" / "Setup.ini"));

    // A layered file names layer 6 "Shadow".
    const auto psd = dir.path() / "lit.psd";
    ASSERT_EQ(Shadow({}, psd).status, 0);
    // Looks for the name in the raw bytes of the file, without parsing its layers.
    EXPECT_TRUE(Bytes(psd).contains("Shadow"));
}

TEST_F(ShadowCommand, LayersLoadedFirstShowUnderTheShadow)
{
    // Red in layer 0 and blue in layer 6: the bake replaces layer 6, so the saved texture is
    // red under the shading, with no blue left.
    const auto red = dir.path() / "red.png", blue = dir.path() / "blue.png";
    for (const auto& [file, colour] : {std::pair{red, 0xFFFF0000u}, std::pair{blue, 0xFF0000FFu}}) {
        TFMXBitmapEx b(40, 20);
        b.Clear(colour);
        ASSERT_TRUE(b.SaveToFileEx(file));
    }
    const auto out = dir.path() / "red-lit.png";
    const auto r = Shadow({"--layer", "0=" + Q(red), "--layer", "6=" + Q(blue)}, out);
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    TFMXBitmapEx lit;
    ASSERT_TRUE(lit.LoadFromFileEx(out));
    int reddish = 0;
    // Samples a 16 by 16 lattice, 8, 40, ... 488 each way, so 256 pixels in all, of which more
    // than 100 must be clearly red.
    for (int y = 8; y < 512; y += 32)
        for (int x = 8; x < 512; x += 32) {
            const TAlphaColor p = lit.Pixel(x, y);
            const int R = static_cast<int>((p >> 16) & 0xFF), G = static_cast<int>((p >> 8) & 0xFF),
                      B = static_cast<int>(p & 0xFF);
            // Black shading passes, as 0 >= 0, and so does darkened red. A pixel of the blue
            // image, 0x0000FF, would fail with 0 >= 255.
            EXPECT_GE(R, B) << x << "," << y;
            reddish += R > G + 100;
        }
    EXPECT_GT(reddish, 100);
}

TEST_F(ShadowCommand, SameSeedSameBytesOnAnyThreadCount)
{
    // Ambient occlusion is switched on by these settings, and the last check of the test holds
    // only if the bake then depends on the seed.
    const QStringList ao{"--set", "AmbientOcclusions/Value=100", "--set", "AmbientOcclusions/Particle=2",
                         "--set", "Shading/SelfShadow=0"};
    const auto a = dir.path() / "a.tga", b = dir.path() / "b.tga", c = dir.path() / "c.tga";
    ASSERT_EQ(Shadow(ao + QStringList{"--seed", "7", "--threads", "1"}, a).status, 0);
    ASSERT_EQ(Shadow(ao + QStringList{"--seed", "7"}, b).status, 0);
    ASSERT_EQ(Shadow(ao + QStringList{"--seed", "8"}, c).status, 0);
    EXPECT_EQ(Bytes(a), Bytes(b));
    // Guards the check before it: if the seed were ignored, a and b would match without proving
    // that the seed makes a run repeatable.
    EXPECT_NE(Bytes(a), Bytes(c));
}

TEST_F(ShadowCommand, ShadingAndLightingNameTheComboItems)
{
    const auto flat = dir.path() / "flat.png", gouraud = dir.path() / "gouraud.png", phong = dir.path() / "phong.png";
    // The same lighting as in the other two runs, in other letter case, so the flat result can
    // differ from them only through its shading.
    ASSERT_EQ(Shadow({"--shading", "FLAT", "--lighting", "Cook-Torrance"}, flat).status, 0);
    ASSERT_EQ(Shadow({"--shading", "gouraud", "--lighting", "cook-torrance"}, gouraud).status, 0);
    ASSERT_EQ(Shadow({"--shading", "phong", "--set", "Shading/LightingType=3"}, phong).status, 0);
    // Equal bytes need two things at once: gouraud and phong shade alike here, and LightingType 3
    // is the item that the name cook-torrance selects.
    EXPECT_EQ(Bytes(gouraud), Bytes(phong));
    EXPECT_NE(Bytes(flat), Bytes(phong));

}

TEST_F(ShadowCommand, SumiTakesItsSixSettings)
{
    // A cube, each side its own square of the texture: ridges on every outer edge.
    const auto cube = dir.path() / "cube.obj";
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before a run reads it.
    std::ofstream(cube) << "v -1 -1 -1\nv 1 -1 -1\nv 1 1 -1\nv -1 1 -1\nv -1 -1 1\nv 1 -1 1\nv 1 1 1\nv -1 1 1\n"
                           "vt 0.02 0.02\nvt 0.31 0.02\nvt 0.31 0.48\nvt 0.02 0.48\n"
                           "f 1/1 4/2 3/3 2/4\nf 5/1 6/2 7/3 8/4\nf 1/1 2/2 6/3 5/4\n"
                           "f 2/1 3/2 7/3 6/4\nf 3/1 4/2 8/3 7/4\nf 4/1 1/2 5/3 8/4\n";
    const auto plain = dir.path() / "plain.tga", thick = dir.path() / "thick.tga", soft = dir.path() / "soft.tga",
               again = dir.path() / "again.tga";
    auto run = [&](QStringList args, const std::filesystem::path& out) {
        const auto r = Shadow(QStringList{"--shading", "sumi", Q(cube)} + args, out);
        EXPECT_EQ(r.status, 0) << r.err.toStdString();
        // Needed for the comparisons below, where two files that were never written would both
        // read as empty and pass as equal.
        EXPECT_TRUE(std::filesystem::exists(out));
    };
    run({}, plain);
    run({"--set", "Sumi/Line=3"}, thick);
    run({"--set", "Sumi/Strength=0", "--set", "Sumi/Edge=0"}, soft);
    // Repeats the plain run on one thread, while the first was left to the default thread count.
    run({"--threads", "1"}, again);
    EXPECT_EQ(Bytes(plain), Bytes(again)) << "no light, no seed: the same bytes on any thread count";
    EXPECT_NE(Bytes(plain), Bytes(thick));
    EXPECT_NE(Bytes(plain), Bytes(soft));
}

TEST_F(ShadowCommand, BadArgumentsExitTwo)
{
    // Each pair is one option and a value it must refuse: a zero, short or non-finite vector, an
    // unknown name, a shading name given as lighting, a negative seed, a setting that is unknown,
    // lacks its section or has a value of the wrong kind, and a layer past 6.
    const char* bad[][2] = {
        {"--light", "0,0,0"},      {"--eye", "1,nan,0"},          {"--light", "1,2"},
        {"--eye", "inf,0,0"},      {"--shading", "toon"},         {"--lighting", "phong"},
        {"--seed", "-1"},          {"--set", "Shading/Nope=1"},   {"--set", "Shading/Ka=abc"},
        {"--set", "Shading/SelfShadow=0.5"}, {"--set", "Ka=0.5"}, {"--layer", "7=x.png"},
    };
    for (const auto& b : bad) {
        SCOPED_TRACE(std::string(b[0]) + " " + b[1]);
        const auto r = Shadow({b[0], b[1]}, dir.path() / "x.png");
        EXPECT_EQ(r.status, 2) << r.err.toStdString();
        EXPECT_TRUE(r.err.startsWith("velura-cli shadow: ")) << r.err.toStdString();
        EXPECT_FALSE(std::filesystem::exists(dir.path() / "x.png"));
    }
}

TEST(SetOption, OverridesOneSettingForTheRunOnEveryCommandThatReadsThem)
{
    TempDir dir, home;
    // A clamped value is said, and the run goes on with the clamped value.
    const auto out = dir.path() / "tex.png";
    // The name is given in lower case and still finds Shading/Ka, which the warning spells in its
    // own form. The value 7 is cut to 1, and the status stays 0.
    auto r = RunCli({"texture", "--set", "Setup/TxWidth=1024", "--set", "shading/ka=7", "-o", Q(out)}, home.path());
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("Shading/Ka=7 is out of its range; 1 is used")) << r.err.toStdString();
    TFMXBitmapEx saved;
    ASSERT_TRUE(saved.LoadFromFileEx(out));
    EXPECT_EQ(saved.Width(), 1024);

    const auto sil = dir.path() / "sil.png";
    r = RunCli({"silhouette", "--side", "0", "--set", "Setup/SoObjWidth=128", "-o", Q(sil)}, home.path());
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    TFMXBitmapEx silhouette;
    ASSERT_TRUE(silhouette.LoadFromFileEx(sil));
    // The width is not the 128 that was set but 255, which is 2 * 128 - 1.
    EXPECT_EQ(silhouette.Width(), 255);

    // Uses the texture saved by the first run as its source, so the bad setting is the only thing
    // to refuse.
    r = RunCli({"bake", "--side", "0", "--source", Q(out), "--set", "Bake/Type=x", "-o", Q(dir.path() / "b.png")},
               home.path());
    EXPECT_EQ(r.status, 2) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("Bake/Type")) << r.err.toStdString();
    // Checked after a clamped, an accepted and a refused override. It has to stay above the lines
    // that write this very file.
    EXPECT_FALSE(std::filesystem::exists(home.path() / "ORBEL PROJECT" / "velura" / "Setup.ini"));

    // The model is turned by the run's rotation as by the settings file's.
    const auto bar = dir.path() / "bar.obj";
    // A bar 2 long and 0.2 thick, ten to one, so that a turn plainly changes its outline.
    std::ofstream(bar) << "v -1 -0.1 -0.1\nv 1 -0.1 -0.1\nv 1 0.1 -0.1\nv -1 0.1 -0.1\nv -1 -0.1 0.1\nv 1 -0.1 0.1\n"
                          "v 1 0.1 0.1\nv -1 0.1 0.1\nf 1 2 3 4\nf 5 6 7 8\nf 1 2 6 5\nf 2 3 7 6\nf 3 4 8 7\nf 4 1 5 8\n";
    const auto silhouetteOf = [&](const QStringList& extra, const std::string& name) {
        const auto file = dir.path() / name;
        const auto run = RunCli(QStringList{"silhouette", Q(bar), "--side", "0", "-o", Q(file)} + extra, home.path());
        EXPECT_EQ(run.status, 0) << run.err.toStdString();
        return ReadSmallFile(file, 1 << 24);
    };
    // Both of these runs must come before Setup.ini is written, or the plain one would be turned
    // as well.
    const auto plain = silhouetteOf({}, "plain.png");
    const auto turned = silhouetteOf({"--set", "Setup/RotateY=90", "--set", "Setup/RotateZ=45"}, "turned.png");
    // An ofstream does not create folders, and no run so far has had to make this one.
    std::filesystem::create_directories(home.path() / "ORBEL PROJECT" / "velura");
    std::ofstream(home.path() / "ORBEL PROJECT" / "velura" / "Setup.ini") << "[Setup]\nRotateY=90\nRotateZ=45\n";
    EXPECT_EQ(silhouetteOf({}, "file.png"), turned);
    // Shows that the rotation has an effect; without it, the equality above could hold with both
    // ways of setting it ignored.
    EXPECT_NE(plain, turned);
}

} // namespace
} // namespace velura
