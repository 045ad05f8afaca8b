// Loading a tagged image (1 this program's tag, 0 another, -1 failed) and a source image
// with its preview.
#include "imaging/image_loading.h"

#include "imaging/bitmap_ex.h"
#include "imaging/resample.h"
#include "imaging/support/tga_bytes.h"
#include "platform/file_error.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <random>

namespace velura {
namespace {

using testing::TempDir;

const std::filesystem::path Fixtures = VELURA_FIXTURES;

void Spit(const std::filesystem::path& p, std::string_view bytes) { std::ofstream(p, std::ios::binary) << bytes; }

Bitmap RandomBitmap(int w, int h, unsigned seed)
{
    std::mt19937 rng(seed);
    Bitmap b(w, h);
    for (auto& px : b.Pixels())
        px = rng();
    return b;
}

// A 3 x 1 raw 24-bit TGA with an extension area holding author, or none.
std::string Tga(std::optional<std::string> author)
{
    using namespace velura::testing;
    TgaHeader h;
    h.width = 3;
    const std::string file = HeaderBytes(h) + RawPixels({0x0000FFu, 0x00FF00u, 0xFF0000u}, 24);
    if (!author)
        return file;
    TgaExtension e;
    e.author = *author;
    return WithExtension(file, e);
}

TEST(LoadImageWithTag, TellsThisProgramsImagesFromOthers)
{
    TempDir dir;
    const auto d = dir.path();
    Spit(d / "written_by_texture.tga", Tga("ORBEL PROJECT Ver.3.0"));
    Spit(d / "tagged.tga", Tga("ORBEL PROJECT"));
    Spit(d / "other_author.tga", Tga("Someone Else"));
    Spit(d / "no_extension_area.tga", Tga(std::nullopt));
    // A footer whose extension offset is 0 has no extension area: the empty author.
    Spit(d / "extension_offset_0.tga", Tga(std::nullopt) + testing::FooterBytes(0));
    TFMXBitmapEx png;
    png.Assign(RandomBitmap(4, 3, 1));
    png.Author = "not saved into a PNG";
    ASSERT_TRUE(png.SaveToFileEx(d / "image.png"));
    ASSERT_TRUE(png.SaveToFileEx(d / "image.psd"));
    Spit(d / "picture.gif", "GIF89a");
    std::filesystem::create_directory(d / "folder.png");

    const struct {
        std::filesystem::path file;
        int tag;
        int width; // of the target afterwards; -1: as it was
    } cases[] = {
        {d / "image.png", 1, 4},
        {d / "image.psd", 1, 4},
        {Fixtures / "bmp" / "g" / "rgb24.bmp", 1, 127},
        {d / "tagged.tga", 1, 3},
        {d / "written_by_texture.tga", 0, 3},
        {d / "other_author.tga", 0, 3},
        {d / "no_extension_area.tga", 0, 3},
        {d / "extension_offset_0.tga", 0, 3},
        // Refused by the TGA reader (grey): no image, and no author either.
        {Fixtures / "tga" / "1x1_l_bl_raw.tga", 0, 0},
        // A kind that is not read at all keeps the default author, and yields no image.
        {d / "picture.gif", 1, 0},
        {d / "missing.png", -1, -1},
        {d / "missing.tga", -1, -1},
        {d / "folder.png", -1, -1},
        {Fixtures / "jpg" / "malformed_empty.jpg", -1, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.filename().string());
        Bitmap target = RandomBitmap(2, 2, 9);
        const Bitmap before = target;
        EXPECT_EQ(LoadImageWithTag(c.file, target), c.tag);
        if (c.width < 0)
            EXPECT_EQ(target, before);
        else
            EXPECT_EQ(target.Width(), c.width);
    }
}

TEST(LoadImageWithTag, TargetTakesThePixels)
{
    TempDir dir;
    Spit(dir.path() / "a.tga", Tga("ORBEL PROJECT"));
    Bitmap target;
    ASSERT_EQ(LoadImageWithTag(dir.path() / "a.tga", target), 1);
    ASSERT_EQ(target.Width(), 3);
    ASSERT_EQ(target.Height(), 1);
    EXPECT_EQ(target.Pixels(), (std::vector<TAlphaColor>{0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u}));
}

TEST(LoadSourceImage, SourceAndItsLanczosPreview)
{
    TempDir dir;
    TFMXBitmapEx image;
    image.Assign(RandomBitmap(300, 120, 4));
    ASSERT_TRUE(image.SaveToFileEx(dir.path() / "source.png"));

    Bitmap source, preview;
    ASSERT_TRUE(LoadSourceImage(dir.path() / "source.png", source, preview));
    EXPECT_EQ(source, static_cast<const Bitmap&>(image));
    Bitmap expected;
    ResizeTo(source, expected, 256, 256, FilterLanczos3);
    EXPECT_EQ(preview.Width(), 256);
    EXPECT_EQ(preview.Height(), 256);
    EXPECT_EQ(preview, expected);
}

// A file that yields no image leaves the side's source and preview as they were, so the
// user keeps the source placed before; reading errors reach the caller.
TEST(LoadSourceImage, NoImageLeavesSourceAndPreviewAlone)
{
    TempDir dir;
    using namespace velura::testing;
    TgaHeader grey;
    grey.imageType = 3;
    grey.depth = 8;
    Spit(dir.path() / "grey.tga", HeaderBytes(grey) + std::string(1, '\x80'));
    Spit(dir.path() / "not.psd", "not a PSD");
    Spit(dir.path() / "a.gif", "GIF89a");
    Spit(dir.path() / "damaged.jpg", "\xFF\xD8\xFF garbage");

    const Bitmap source0 = RandomBitmap(5, 5, 1), preview0 = RandomBitmap(256, 256, 2);
    const struct {
        const char* name;
        bool throws;
    } cases[] = {{"grey.tga", false}, {"not.psd", false}, {"a.gif", false}, {"damaged.jpg", true}, {"missing.png", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bitmap source = source0, preview = preview0;
        if (c.throws)
            EXPECT_THROW(LoadSourceImage(dir.path() / c.name, source, preview), FileError);
        else
            EXPECT_FALSE(LoadSourceImage(dir.path() / c.name, source, preview));
        EXPECT_EQ(source, source0);
        EXPECT_EQ(preview, preview0);
    }
}

// Files that lie about their size are refused from their structure, quickly and without the
// memory they claim, whether loaded as a sculpt map (with the tag) or as a source: a 45-byte
// PNG whose text chunk claims 2 GB, a 1 KB run-length BMP of 16384 x 16384, a JPEG cut
// short, and anything that is not a file.
TEST(LoadSourceImage, LyingFilesAreRefusedWithTheirReason)
{
    TempDir dir;
    const std::string ihdr("\x00\x00\x00\x0dIHDR\x00\x00\x00\x01\x00\x00\x00\x01\x08\x06\x00\x00\x00\x1f\x15\xc4\x89", 25);
    Spit(dir.path() / "bomb.png", std::string("\x89PNG\r\n\x1a\n", 8) + ihdr + std::string("\x7f\xff\xff\xfftEXtabcd", 12));
    // An RLE8 BMP header of 16384 x 16384 with its palette, and then only "end of bitmap".
    const auto le = [](std::uint32_t v, int bytes) {
        std::string out;
        for (int i = 0; i < bytes; ++i)
            out += static_cast<char>(v >> (8 * i));
        return out;
    };
    std::string bmp = "BM" + le(1080, 4) + le(0, 4) + le(1078, 4) + le(40, 4) + le(16384, 4) + le(16384, 4) + le(1, 2)
                      + le(8, 2) + le(1, 4) + le(2, 4) + std::string(16, '\0');
    bmp += std::string(1078 - bmp.size(), '\0') + std::string("\x00\x01", 2);
    Spit(dir.path() / "bomb.bmp", bmp);
    const Bitmap picture = RandomBitmap(40, 30, 2);
    TFMXBitmapEx jpeg;
    jpeg.Assign(picture);
    ASSERT_TRUE(jpeg.SaveToFileEx(dir.path() / "whole.jpg"));
    std::ifstream in(dir.path() / "whole.jpg", std::ios::binary);
    const std::string whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Spit(dir.path() / "cut.jpg", whole.substr(0, whole.size() / 2));
    std::filesystem::create_directory(dir.path() / "folder.png");

    const struct {
        const char* name;
        const char* reason; // the start of it
    } cases[] = {
        {"bomb.png", "the file is cut short: its tEXt chunk claims 2147483647 bytes"},
        {"bomb.bmp", "the file declares 16384 x 16384 pixels"},
        {"cut.jpg", "the file is cut short"},
        {"folder.png", "is a folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path file = dir.path() / c.name;
        Bitmap sculpt = picture;
        EXPECT_EQ(LoadImageWithTag(file, sculpt), -1);
        EXPECT_TRUE(sculpt == picture);
        Bitmap source = picture, preview;
        try {
            LoadSourceImage(file, source, preview);
            ADD_FAILURE() << "loaded";
        } catch (const FileError& e) {
            EXPECT_EQ(e.file(), file.string());
            EXPECT_EQ(e.reason().rfind(c.reason, 0), 0u) << e.reason();
        }
        EXPECT_TRUE(source == picture);
    }
    Bitmap loaded;
    EXPECT_EQ(LoadImageWithTag(dir.path() / "whole.jpg", loaded), 1);
    EXPECT_EQ(loaded.Width(), 40);
}

} // namespace
} // namespace velura
