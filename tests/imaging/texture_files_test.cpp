// The files of a texture: numbered names and their messages, merged PNG and TGA files, the
// layered PSD file as another program reads it, and failed writes that leave nothing behind.
#include "imaging/texture_files.h"
#include "support/file_bytes.h"
#include "support/pillow.h"

#include "imaging/bitmap_ex.h"
#include "imaging/psd.h"
#include "imaging/tga.h"
#include "imaging/tx_class.h"
#include "platform/file_error.h"
#include "platform/message_sink.h"
#include "support/temp_dir.h"
#include "support/thread_modes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace velura {
namespace {

namespace fs = std::filesystem;

class RecordingSink final : public IMessageSink {
public:
    std::vector<std::string> warnings, errors;
    void ShowWarning(const std::string& text) override { warnings.push_back(text); }
    void ShowError(const std::string& text) override { errors.push_back(text); }
};

void Touch(const fs::path& p) { std::ofstream(p, std::ios::binary) << "old"; }

using testing::Slurp;

std::vector<std::string> Entries(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string Renamed(const std::string& name) { return "File name was renamed to \"" + name + "\"."; }

struct NameCase {
    const char* why;
    std::vector<std::string> existing;
    std::string name, ext;
    bool overwrite;
    std::string expected; // file name without folder
    bool renamed;
};

TEST(UniqueFileName, NumbersNamesThatAreTaken)
{
    const std::vector<NameCase> cases = {
        {"free", {}, "tex", ".png", false, "tex.png", false},
        {"taken", {"tex.png"}, "tex", ".png", false, "tex_001.png", true},
        {"a suffix counts on", {"tex_001.png", "tex_002.png"}, "tex_001", ".png", false, "tex_003.png", true},
        {"a suffix counts on from its own number", {"tex_005.png"}, "tex_005", ".png", false, "tex_006.png", true},
        {"a free name with a suffix stays", {}, "tex_005", ".png", false, "tex_005.png", false},
        {"letters are no suffix", {"tex_abc.png"}, "tex_abc", ".png", false, "tex_abc_001.png", true},
        {"000 is no suffix", {"tex_000.png"}, "tex_000", ".png", false, "tex_000_001.png", true},
        {"a sign is no suffix", {"tex_+12.png"}, "tex_+12", ".png", false, "tex_+12_001.png", true},
        {"numbers grow past three digits", {"tex_999.png"}, "tex_999", ".png", false, "tex_1000.png", true},
        {"a bare suffix counts on within its folder", {"_001.png"}, "_001", ".png", false, "_002.png", true},
        {"other extensions do not count", {"tex.tga"}, "tex", ".png", false, "tex.png", false},
        {"a folder of that name is taken", {"dir:tex.png"}, "tex", ".png", false, "tex_001.png", true},
        {"overwriting keeps the name", {"tex.png"}, "tex", ".png", true, "tex.png", false},
        {"a name given with its extension", {"tex.png"}, "tex.PNG", ".png", false, "tex_001.png", true},
        {"other dots belong to the name", {"v1.png"}, "v1.2", ".png", false, "v1.2.png", false},
        {"no extension", {"tex"}, "tex", "", false, "tex_001", true},
    };
    for (const NameCase& c : cases) {
        testing::TempDir dir;
        for (const std::string& e : c.existing) {
            if (e.rfind("dir:", 0) == 0)
                fs::create_directory(dir.path() / e.substr(4));
            else
                Touch(dir.path() / e);
        }
        TRenameMessages messages;
        const fs::path result = UniqueFileName(dir.path() / c.name, c.ext, c.overwrite, messages);
        EXPECT_EQ(result, dir.path() / c.expected) << c.why;
        EXPECT_EQ(messages.Text(), c.renamed ? Renamed(c.expected) : "") << c.why;
    }
}

TEST(RenameMessages, CollectLinesAndAreShownOnceInOneBox)
{
    testing::TempDir dir;
    Touch(dir.path() / "a.png");
    Touch(dir.path() / "b.tga");
    TRenameMessages messages;
    UniqueFileName(dir.path() / "a", ".png", false, messages);
    UniqueFileName(dir.path() / "c", ".png", false, messages);
    UniqueFileName(dir.path() / "b", ".tga", false, messages);
    EXPECT_EQ(messages.Text(), Renamed("a_001.png") + "\r\n" + Renamed("b_001.tga"));

    RecordingSink sink;
    ShowRenameMessages(messages, sink);
    ShowRenameMessages(messages, sink); // nothing left: no second box
    EXPECT_EQ(sink.warnings, std::vector<std::string>{Renamed("a_001.png") + "\r\n" + Renamed("b_001.tga")});
    EXPECT_TRUE(sink.errors.empty());
    EXPECT_TRUE(messages.empty());
}

Bitmap Pattern(int w, int h, unsigned seed)
{
    Bitmap b(w, h);
    unsigned v = seed;
    for (TAlphaColor& p : b.Pixels()) {
        v = v * 1664525u + 1013904223u;
        p = v;
    }
    return b;
}

// The TGA header's depth byte and the author text of its extension area.
std::pair<int, std::string> TgaDepthAndAuthor(const fs::path& file)
{
    Bitmap read;
    const std::string author = ReadTGAFile(file, read);
    return {static_cast<unsigned char>(Slurp(file).at(16)), author};
}

TEST(SaveMergedImage, PngOrTgaByExtensionUnderAFreeName)
{
    testing::TempDir dir;
    const Bitmap image = Pattern(20, 10, 1);
    TRenameMessages messages;
    const TTextureOptions options;

    fs::path png = dir.path() / "shot.PNG";
    SaveMergedImage(png, image, options, messages);
    EXPECT_EQ(png, dir.path() / "shot.png");
    TFMXBitmapEx read;
    ASSERT_TRUE(read.LoadFromFileEx(png));
    EXPECT_TRUE(static_cast<const Bitmap&>(read) == image); // alpha kept

    for (const char* name : {"shot.tga", "shot.jpg"}) {
        fs::path tga = dir.path() / name;
        SaveMergedImage(tga, image, options, messages);
        ASSERT_EQ(tga.extension(), ".tga") << name;
        EXPECT_EQ(TgaDepthAndAuthor(tga), (std::pair<int, std::string>{32, "ORBEL PROJECT Ver.3.0"})) << name;
        TFMXBitmapEx back;
        ASSERT_TRUE(back.LoadFromFileEx(tga));
        EXPECT_TRUE(static_cast<const Bitmap&>(back) == image);
    }
    // The second TGA found shot.tga taken.
    EXPECT_EQ(messages.Text(), Renamed("shot_001.tga"));
    EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{"shot.png", "shot.tga", "shot_001.tga"}));
}

