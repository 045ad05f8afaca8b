// velura-cli convert run as a process: files converted by extension, the author kept, and
// one line of reason with the right exit status for everything it cannot do.
#include "imaging/bitmap_ex.h"
#include "support/file_bytes.h"
#include "imaging/resample.h"
#include "support/temp_dir.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <fstream>
#include <random>

namespace velura {
namespace {

using testing::TempDir;

// Writes small images with known pixels, converts them with velura-cli in a process of its own,
// then loads the results and compares them in memory. Convert runs the command and Load reads a
// file back, while RandomImage supplies the pixels. Successful conversions are checked for pixels,
// author and size. Failing ones are checked for exit status, a single line of reason and the
// absence of an output file.
const std::filesystem::path Fixtures = VELURA_FIXTURES;

struct Result {
    int status = -1;
    QByteArray out, err;
};

// Puts the subcommand in front, so callers give only what follows it. No working folder is set, so
// the tests name their own files by full path.
Result Convert(const QStringList& args)
{
    // Settings of its own (none): the machine's own could allow overwriting.
    static const TempDir home;
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_DATA_HOME", QString::fromStdString(home.path().string()));
    p.setProcessEnvironment(env);
    p.start(VELURA_CLI_PATH, QStringList{"convert"} + args);
    // The limit of one minute also turns a run that never ends, such as one reading /dev/zero
    // without stopping, into a recorded failure.
    EXPECT_TRUE(p.waitForFinished(60000));
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
            p.readAllStandardError()};
}

QString Q(const std::filesystem::path& p) { return QString::fromStdString(p.string()); }

using testing::Slurp;

// The seed comes from the size alone, so one size gives the same picture on every run: 33 by 17 is
// seeded with 33 * 31 + 17 = 1040. A failure can thus be repeated.
TFMXBitmapEx RandomImage(int w, int h)
{
    std::mt19937 rng(static_cast<unsigned>(w * 31 + h));
    TFMXBitmapEx b(w, h);
    // About one pixel in four has its top byte, the alpha, cleared while its colour stays random.
    // Such pixels reveal a conversion that drops the colour of fully transparent ones.
    for (auto& px : b.Pixels())
        px = rng() % 4 == 0 ? rng() & 0x00FFFFFFu : rng();
    return b;
}

// A failed load is only recorded, and the caller goes on with the bitmap as it is. Its own checks
// then have to cope with that.
TFMXBitmapEx Load(const std::filesystem::path& file)
{
    TFMXBitmapEx b;
    EXPECT_TRUE(b.LoadFromFileEx(file)) << file;
    return b;
}

TEST(ConvertCommand, ConvertsByExtensionKeepingEveryPixel)
{
    TempDir dir;
    const TFMXBitmapEx image = RandomImage(33, 17);
    ASSERT_TRUE(image.SaveToFileEx(dir.path() / "in.png"));
    // PNG -> TGA -> PSD-free round trip back to PNG: alpha and colour under alpha 0 survive.
    for (const auto& [from, to] : {std::pair{"in.png", "mid.TGA"}, {"mid.TGA", "out.png"}}) {
        // The second pass reads the file the first one wrote, so a failure must end the test at
        // once. The upper-case TGA also shows that the extension is matched in either case.
        const Result r = Convert({Q(dir.path() / from), Q(dir.path() / to)});
        ASSERT_EQ(r.status, 0) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty());
        EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
    }
    // The casts compare the two images as plain Bitmap objects.
    EXPECT_EQ(static_cast<const Bitmap&>(Load(dir.path() / "out.png")), static_cast<const Bitmap&>(image));

    // Into PSD and BMP the colours stay; alpha follows the format.
    for (const char* name : {"out.psd", "out.bmp"}) {
        const Result r = Convert({Q(dir.path() / "in.png"), Q(dir.path() / name)});
        ASSERT_EQ(r.status, 0) << r.err.toStdString();
        const TFMXBitmapEx back = Load(dir.path() / name);
        // Needed before the loop, which would pass without comparing anything if the loaded image
        // were empty.
        ASSERT_EQ(back.Width(), 33);
        for (std::size_t i = 0; i < back.Pixels().size(); ++i)
            ASSERT_EQ(back.Pixels()[i] & 0xFFFFFFu, image.Pixels()[i] & 0xFFFFFFu) << name << " " << i;
    }
}

