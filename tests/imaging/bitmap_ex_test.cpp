// Image files by extension: which codec reads and writes a name, the author text that
// travels with TGA files, refusals that leave the bitmap alone, resizing and turning.
#include "imaging/bitmap_ex.h"
#include "support/file_bytes.h"

#include "imaging/support/tga_bytes.h"
#include "imaging/psd.h"
#include "platform/file_error.h"
#include "platform/image_codecs.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <random>

namespace velura {
namespace {

using testing::TempDir;

const std::filesystem::path Fixtures = VELURA_FIXTURES;

using testing::Slurp;

void Spit(const std::filesystem::path& p, std::string_view bytes) { std::ofstream(p, std::ios::binary) << bytes; }

Bitmap RandomBitmap(int w, int h, unsigned seed)
{
    std::mt19937 rng(seed);
    Bitmap b(w, h);
    for (auto& px : b.Pixels())
        px = rng() % 3 == 0 ? rng() & 0x00FFFFFFu : rng();
    return b;
}

// A 2 x 2 raw 32-bit top-left-origin TGA, with an extension area holding author when given.
std::string SmallTga(const std::string* author)
{
    using namespace velura::testing;
    TgaHeader h;
    h.width = 2;
    h.height = 2;
    h.depth = 32;
    h.descriptor = 0x28;
    const std::string file = HeaderBytes(h) + RawPixels({0xFF0000FFu, 0x80FF0000u, 0x0000FF00u, 0xFF123456u}, 32);
    if (!author)
        return file;
    TgaExtension e;
    e.author = *author;
    return WithExtension(file, e);
}

// The author field of a TGA file, found through its footer.
std::string TgaAuthor(const std::string& bytes)
{
    if (bytes.size() < 26 || bytes.compare(bytes.size() - 18, 17, "TRUEVISION-XFILE.") != 0)
        return "<no footer>";
    std::uint32_t offset = 0;
    for (int i = 0; i < 4; ++i)
        offset |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[bytes.size() - 26 + i])) << (8 * i);
    if (offset + 495 > bytes.size())
        return "<bad offset>";
    return std::string(bytes.c_str() + offset + 2);
}

TEST(ImageFileKind, TakenFromTheLastExtensionInAnyCase)
{
    const std::pair<const char*, ImageFileKind> cases[] = {
        {"photo.JPG", ImageFileKind::Platform}, {"a.jpeg", ImageFileKind::Platform},
        {"a.Png", ImageFileKind::Platform},     {"a.bmp", ImageFileKind::Platform},
        {"layers.PSD", ImageFileKind::PSD},     {"map.Tga", ImageFileKind::TGA},
        {"x.tga.png", ImageFileKind::Platform}, {"x.png.tga", ImageFileKind::TGA},
        {"picture.gif", ImageFileKind::Other},  {"noextension", ImageFileKind::Other},
        {"trailingdot.", ImageFileKind::Other}, {"dir.tga/file", ImageFileKind::Other},
        {"a.tg", ImageFileKind::Other},         {"a.tgaa", ImageFileKind::Other},
    };
    for (const auto& [name, kind] : cases)
        EXPECT_EQ(ImageFileKindOf(name), kind) << name;
}

TEST(TFMXBitmapEx, CreateAndAssign)
{
    const TFMXBitmapEx empty;
    EXPECT_EQ(empty.Width(), 0);
    EXPECT_EQ(empty.Height(), 0);
    EXPECT_EQ(empty.Author, "ORBEL PROJECT");
    EXPECT_TRUE(empty.hasAlpha);

    TFMXBitmapEx b(3, 2);
    EXPECT_EQ(b.Pixels(), std::vector<TAlphaColor>(6, 0u));
    b.Author = "someone";
    b.hasAlpha = false;
    const Bitmap source = RandomBitmap(4, 5, 1);
    b.Assign(source);
    EXPECT_EQ(static_cast<const Bitmap&>(b), source);
    EXPECT_EQ(b.Author, "someone");
    EXPECT_FALSE(b.hasAlpha);
}

