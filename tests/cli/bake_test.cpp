// velura-cli bake and silhouette: sources baked from sides onto the textures of every object
// and saved as the window saves them; the silhouette template; refusals.
#include "cli/support/run_cli.h"
#include "support/model_builders.h"
#include "support/temp_dir.h"

#include "imaging/bitmap_ex.h"
#include "platform/files.h"

#include <gtest/gtest.h>

#include <cmath>

namespace velura {
namespace {

using testing::Q;
using testing::RunCli;
using testing::TempDir;

// Runs the bake and silhouette commands end to end and judges them by exit status, by the lines on
// each output stream and by the images saved. Each test writes its sources and results in one
// folder and passes another to the run as its home, where the settings would appear. The sources
// are of one flat colour, so the colour of a texel tells which side it was baked from.
constexpr TAlphaColor Red = 0xFFFF0000u;
constexpr TAlphaColor Blue = 0xFF0000FFu;

class BakeCommand : public ::testing::Test {
protected:
    std::filesystem::path Image(const std::string& name, TAlphaColor colour)
    {
        TFMXBitmapEx b(32, 32);
        b.Clear(colour);
        const auto f = dir.path() / name;
        // EXPECT and not ASSERT, which returns without a value and so cannot stand in a function
        // that returns a path.
        EXPECT_TRUE(b.SaveToFileEx(f));
        return f;
    }
    static QStringList Lines(const QByteArray& text)
    {
        // Empty parts are dropped, so the newline after the last path adds no blank entry to the
        // comparison.
        return QString::fromUtf8(text).split('\n', Qt::SkipEmptyParts);
    }
    // Compares alpha and colour together, so a texel blended even slightly with another colour is
    // not counted.
    static int CountColour(const Bitmap& b, TAlphaColor colour)
    {
        int n = 0;
        for (TAlphaColor c : b.Pixels())
            n += (c == colour);
        return n;
    }
    // Built anew with the fixture for each test; the silhouette test counts on front.png not being
    // there before its first run.
    TempDir dir, home;
};

TEST_F(BakeCommand, SphereFromFrontAndBackIntoOneFileWhateverTheThreads)
{
    const auto red = Image("red.png", Red);
    const auto blue = Image("blue.tga", Blue);
    const auto out = dir.path() / "sphere.png";
    // Each --source belongs to the --side before it, so red goes to side 0 and blue to side 3. The
    // closing -o has no value yet: each run appends its own file.
    const QStringList bake{"bake", "--side", "0", "--source", Q(red), "--side", "3", "--source", Q(blue), "--rect",
                           "-1,-1,2,2", "--size", "512", "--depth", "512", "-o"};
    const auto r = RunCli(bake + QStringList{Q(out)}, home.path());
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(Lines(r.out), QStringList{Q(out)});
    EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString(); // no bar: standard error is no terminal

    TFMXBitmapEx saved;
    ASSERT_TRUE(saved.LoadFromFileEx(out));
    // Ends the test on a wrong width, since the loop below reads columns up to 511.
    ASSERT_EQ(saved.Width(), 512);
    // Faces well inside the front take the front's source, those at the back the back's.
    const TOBJStates sphere = test::SphereModel();
    int front = 0, back = 0;
    for (const TObjFace& f : sphere.CS[0].f) {
        // The mean y of the corners sorts the faces: below -0.5 is front, above 0.5 is back. Those
        // between are not checked, as either source may show there.
        const double y = (f.v[0][1] + f.v[1][1] + f.v[2][1]) / 3;
        const double u = (f.t[0][0] + f.t[1][0] + f.t[2][0]) / 3, v = (f.t[0][1] + f.t[1][1] + f.t[2][1]) / 3;
        // Scaling by 511 spreads 0 .. 1 over the texels 0 .. 511; a mean u of 0.5 gives 255.5,
        // which lround takes to 256.
        const TAlphaColor texel = saved.Pixel(static_cast<int>(std::lround(u * 511)), static_cast<int>(std::lround(v * 511)));
        if (y < -0.5) {
            ++front;
            EXPECT_EQ(texel, Red);
        } else if (y > 0.5) {
            ++back;
            EXPECT_EQ(texel, Blue);
        }
    }
    // Without these counts the test would pass even if no face lay beyond either bound and no
    // colour was compared.
    EXPECT_GT(front, 100);
    EXPECT_GT(back, 100);

    // One worker thread gives the same bytes as all cores.
    const auto single = dir.path() / "single.png";
    const auto one = RunCli(bake + QStringList{Q(single), "--threads", "1", "--quiet"}, home.path());
    ASSERT_EQ(one.status, 0) << one.err.toStdString();
    EXPECT_EQ(ReadSmallFile(single, 1 << 24), ReadSmallFile(out, 1 << 24));
    // The run's sizes did not reach the settings.
    EXPECT_FALSE(std::filesystem::exists(home.path() / "ORBEL PROJECT" / "velura" / "Setup.ini"));
}

TEST_F(BakeCommand, ModelOfSeveralObjectsWritesNumberedFiles)
{
    const auto red = Image("red.png", Red);
    const std::filesystem::path model = std::filesystem::path(VELURA_FIXTURES) / "obj" / "assimp" / "spider.obj";
    const auto out = dir.path() / "spider.tga";
    const auto r = RunCli({"bake", Q(model), "--side", "1", "--source", Q(red), "--xray", "--size", "512", "--depth",
                           "512", "-o", Q(out)},
                          home.path());
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    QStringList expected;
    // The model's four objects are numbered from 00 between stem and extension, so spider.tga
    // becomes spider-00.tga and so on. The printed lines must come in this order too.
    for (const char* n : {"00", "01", "02", "03"})
        expected << Q(dir.path() / ("spider-" + std::string(n) + ".tga"));
    EXPECT_EQ(Lines(r.out), expected);
    for (const QString& file : expected) {
        SCOPED_TRACE(file.toStdString());
        TFMXBitmapEx saved;
        ASSERT_TRUE(saved.LoadFromFileEx(file.toStdString()));
        EXPECT_EQ(saved.Width(), 512);
        EXPECT_GT(CountColour(saved, Red), 0); // seen through from the right, every object takes the source
    }
}

TEST_F(BakeCommand, SilhouetteTemplate)
{
    const auto out = dir.path() / "front.png";
    const auto r = RunCli({"silhouette", "--side", "0", "--width", "130", "-o", Q(out)}, home.path());
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(Lines(r.out), QStringList{Q(out)});
    TFMXBitmapEx png;
    ASSERT_TRUE(png.LoadFromFileEx(out));
    // A width of 130 gives 2 * 130 - 1 = 259 pixels each way, so there is a true middle pixel at
    // 129.
    ASSERT_EQ(png.Width(), 259);
    ASSERT_EQ(png.Height(), 259);
    // Comparing with 0 covers alpha as well: the corners, outside the outline, must be fully
    // transparent.
    for (const auto& [x, y] : {std::pair{0, 0}, {258, 0}, {0, 258}, {258, 258}})
        EXPECT_EQ(png.Pixel(x, y), 0u);
    // The shift leaves only alpha, so the middle must be opaque whatever its colour.
    EXPECT_EQ(png.Pixel(129, 129) >> 24, 0xFFu);

    // An existing name is numbered and said on standard error.
    const auto again = RunCli({"silhouette", "--side", "0", "--width", "130", "-o", Q(out)}, home.path());
    ASSERT_EQ(again.status, 0) << again.err.toStdString();
    // Standard output names the file really written, not the one asked for, and the status stays
    // 0.
    EXPECT_EQ(Lines(again.out), QStringList{Q(dir.path() / "front_001.png")});
    EXPECT_TRUE(again.err.contains("front_001.png")) << again.err.toStdString();
}

TEST_F(BakeCommand, RefusalsSayWhyOnOneLine)
{
    // A readable source, so that a case using it is refused for its own fault and not for the
    // image.
    const auto red = Image("red.png", Red);
    const QString t = Q(dir.path() / "t.png");
    struct Case {
        QStringList args;
        int status;
    };
    // Status 2 stands for arguments that are not accepted, such as side 6 or a --rect of three
    // numbers, and status 1 for a well-formed command whose file cannot be read or written. Order
    // counts too: a --source or --rect ahead of its --side gives 2.
    const Case cases[] = {
        {{"bake", "--side", "0", "--source", Q(red)}, 2},
        {{"bake", "--side", "0", "--source", Q(red), "-o", Q(dir.path() / "t.jpg")}, 2},
        {{"bake", "-o", t}, 2},
        {{"bake", "--side", "6", "--source", Q(red), "-o", t}, 2},
        {{"bake", "--source", Q(red), "--side", "0", "-o", t}, 2},
        {{"bake", "--side", "0", "--side", "1", "--source", Q(red), "-o", t}, 2},
        {{"bake", "--side", "0", "--source", Q(red), "--rect", "0,0,1", "-o", t}, 2},
        {{"bake", "--side", "0", "--source", Q(red), "--rect", "0,0,11,1", "-o", t}, 2},
        {{"bake", "--rect", "0,0,1,1", "--side", "0", "--source", Q(red), "-o", t}, 2},
        {{"bake", "--side", "0", "--source", Q(red), "--size", "700", "-o", t}, 2},
        {{"bake", "--side", "0", "--source", Q(red), "--depth", "100", "-o", t}, 2},
        {{"bake", "--side", "0", "--source", Q(red), "--threads", "0", "-o", t}, 2},
        {{"silhouette", "-o", t}, 2},
        {{"silhouette", "--side", "0", "--width", "100", "-o", t}, 2},
        {{"silhouette", "--side", "0", "-o", Q(dir.path() / "t.psd")}, 2},
        {{"bake", "--side", "0", "--source", Q(dir.path() / "missing.png"), "-o", t}, 1},
        // Sources are read while the model is; a failing one is said at its side's turn.
        {{"bake", "--side", "0", "--source", Q(red), "--side", "5", "--source", Q(dir.path() / "missing.png"), "-o", t},
         1},
        {{"bake", Q(dir.path() / "missing.obj"), "--side", "0", "--source", Q(red), "-o", t}, 1},
        {{"bake", "--side", "0", "--source", Q(red), "--size", "512", "--depth", "512", "-o",
          Q(dir.path() / "no" / "folder" / "t.png")},
         1},
        {{"silhouette", "--side", "2", "-o", Q(dir.path() / "no" / "folder" / "t.png")}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const auto r = RunCli(c.args, home.path());
        EXPECT_EQ(r.status, c.status) << r.err.toStdString();
        // Exactly one newline, so a usage text or a second message after the reason would fail
        // here.
        EXPECT_EQ(r.err.count('\n'), 1) << r.err.toStdString();
        // Standard output lists the files written, and a refused run has none to list.
        EXPECT_TRUE(r.out.isEmpty());
    }
    // Checked once after the loop, since most cases share this output name and a file left by one
    // of them would still be there.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "t.png"));
}

} // namespace
} // namespace velura