TEST(ConvertCommand, TheAuthorOfATgaTravelsIntoTheNewTga)
{
    TempDir dir;
    // A file written by other software with its own author, read in place.
    TFMXBitmapEx tagged = RandomImage(4, 4);
    tagged.Author = "Some Artist";
    ASSERT_TRUE(tagged.SaveToFileEx(dir.path() / "in.tga"));
    // Resizing makes the image written a different one from the image read, so the author has to
    // be carried across to it.
    const Result r = Convert({Q(dir.path() / "in.tga"), Q(dir.path() / "out.tga"), "--resize", "8x8"});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(Load(dir.path() / "out.tga").Author, "Some Artist");
    // A PNG has no author: the new TGA carries the program's own.
    ASSERT_EQ(Convert({Q(Fixtures / "png" / "pngsuite" / "primary" / "basn2c08.png"), Q(dir.path() / "p.tga")}).status, 0);
    EXPECT_EQ(Load(dir.path() / "p.tga").Author, "ORBEL PROJECT");
}

TEST(ConvertCommand, ResizesWithTheChosenFilter)
{
    TempDir dir;
    const TFMXBitmapEx image = RandomImage(40, 20);
    ASSERT_TRUE(image.SaveToFileEx(dir.path() / "in.png"));
    // The first case names no filter and expects 5, the default. The -1 and 0 sizes go to the
    // command and to ResizeTo alike, so the test need not know what size results from them.
    const struct {
        QStringList options;
        int w, h, filter;
    } cases[] = {
        {{"--resize", "16x16"}, 16, 16, 5},
        {{"--resize", "10x-1", "--filter", "7"}, 10, -1, 7},
        {{"--resize", "-1x40", "--filter", "9"}, -1, 40, 9},
        {{"--resize", "0x5", "--filter", "1"}, 0, 5, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options.join(' ').toStdString());
        std::filesystem::remove(dir.path() / "out.png"); // else the next one is numbered
        const Result r = Convert(QStringList{Q(dir.path() / "in.png"), Q(dir.path() / "out.png")} + c.options);
        ASSERT_EQ(r.status, 0) << r.err.toStdString();
        Bitmap expected;
        // The expected picture comes from the library's own ResizeTo with the same numbers. This
        // checks that the options reach it unchanged, not the arithmetic of the filters.
        ResizeTo(image, expected, c.w, c.h, c.filter);
        EXPECT_EQ(static_cast<const Bitmap&>(Load(dir.path() / "out.png")), expected);
    }
}