// ---- whole textures ----

class TextureFileTest : public ::testing::Test {
protected:
    testing::TempDir dir;
    TTextureOptions options{64, true, false};
    TRenameMessages messages;
    TTxClass tx{0xFFFFFFFF, 64};

    void SetUp() override
    {
        tx.WritableLayer(0) = Pattern(64, 64, 2);
        tx.Tx[0].isVisible = true;
        tx.WritableLayer(3) = Pattern(64, 64, 3); // invisible: in no file
        tx.WritableLayer(6) = Pattern(64, 64, 4);
        tx.Tx[6].isVisible = true;
    }
};

TEST_F(TextureFileTest, MergedFilesHoldTheTextureWithoutGrid)
{
    Touch(dir.path() / "tex.png");
    fs::path fn = dir.path() / "tex.png";
    ASSERT_TRUE(tx.TxToFile(fn, options, messages));
    EXPECT_EQ(fn, dir.path() / "tex_001.png");
    EXPECT_EQ(messages.Text(), Renamed("tex_001.png"));
    EXPECT_EQ(Slurp(dir.path() / "tex.png"), "old");
    TFMXBitmapEx read;
    ASSERT_TRUE(read.LoadFromFileEx(fn));
    EXPECT_TRUE(static_cast<const Bitmap&>(read) == tx.MeargedBitmap32(false, options));

    fn = dir.path() / "tex.tga";
    ASSERT_TRUE(tx.TxToFile(fn, options, messages));
    EXPECT_EQ(fn, dir.path() / "tex.tga");
    EXPECT_EQ(TgaDepthAndAuthor(fn).second, TextureAuthor);

    // Overwriting replaces the file under its own name, without a message.
    options.FileOverWrite = true;
    messages.Clear();
    fn = dir.path() / "tex.png";
    ASSERT_TRUE(tx.TxToFile(fn, options, messages));
    EXPECT_EQ(fn, dir.path() / "tex.png");
    EXPECT_NE(Slurp(fn), "old");
    EXPECT_TRUE(messages.empty());
}