// Each file's bytes can be read only by the codec its extension names, so a load that
// succeeds proves the dispatch; the decoded pixels are checked against the reference
// renderings that came with the files.
TEST(TFMXBitmapEx, ExtensionChoosesTheReader)
{
    TempDir dir;
    const struct {
        std::filesystem::path fixture;
        const char* name;
        std::filesystem::path reference;
        double maxMeanDifference; // 0: exact
    } cases[] = {
        {Fixtures / "jpg" / "hopper.jpg", "photo.JPG", Fixtures / "psd" / "hopper.reference.png", 0.1},
        // The reference is the JPEG's decode; the PSD holds the same picture saved apart.
        {Fixtures / "psd" / "hopper.psd", "layers.PSD", Fixtures / "psd" / "hopper.reference.png", 2},
        {Fixtures / "tga" / "200x32_rgba_tl_raw.tga", "map.Tga", Fixtures / "tga" / "200x32_rgba.reference.png", 0},
        {Fixtures / "png" / "pngsuite" / "primary" / "basn6a08.png", "a.pNg",
         Fixtures / "png" / "pngsuite" / "primary_check" / "basn6a08.png", 0},
        {Fixtures / "bmp" / "g" / "rgb24.bmp", "b.BMP", Fixtures / "bmp" / "html" / "rgb24.png", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::copy_file(c.fixture, dir.path() / c.name);
        TFMXBitmapEx b;
        ASSERT_TRUE(b.LoadFromFileEx(dir.path() / c.name));
        const PlatformImage reference = ReadPlatformImage(c.reference);
        ASSERT_EQ(b.Width(), reference.width);
        ASSERT_EQ(b.Height(), reference.height);
        double sum = 0;
        for (std::size_t i = 0; i < reference.argb.size(); ++i)
            for (int shift : {0, 8, 16, 24})
                sum += std::abs(static_cast<int>((b.Pixels()[i] >> shift) & 0xFF)
                                - static_cast<int>((reference.argb[i] >> shift) & 0xFF));
        if (c.maxMeanDifference == 0)
            EXPECT_TRUE(std::equal(b.Pixels().begin(), b.Pixels().end(), reference.argb.begin(), reference.argb.end()));
        else
            EXPECT_LT(sum / (4.0 * static_cast<double>(reference.argb.size())), c.maxMeanDifference);
    }
}

TEST(TFMXBitmapEx, FilesOfAnUnknownKindAreNeitherReadNorWritten)
{
    TempDir dir;
    // A PNG's bytes under a .gif name: still not read.
    Spit(dir.path() / "picture.gif", EncodePlatformImage(PlatformImage{1, 1, {0xFF00FF00u}}, "png"));
    TFMXBitmapEx b;
    EXPECT_FALSE(b.LoadFromFileEx(dir.path() / "picture.gif"));
    EXPECT_EQ(b.Width(), 0);
    EXPECT_EQ(b.Height(), 0);
    EXPECT_EQ(b.Author, "ORBEL PROJECT");

    TFMXBitmapEx full(2, 2);
    full.Clear(0xFF112233u);
    for (const char* name : {"out.gif", "out", "out.tiff"}) {
        EXPECT_FALSE(full.SaveToFileEx(dir.path() / name)) << name;
        EXPECT_FALSE(std::filesystem::exists(dir.path() / name)) << name;
    }
    // Nor is a missing file of unknown kind an error.
    EXPECT_FALSE(b.LoadFromFileEx(dir.path() / "missing.gif"));
}

TEST(TFMXBitmapEx, AuthorComesOnlyFromTgaFilesAndTravelsIntoSavedOnes)
{
    TempDir dir;
    const std::string someone = "Some Artist";
    Spit(dir.path() / "in.tga", SmallTga(&someone));
    Spit(dir.path() / "plain.tga", SmallTga(nullptr));

    TFMXBitmapEx b;
    ASSERT_TRUE(b.LoadFromFileEx(dir.path() / "in.tga"));
    EXPECT_EQ(b.Author, "Some Artist");
    EXPECT_EQ(b.Pixel(1, 0), 0x80FF0000u);
    ASSERT_TRUE(b.SaveToFileEx(dir.path() / "out.tga"));
    EXPECT_EQ(TgaAuthor(Slurp(dir.path() / "out.tga")), "Some Artist");

    // Other kinds leave the author as it was.
    ASSERT_TRUE(b.SaveToFileEx(dir.path() / "same.png"));
    ASSERT_TRUE(b.SaveToFileEx(dir.path() / "same.psd"));
    for (const char* name : {"same.png", "same.psd"}) {
        TFMXBitmapEx other;
        other.Author = "kept";
        ASSERT_TRUE(other.LoadFromFileEx(dir.path() / name)) << name;
        EXPECT_EQ(other.Author, "kept") << name;
    }

    // A TGA file without an extension area gives the empty author, also when its footer
    // says so with an extension offset of 0 (as this GIMP file does): no text from the
    // header or pixels may pass for an author and travel on into saved files.
    for (const auto& file : {dir.path() / "plain.tga", Fixtures / "tga" / "200x32_rgb_bl_raw.tga"}) {
        SCOPED_TRACE(file.filename().string());
        TFMXBitmapEx c;
        ASSERT_TRUE(c.LoadFromFileEx(file));
        EXPECT_EQ(c.Author, "");
        ASSERT_TRUE(c.SaveToFileEx(dir.path() / "resaved.tga"));
        EXPECT_EQ(TgaAuthor(Slurp(dir.path() / "resaved.tga")), "");
    }
}

TEST(TFMXBitmapEx, ATgaSavedRightAfterCreateIs32BitRawWithTheDefaultAuthor)
{
    TempDir dir;
    TFMXBitmapEx b(3, 2);
    b.Assign(RandomBitmap(3, 2, 7));
    ASSERT_TRUE(b.SaveToFileEx(dir.path() / "new.tga"));
    const std::string bytes = Slurp(dir.path() / "new.tga");
    ASSERT_GE(bytes.size(), 18u + 1 + 3 * 2 * 4 + 495 + 26);
    EXPECT_EQ(bytes[2], 2);    // true colour, raw
    EXPECT_EQ(bytes[16], 32);  // bits a pixel
    EXPECT_EQ(bytes[17], 0x28); // top row first, 8 alpha bits
    EXPECT_EQ(TgaAuthor(bytes), "ORBEL PROJECT");

    TFMXBitmapEx back;
    ASSERT_TRUE(back.LoadFromFileEx(dir.path() / "new.tga"));
    EXPECT_EQ(static_cast<const Bitmap&>(back), static_cast<const Bitmap&>(b));
    EXPECT_EQ(back.Author, "ORBEL PROJECT");

    // hasAlpha false chooses 24 bits, run-length encoded.
    b.hasAlpha = false;
    ASSERT_TRUE(b.SaveToFileEx(dir.path() / "rle.tga"));
    const std::string rle = Slurp(dir.path() / "rle.tga");
    EXPECT_EQ(rle[2], 10);
    EXPECT_EQ(rle[16], 24);
}

TEST(TFMXBitmapEx, EveryKindRoundTripsItsPixels)
{
    TempDir dir;
    TFMXBitmapEx b;
    b.Assign(RandomBitmap(17, 9, 3));
    const struct {
        const char* name;
        bool keepsAlpha;
    } cases[] = {{"a.png", true}, {"a.tga", true}, {"a.psd", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(b.SaveToFileEx(dir.path() / c.name));
        TFMXBitmapEx back;
        ASSERT_TRUE(back.LoadFromFileEx(dir.path() / c.name));
        ASSERT_EQ(back.Width(), 17);
        ASSERT_EQ(back.Height(), 9);
        for (std::size_t i = 0; i < b.Pixels().size(); ++i) {
            const TAlphaColor want = c.keepsAlpha ? b.Pixels()[i] : (b.Pixels()[i] | 0xFF000000u);
            ASSERT_EQ(back.Pixels()[i], want) << i;
        }
    }
}

TEST(TFMXBitmapEx, RefusedFilesLeaveTheBitmapAsItWas)
{
    TempDir dir;
    using namespace velura::testing;
    TgaHeader mapped;
    mapped.imageType = 1; // colour-mapped: not read
    mapped.depth = 8;
    TgaExtension e;
    e.author = "mapped author";
    Spit(dir.path() / "mapped.tga", WithExtension(HeaderBytes(mapped) + std::string(1, '\0'), e));
    Spit(dir.path() / "not.psd", "8BPS but not really a PSD file");
    Spit(dir.path() / "damaged.png", "\x89PNG\r\n\x1a\n and then nothing of use");

    const Bitmap before = RandomBitmap(3, 3, 5);
    for (const char* name : {"mapped.tga", "not.psd", "damaged.png"}) {
        SCOPED_TRACE(name);
        TFMXBitmapEx b;
        b.Assign(before);
        b.Author = "previous";
        bool loaded = true;
        try {
            loaded = b.LoadFromFileEx(dir.path() / name);
        } catch (const FileError& error) {
            // Only the platform codecs raise for a file they cannot decode.
            EXPECT_EQ(std::string(name), "damaged.png");
            EXPECT_EQ(error.file(), (dir.path() / name).string());
            loaded = false;
        }
        EXPECT_FALSE(loaded);
        EXPECT_EQ(static_cast<const Bitmap&>(b), before);
        // The TGA reader hands back the author it found even for a file it refuses.
        EXPECT_EQ(b.Author, std::string(name) == "mapped.tga" ? "mapped author" : "previous");
    }
}

TEST(TFMXBitmapEx, MissingFilesRaiseAnErrorNamingTheFile)
{
    TempDir dir;
    for (const char* name : {"missing.png", "missing.jpg", "missing.bmp", "missing.tga", "missing.psd"}) {
        TFMXBitmapEx b;
        try {
            b.LoadFromFileEx(dir.path() / name);
            ADD_FAILURE() << name << " was read";
        } catch (const FileError& e) {
            EXPECT_EQ(e.file(), (dir.path() / name).string());
            EXPECT_FALSE(e.reason().empty()) << name;
        }
        EXPECT_TRUE(b.IsEmpty());
    }
    // Writing into a folder that does not exist fails, for every kind.
    TFMXBitmapEx b(1, 1);
    for (const char* name : {"a.png", "a.tga", "a.psd"})
        EXPECT_THROW(b.SaveToFileEx(dir.path() / "no-folder" / name), FileError) << name;
}

TEST(TFMXBitmapEx, ResizeInPlace)
{
    const Bitmap source = RandomBitmap(8, 4, 11);
    const struct {
        int w, h;
        int wantW, wantH;
    } cases[] = {
        {8, 4, 8, 4},   // already that size: untouched
        {4, 2, 4, 2},   {-1, 2, 4, 2}, {16, -1, 16, 8}, {0, 2, 8, 2},
        {-1, -1, 8, 4}, // no size at all: the pixels are kept, not thrown away
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
        TFMXBitmapEx b;
        b.Assign(source);
        b.Author = "kept";
        b.ResizeInPlace(c.w, c.h, 5);
        EXPECT_EQ(b.Width(), c.wantW);
        EXPECT_EQ(b.Height(), c.wantH);
        EXPECT_EQ(b.Author, "kept");
        if (c.wantW == 8 && c.wantH == 4)
            EXPECT_EQ(static_cast<const Bitmap&>(b), source);
    }
    TFMXBitmapEx empty;
    empty.ResizeInPlace(5, 5, 5);
    EXPECT_TRUE(empty.IsEmpty());
}

// The pixel a clockwise quarter turn puts at (x, y) of a w x h source turned to h x w.
TAlphaColor QuarterTurnSource(const Bitmap& s, int x, int y) { return s.Pixel(y, s.Height() - 1 - x); }

TEST(RotateBitmap, QuarterTurnsAreExact)
{
    const Bitmap source = RandomBitmap(5, 3, 13);
    Bitmap once = source;
    RotateBitmap(once, 90);
    ASSERT_EQ(once.Width(), 3);
    ASSERT_EQ(once.Height(), 5);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 3; ++x)
            ASSERT_EQ(once.Pixel(x, y), QuarterTurnSource(source, x, y));

    const struct {
        double degrees;
        int quarterTurns;
    } cases[] = {{0, 0}, {90, 1}, {180, 2}, {270, 3}, {-90, 3}, {360, 0}, {450, 1}, {-720, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.degrees);
        Bitmap turned = source, expected = source;
        RotateBitmap(turned, c.degrees);
        for (int k = 0; k < c.quarterTurns; ++k)
            RotateBitmap(expected, 90);
        EXPECT_EQ(turned, expected);
    }
}

TEST(RotateBitmap, OtherAnglesTakeTheBoundingBoxAndLeaveCornersClear)
{
    Bitmap square(10, 10);
    square.Clear(0xFF204060u);
    square.SetPixel(5, 5, 0xFFFFFFFFu);
    RotateBitmap(square, 45);
    EXPECT_EQ(square.Width(), 14); // 10 * sqrt(2)
    EXPECT_EQ(square.Height(), 14);
    EXPECT_EQ(square.Pixel(0, 0), 0u);
    EXPECT_EQ(square.Pixel(13, 13), 0u);
    EXPECT_EQ(square.Pixel(7, 7), 0xFFFFFFFFu);
    EXPECT_EQ(square.Pixel(7, 1), 0xFF204060u); // the top corner of the turned square

    // Clockwise: a mark at the top edge's middle moves to the upper right.
    Bitmap wide(21, 21);
    wide.SetPixel(10, 0, 0xFFFFFFFFu);
    RotateBitmap(wide, 30);
    int markX = -1, markY = -1;
    for (int y = 0; y < wide.Height(); ++y)
        for (int x = 0; x < wide.Width(); ++x)
            if (wide.Pixel(x, y) == 0xFFFFFFFFu)
                markX = x, markY = y;
    EXPECT_GT(markX, wide.Width() / 2);
    EXPECT_LT(markY, wide.Height() / 2);

    for (const double angle : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        Bitmap b = RandomBitmap(4, 3, 2);
        const Bitmap before = b;
        RotateBitmap(b, angle);
        EXPECT_EQ(b, before);
    }
}

TEST(TFMXBitmapEx, LoadTurnsByTheAngleGiven)
{
    TempDir dir;
    TFMXBitmapEx b;
    b.Assign(RandomBitmap(6, 2, 17));
    ASSERT_TRUE(b.SaveToFileEx(dir.path() / "a.png"));
    TFMXBitmapEx turned;
    ASSERT_TRUE(turned.LoadFromFileEx(dir.path() / "a.png", 90.0f));
    ASSERT_EQ(turned.Width(), 2);
    ASSERT_EQ(turned.Height(), 6);
    EXPECT_EQ(turned.Pixel(1, 0), b.Pixel(0, 0));
    TFMXBitmapEx nan;
    ASSERT_TRUE(nan.LoadFromFileEx(dir.path() / "a.png", std::numeric_limits<float>::quiet_NaN()));
    EXPECT_EQ(static_cast<const Bitmap&>(nan), static_cast<const Bitmap&>(b));
}

} // namespace
} // namespace velura