TEST(ConvertCommand, RefusalsExitWithOneLineNamingTheFile)
{
    TempDir dir;
    const auto d = dir.path();
    ASSERT_TRUE(RandomImage(3, 3).SaveToFileEx(d / "good.png"));
    // Starts with the real PNG signature, so the file is recognised by its first bytes and has to
    // fail on what follows them.
    std::ofstream(d / "damaged.png", std::ios::binary) << "\x89PNG\r\n\x1a\n nothing more";
    std::ofstream(d / "picture.gif", std::ios::binary) << "GIF89a";
    std::filesystem::create_directory(d / "folder.png");

    // Status 1 is for work that fails on a file, and 2 for arguments refused beforehand. The
    // border shows in the sizes: 65535x65535 is accepted as an argument and fails later with 1,
    // while 70000x10 ends with 2. Filters 0 and 10 lie just outside the accepted 1 to 9, and
    // --filter without --resize is refused even with the default value 5.
    const struct {
        QStringList args;
        int status;
        QString named; // the file the line must name; empty for argument errors
    } cases[] = {
        {{Q(d / "missing.png"), Q(d / "o.png")}, 1, Q(d / "missing.png")},
        {{Q(d / "damaged.png"), Q(d / "o.png")}, 1, Q(d / "damaged.png")},
        {{Q(d / "folder.png"), Q(d / "o.png")}, 1, Q(d / "folder.png")},
        {{Q(d / "picture.gif"), Q(d / "o.png")}, 1, Q(d / "picture.gif")},
        {{Q(Fixtures / "tga" / "1x1_l_bl_raw.tga"), Q(d / "o.png")}, 1, "1x1_l_bl_raw.tga"},
        {{Q(Fixtures / "tga" / "cross_scan_line.tga"), Q(d / "o.png")}, 1, "cross_scan_line.tga"},
        {{Q(Fixtures / "psd" / "4x4_16bit_rgb.psd"), Q(d / "o.png")}, 1, "4x4_16bit_rgb.psd"},
        {{Q(Fixtures / "jpg" / "malformed_max_size_65535x65535.jpg"), Q(d / "o.png")}, 1, "malformed_max_size"},
        {{"/dev/zero", Q(d / "o.png")}, 1, "/dev/zero"},
        // Output of an unknown kind is refused, not skipped in silence.
        {{Q(d / "good.png"), Q(d / "o.gif")}, 1, Q(d / "o.gif")},
        {{Q(d / "good.png"), Q(d / "o")}, 1, Q(d / "o")},
        {{Q(d / "good.png"), Q(d / "no-folder" / "o.png")}, 1, Q(d / "no-folder" / "o.png")},
        {{Q(d / "good.png"), Q(d / "o.png"), "--resize", "65535x65535"}, 1, Q(d / "o.png")},
        {{}, 2, ""},
        {{Q(d / "good.png")}, 2, ""},
        {{Q(d / "good.png"), Q(d / "o.png"), Q(d / "p.png")}, 2, ""},
        {{Q(d / "good.png"), Q(d / "o.png"), "--resize", "abc"}, 2, ""},
        {{Q(d / "good.png"), Q(d / "o.png"), "--resize", "-1x-1"}, 2, ""},
        {{Q(d / "good.png"), Q(d / "o.png"), "--resize", "70000x10"}, 2, ""},
        {{Q(d / "good.png"), Q(d / "o.png"), "--resize", "8x8", "--filter", "0"}, 2, ""},
        {{Q(d / "good.png"), Q(d / "o.png"), "--resize", "8x8", "--filter", "10"}, 2, ""},
        {{Q(d / "good.png"), Q(d / "o.png"), "--filter", "5"}, 2, ""},
        {{Q(d / "good.png"), Q(d / "o.png"), "--bogus"}, 2, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const Result r = Convert(c.args);
        EXPECT_EQ(r.status, c.status) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty());
        // Together with the check of the last character, one line end means exactly one complete
        // line with nothing after it.
        EXPECT_EQ(r.err.count('\n'), 1) << r.err.toStdString();
        EXPECT_TRUE(r.err.endsWith('\n'));
        // Argument errors have no file to name, and a search for an empty string would succeed
        // whatever was said.
        if (!c.named.isEmpty()) {
            EXPECT_TRUE(QString::fromUtf8(r.err).contains(c.named)) << r.err.toStdString();
        }
        // Checked after every case, so a file left by one refusal is reported under that case and
        // its arguments.
        EXPECT_FALSE(std::filesystem::exists(d / "o.png"));
        EXPECT_FALSE(std::filesystem::exists(d / "o.gif"));
    }

    // Help that was asked for is a success and goes to standard output, unlike the refusals above,
    // which leave it empty.
    const Result help = Convert({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.contains("--resize")) << help.out.toStdString();
    EXPECT_TRUE(help.out.contains("--filter"));
}

// A failed conversion leaves an existing output file whole.
TEST(ConvertCommand, AFailedWriteKeepsThePreviousOutput)
{
    TempDir dir;
    const TFMXBitmapEx image = RandomImage(3, 3);
    ASSERT_TRUE(image.SaveToFileEx(dir.path() / "out.png"));
    // The bytes of the file are kept, not its pixels, so even rewriting the same picture in
    // another encoding would be noticed.
    const std::string before = Slurp(dir.path() / "out.png");
    // The input was never created, so the command fails although the output name is a valid,
    // existing file.
    const Result r = Convert({Q(dir.path() / "missing.tga"), Q(dir.path() / "out.png")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(Slurp(dir.path() / "out.png"), before);
}

} // namespace
} // namespace velura