// A texture of many bands of the writer: flat rows, rows with painted patches, a layer of
// another size resampled, a visible layer never written, a hidden one. The file holds the
// merge exactly, under the name a bitmap's save gives, with the same bytes on one thread and
// on all.
TEST(SaveMergedTexture, APngOfManyBandsHoldsTheMergedImage)
{
    testing::TempDir dir;
    constexpr int Side = 600;
    TTxClass tx(0xFFF0E0D0, Side);
    Bitmap& painted = tx.WritableLayer(0);
    painted.Clear(ClearedLayerColor);
    const Bitmap patch = Pattern(Side, Side, 5);
    for (int y = 0; y < Side; ++y)
        if (y % 150 > 100) // bands of flat rows between the painted ones
            for (int x = y % 7; x < Side; x += 3)
                painted.SetPixel(x, y, patch.Pixel(x, y) | (x % 2 ? 0xFF000000u : 0u));
    tx.Tx[0].isVisible = true;
    tx.WritableLayer(2) = Pattern(90, 90, 6); // resampled
    tx.Tx[2].isVisible = true;
    tx.Tx[4].isVisible = true; // never written: cleared
    tx.WritableLayer(5) = Pattern(Side, Side, 7);
    const TTextureOptions options{Side, true, false};
    const Bitmap merged = tx.MeargedBitmap32(false, options);

    for (const test::ThreadMode mode : test::ThreadModes) {
        SCOPED_TRACE(test::ThreadModeName(mode));
        TRenameMessages messages;
        fs::path fn = dir.path() / "big.PNG";
        test::RunWithThreads(mode, [&] { return tx.TxToFile(fn, options, messages); });
        if (mode == test::ThreadMode::One) {
            EXPECT_EQ(fn, dir.path() / "big.png");
        } else {
            EXPECT_EQ(fn, dir.path() / "big_001.png");
            EXPECT_EQ(Slurp(fn), Slurp(dir.path() / "big.png"));
        }
        TFMXBitmapEx read;
        ASSERT_TRUE(read.LoadFromFileEx(fn));
        EXPECT_TRUE(static_cast<const Bitmap&>(read) == merged);
    }
}

// Runs Debian's python3 with PIL on a PSD file: the merged image's size, mode and RGBA bytes,
// then each layer's name and box. (Pillow 9 takes a layer's channels in R, G, B, A order
// whatever the file says, so its layer pixels cannot serve as a check.)
std::optional<std::string> PillowLayers(const fs::path& file)
{
    return testing::RunPillow("import sys\n"
                              "from PIL import Image\n"
                              "im = Image.open(sys.argv[1])\n"
                              "im.load()\n"
                              "print(im.size[0], im.size[1], im.mode, im.convert('RGBA').tobytes().hex())\n"
                              "for l in im.layers:\n"
                              "    print(l[0], *l[2])\n",
                              file);
}

std::vector<TAlphaColor> FromHex(const std::string& hex)
{
    std::vector<TAlphaColor> pixels;
    for (std::size_t i = 0; i + 8 <= hex.size(); i += 8) {
        const auto byte = [&](std::size_t k) { return static_cast<TAlphaColor>(std::stoul(hex.substr(i + 2 * k, 2), nullptr, 16)); };
        pixels.push_back(byte(3) << 24 | byte(0) << 16 | byte(1) << 8 | byte(2));
    }
    return pixels;
}

struct PillowLayer {
    std::string name;
    int x0, y0, x1, y1;
};

TEST_F(TextureFileTest, LayeredPsdOpensInAnotherProgramWithItsNamedLayers)
{
    fs::path fn = dir.path() / "tex.psd";
    ASSERT_TRUE(tx.TxToFile(fn, options, messages));
    EXPECT_EQ(fn, dir.path() / "tex.psd");

    // Our own reader: the merged image is the layers and the grid over white.
    Bitmap merged;
    ASSERT_TRUE(ReadPSDMerged(fn, merged));
    Bitmap expected = tx.MeargedBitmap32(true, options);
    for (TAlphaColor& p : expected.Pixels())
        p |= 0xFF000000u;
    EXPECT_TRUE(merged == expected);

    const auto out = PillowLayers(fn);
    if (!out)
        GTEST_SKIP() << "/usr/bin/python3 with PIL is not installed";
    std::istringstream in(*out);
    int w = 0, h = 0;
    std::string mode, hex;
    in >> w >> h >> mode >> hex;
    ASSERT_EQ(w, 64) << *out;
    EXPECT_EQ(h, 64);
    EXPECT_EQ(FromHex(hex), expected.Pixels());
    std::vector<PillowLayer> layers;
    for (PillowLayer l; in >> l.name >> l.x0 >> l.y0 >> l.x1 >> l.y1;)
        layers.push_back(l);
    std::vector<std::string> names;
    for (const PillowLayer& l : layers) {
        names.push_back(l.name);
        EXPECT_EQ(std::vector<int>({l.x0, l.y0, l.x1, l.y1}), std::vector<int>({0, 0, 64, 64})) << l.name;
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Base", "0", "Shadow", "Grid"})) << *out;
}

TEST_F(TextureFileTest, WithoutTheGridThePsdHoldsBaseAndTheVisibleLayers)
{
    options.MeshTexure = false;
    tx.Tx[6].isVisible = false;
    fs::path fn = dir.path() / "plain.PSD";
    ASSERT_TRUE(tx.TxToFile(fn, options, messages));
    Bitmap merged;
    ASSERT_TRUE(ReadPSDMerged(fn, merged));
    EXPECT_TRUE(merged == tx.MeargedBitmap32(false, options));
    const std::string bytes = Slurp(fn);
    // The layer count follows the layer-info length at offset 26 + 4 + 4 + 28 + 4 + 4.
    const std::size_t at = 26 + 4 + 4 + 28 + 4 + 4;
    EXPECT_EQ((static_cast<unsigned char>(bytes.at(at)) << 8) | static_cast<unsigned char>(bytes.at(at + 1)), 2);
}

// A save that cannot be written throws FileError naming the file and leaves nothing behind.
TEST_F(TextureFileTest, FailedWritesThrowNamingTheFileAndLeaveNoFile)
{
    for (const char* name : {"tex.png", "tex.tga", "tex.psd"}) {
        const fs::path folder = dir.path() / "missing";
        fs::path fn = folder / name;
        try {
            tx.TxToFile(fn, options, messages);
            ADD_FAILURE() << name << " was written";
        } catch (const FileError& e) {
            EXPECT_EQ(fs::path(e.file()).filename(), name);
            EXPECT_FALSE(e.reason().empty()) << name;
        }
        EXPECT_FALSE(fs::exists(folder)) << name;
    }
    // A target that is a folder cannot be replaced: the folder stays, no temporary is left.
    fs::create_directory(dir.path() / "taken.png");
    options.FileOverWrite = true;
    fs::path fn = dir.path() / "taken.png";
    EXPECT_THROW(tx.TxToFile(fn, options, messages), FileError);
    EXPECT_TRUE(fs::is_directory(dir.path() / "taken.png"));
    EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"taken.png"});
}

// A name chosen free and then taken by another save before the commit: the file moves on to
// the next free name, and the line already said about the first choice is corrected.
TEST(RenameMessages, SayTheNameReallyWritten)
{
    testing::TempDir dir;
    const fs::path d = dir.path();
    Touch(d / "b.png");
    TRenameMessages messages;
    messages.Renamed(d / "a.png", d / "a.png");
    EXPECT_TRUE(messages.empty());
    messages.Renamed(d / "a.png", d / "a_001.png");
    // b.png is taken: b_001.png is handed out, then found taken at the commit.
    EXPECT_EQ(UniqueFileName(d / "b", ".png", false, messages), d / "b_001.png");
    messages.Renamed(d / "b_001.png", d / "b_003.png");
    // A later commit asking for a name announced before is another save: a line of its own.
    messages.Renamed(d / "b_003.png", d / "b_004.png");
    EXPECT_EQ(messages.Text(), Renamed("a_001.png") + "\r\n" + Renamed("b_003.png") + "\r\n" + Renamed("b_004.png"));
    // A free name handed out and taken meanwhile gets its first line at the commit.
    messages.Clear();
    EXPECT_EQ(UniqueFileName(d / "c", ".png", false, messages), d / "c.png");
    EXPECT_TRUE(messages.empty());
    messages.Renamed(d / "c.png", d / "c_001.png");
    EXPECT_EQ(messages.Text(), Renamed("c_001.png"));
}

// Threads saving textures to one name at once, each with its own messages: every save gets
// a file of its own, its name comes back, and its messages say exactly that name.
TEST_F(TextureFileTest, SimultaneousSavesToOneNameEachGetTheirOwnFile)
{
    for (const char* name : {"tex.png", "tex.psd", "tex.tga"}) {
        SCOPED_TRACE(name);
        constexpr int Threads = 8;
        std::vector<fs::path> written(Threads);
        std::vector<TRenameMessages> said(Threads);
        {
            std::vector<std::jthread> savers;
            for (int i = 0; i < Threads; ++i)
                savers.emplace_back([&, i] {
                    fs::path fn = dir.path() / name;
                    tx.TxToFile(fn, options, said[static_cast<std::size_t>(i)]);
                    written[static_cast<std::size_t>(i)] = fn;
                });
        }
        const std::set<fs::path> names(written.begin(), written.end());
        EXPECT_EQ(names.size(), static_cast<std::size_t>(Threads));
        for (int i = 0; i < Threads; ++i) {
            const fs::path& fn = written[static_cast<std::size_t>(i)];
            EXPECT_EQ(said[static_cast<std::size_t>(i)].Text(),
                      fn.filename() == name ? std::string() : Renamed(fn.filename().string()));
            TFMXBitmapEx read;
            ASSERT_TRUE(read.LoadFromFileEx(fn)) << fn;
            // The layered file's merged image carries the grid as well.
            if (fn.extension() == ".psd")
                EXPECT_EQ(read.Width(), 64);
            else
                EXPECT_TRUE(static_cast<const Bitmap&>(read) == tx.MeargedBitmap32(false, options)) << fn;
        }
        for (const fs::path& fn : written)
            fs::remove(fn);
        EXPECT_TRUE(Entries(dir.path()).empty());
    }
}

} // namespace
} // namespace velura
