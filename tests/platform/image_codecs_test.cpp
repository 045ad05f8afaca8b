// BMP, JPEG and PNG through the platform codecs: exact pixels, the real files of other
// programs, and files that must be refused without a crash or a large allocation.
#include "support/temp_dir.h"
#include "support/file_bytes.h"
#include "platform/file_error.h"
#include "platform/image_codecs.h"
#include "platform/image_structure.h"
#include "platform/memory.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <sstream>

namespace velura {
namespace {

using testing::TempDir;

const std::filesystem::path Fixtures = VELURA_FIXTURES;

using testing::Slurp;

void Spit(const std::filesystem::path& p, std::string_view bytes)
{
    std::ofstream(p, std::ios::binary) << bytes;
}

PlatformImage RandomImage(int w, int h, unsigned seed)
{
    std::mt19937 rng(seed);
    PlatformImage image{w, h, {}};
    image.argb.resize(static_cast<std::size_t>(w) * h);
    for (auto& px : image.argb) {
        px = rng();
        // A good share of fully transparent pixels that still carry a colour: a codec that
        // premultiplies anywhere turns those colours to 0.
        if (rng() % 4 == 0)
            px &= 0x00FFFFFFu;
    }
    return image;
}

int Channel(std::uint32_t px, int shift) { return static_cast<int>((px >> shift) & 0xFF); }

// Largest difference of any channel of any pixel.
int MaxDifference(const PlatformImage& a, const PlatformImage& b)
{
    int worst = 0;
    for (std::size_t i = 0; i < a.argb.size(); ++i)
        for (int shift : {0, 8, 16, 24})
            worst = std::max(worst, std::abs(Channel(a.argb[i], shift) - Channel(b.argb[i], shift)));
    return worst;
}

double MeanDifference(const PlatformImage& a, const PlatformImage& b)
{
    double sum = 0;
    for (std::size_t i = 0; i < a.argb.size(); ++i)
        for (int shift : {0, 8, 16})
            sum += std::abs(Channel(a.argb[i], shift) - Channel(b.argb[i], shift));
    return sum / (3.0 * static_cast<double>(a.argb.size()));
}

// Expects the read to be refused with a FileError that names the file and gives a reason.
void ExpectRefused(const std::filesystem::path& file, std::string_view format = {})
{
    try {
        const PlatformImage image = ReadPlatformImage(file, format);
        ADD_FAILURE() << file << " was read as " << image.width << " x " << image.height;
    } catch (const FileError& e) {
        EXPECT_EQ(e.file(), file.string());
        EXPECT_FALSE(e.reason().empty()) << file;
    }
}

// ---- pixels -----------------------------------------------------------------------------

TEST(PlatformCodecs, PngKeepsEveryArgbWordExactly)
{
    for (const auto& [w, h] : std::array<std::pair<int, int>, 5>{{{1, 1}, {7, 3}, {1, 64}, {64, 1}, {257, 131}}}) {
        SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
        const PlatformImage image = RandomImage(w, h, static_cast<unsigned>(w * 1000 + h));
        const std::string png = EncodePlatformImage(image, "png");
        const PlatformImage back = DecodePlatformImage(png, "png", "memory.png");
        ASSERT_EQ(back.width, w);
        ASSERT_EQ(back.height, h);
        EXPECT_TRUE(back.argb == image.argb);
    }
}

TEST(PlatformCodecs, OpaqueImagesSurviveBmpExactlyAndJpegClosely)
{
    PlatformImage image{48, 40, {}};
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            image.argb.push_back(0xFF000000u | (static_cast<std::uint32_t>(x * 5) << 16)
                                 | (static_cast<std::uint32_t>(y * 6) << 8) | 0x40u);
    const PlatformImage bmp = DecodePlatformImage(EncodePlatformImage(image, "bmp"), "bmp", "memory.bmp");
    EXPECT_TRUE(bmp.argb == image.argb);

    const PlatformImage jpeg = DecodePlatformImage(EncodePlatformImage(image, "jpeg"), "jpeg", "memory.jpg");
    ASSERT_EQ(jpeg.width, image.width);
    ASSERT_EQ(jpeg.height, image.height);
    EXPECT_LT(MeanDifference(jpeg, image), 2.0);
    for (std::uint32_t px : jpeg.argb)
        ASSERT_EQ(px >> 24, 0xFFu);
}

TEST(PlatformCodecs, WritesThroughATemporaryFileAndNamesTheFileOnFailure)
{
    TempDir dir;
    const PlatformImage image = RandomImage(5, 4, 1);
    WritePlatformImage(dir.path() / "a.PNG", image);
    EXPECT_TRUE(ReadPlatformImage(dir.path() / "a.PNG").argb == image.argb);

    const struct {
        std::filesystem::path file;
        PlatformImage image;
    } failures[] = {
        {dir.path() / "no-folder" / "a.png", image},
        {dir.path() / "empty.png", PlatformImage{}},
        {dir.path() / "mismatch.png", PlatformImage{3, 3, {1, 2, 3}}},
        {dir.path() / "a.gif", image},
    };
    for (const auto& f : failures) {
        try {
            WritePlatformImage(f.file, f.image);
            ADD_FAILURE() << f.file << " was written";
        } catch (const FileError& e) {
            EXPECT_EQ(e.file(), f.file.string());
            EXPECT_FALSE(e.reason().empty());
        }
        EXPECT_FALSE(std::filesystem::exists(f.file)) << f.file;
    }
}

TEST(PlatformCodecs, FormatFollowsTheExtensionInAnyCase)
{
    const std::pair<const char*, const char*> cases[] = {
        {"a.png", "png"},  {"a.PNG", "png"},  {"photo.JPG", "jpeg"}, {"b.jpeg", "jpeg"}, {"c.JpEg", "jpeg"},
        {"d.bmp", "bmp"},  {"e.BMP", "bmp"},  {"f.gif", ""},         {"g.tga", ""},      {"png", ""},
        {"h.png.txt", ""}, {"dir.png/x", ""}, {".png", "png"},
    };
    for (const auto& [name, format] : cases)
        EXPECT_EQ(PlatformFormatForFile(name), format) << name;
}

// ---- PNG files of other programs ----------------------------------------------------------

std::map<std::string, std::pair<int, int>> PngSuiteSizes()
{
    std::map<std::string, std::pair<int, int>> sizes;
    std::istringstream csv(Slurp(Fixtures / "png" / "pngsuite" / "ref_results.csv"));
    std::string line;
    std::getline(csv, line); // column names
    while (std::getline(csv, line)) {
        std::istringstream fields(line);
        std::string name, w, h;
        std::getline(fields, name, ',');
        std::getline(fields, w, ',');
        std::getline(fields, h, ',');
        sizes[name] = {std::stoi(w), std::stoi(h)};
    }
    return sizes;
}

TEST(PlatformCodecsPngSuite, EveryValidFileLoadsWithItsSize)
{
    const auto sizes = PngSuiteSizes();
    int checked = 0;
    for (const char* folder : {"primary", "16bit", "unused"}) {
        for (const auto& entry : std::filesystem::directory_iterator(Fixtures / "png" / "pngsuite" / folder)) {
            const std::string key = "pngsuite/" + std::string(folder) + "/" + entry.path().filename().string();
            SCOPED_TRACE(key);
            const auto expected = sizes.find(key);
            ASSERT_NE(expected, sizes.end());
            const PlatformImage image = ReadPlatformImage(entry.path());
            EXPECT_EQ(image.width, expected->second.first);
            EXPECT_EQ(image.height, expected->second.second);
            EXPECT_EQ(image.argb.size(), static_cast<std::size_t>(image.width) * image.height);
            ++checked;
        }
    }
    EXPECT_EQ(checked, 77 + 23 + 60);
}

// Grey, palette, low bit depths, transparency and interlacing all come out as the reference
// decoder's 8-bit RGBA.
TEST(PlatformCodecsPngSuite, PixelsMatchTheReferenceDecodes)
{
    for (const auto& entry : std::filesystem::directory_iterator(Fixtures / "png" / "pngsuite" / "primary")) {
        SCOPED_TRACE(entry.path().filename().string());
        PlatformImage image = ReadPlatformImage(entry.path());
        const PlatformImage reference =
            ReadPlatformImage(Fixtures / "png" / "pngsuite" / "primary_check" / entry.path().filename());
        ASSERT_EQ(image.width, reference.width);
        ASSERT_EQ(image.height, reference.height);
        if (entry.path().filename() == "tbbn0g04.png") {
            // Grey with a transparent key: the codec gives the keyed pixels colour 0 where the
            // reference keeps the key's grey; both are fully transparent.
            for (std::size_t i = 0; i < image.argb.size(); ++i)
                if (image.argb[i] >> 24 == 0 && reference.argb[i] >> 24 == 0)
                    image.argb[i] = reference.argb[i];
        }
        EXPECT_EQ(MaxDifference(image, reference), 0);
    }
}

TEST(PlatformCodecsPngSuite, InterlacedAndSixteenBitGiveTheSamePixelsAsTheirPlainTwins)
{
    const std::pair<const char*, const char*> twins[] = {
        {"16bit/basi6a16.png", "16bit/basn6a16.png"},
        {"16bit/basi2c16.png", "16bit/basn2c16.png"},
        {"primary/basi6a08.png", "primary/basn6a08.png"},
        {"primary/basi3p08.png", "primary/basn3p08.png"},
    };
    for (const auto& [a, b] : twins) {
        SCOPED_TRACE(a);
        const PlatformImage x = ReadPlatformImage(Fixtures / "png" / "pngsuite" / a);
        const PlatformImage y = ReadPlatformImage(Fixtures / "png" / "pngsuite" / b);
        ASSERT_EQ(x.argb.size(), y.argb.size());
        EXPECT_TRUE(x.argb == y.argb);
    }
    // 16-bit RGBA keeps its alpha channel (and partly transparent pixels).
    const PlatformImage rgba16 = ReadPlatformImage(Fixtures / "png" / "pngsuite" / "16bit" / "basn6a16.png");
    bool partial = false;
    for (std::uint32_t px : rgba16.argb)
        partial |= (px >> 24) != 0 && (px >> 24) != 0xFF;
    EXPECT_TRUE(partial);
}

TEST(PlatformCodecsPngSuite, CorruptFilesAreRefused)
{
    for (const char* folder : {"corrupt", "iphone"})
        for (const auto& entry : std::filesystem::directory_iterator(Fixtures / "png" / "pngsuite" / folder))
            ExpectRefused(entry.path());
    ExpectRefused(Fixtures / "png" / "broken.png");
}

TEST(PlatformCodecsPng, OtherRealFiles)
{
    const PlatformImage tiny = ReadPlatformImage(Fixtures / "png" / "tRNS_null_1x1.png");
    EXPECT_EQ(tiny.width, 1);
    EXPECT_EQ(tiny.height, 1);
    // A file cut short inside its image data is read as far as it goes, or refused.
    try {
        const PlatformImage cut = ReadPlatformImage(Fixtures / "png" / "truncated_image.png");
        EXPECT_EQ(cut.argb.size(), static_cast<std::size_t>(cut.width) * cut.height);
    } catch (const FileError& e) {
        EXPECT_FALSE(e.reason().empty());
    }
}

// ---- BMP files of other programs ----------------------------------------------------------

TEST(PlatformCodecsBmp, GoodFilesLoadAndMatchTheirReferenceRenderings)
{
    for (const auto& entry : std::filesystem::directory_iterator(Fixtures / "bmp" / "g")) {
        SCOPED_TRACE(entry.path().filename().string());
        const PlatformImage image = ReadPlatformImage(entry.path());
        EXPECT_GT(image.width, 0);
        EXPECT_GT(image.height, 0);
        const auto reference = Fixtures / "bmp" / "html" / entry.path().filename().replace_extension(".png");
        if (std::filesystem::exists(reference)) {
            const PlatformImage expected = ReadPlatformImage(reference);
            ASSERT_EQ(image.width, expected.width);
            ASSERT_EQ(image.height, expected.height);
            // The reference renderings widen 5-bit channels to the full 0-255 scale and are off
            // by one in places; the codec shifts 5-bit values up by 3.
            const bool fiveBit = entry.path().filename().string().rfind("rgb16", 0) == 0;
            EXPECT_LE(MaxDifference(image, expected), fiveBit ? 7 : 1);
        }
    }
    for (const char* name : {"hopper.bmp", "hopper_rle8.bmp", "vgl_6434_0018a_119x96_24bit.bmp"})
        EXPECT_NO_THROW((void)ReadPlatformImage(Fixtures / "bmp" / name)) << name;
    EXPECT_EQ(ReadPlatformImage(Fixtures / "bmp" / "vgl_6434_0018a_119x96_24bit.bmp").width, 119);
}

TEST(PlatformCodecsBmp, BadFilesAreRefusedOrReadWithinTheirSize)
{
    // These cannot be read in any sensible way.
    for (const char* name : {"badbitcount.bmp", "badheadersize.bmp", "badplanes.bmp", "badwidth.bmp",
                             "reallybig.bmp", "badpalettesize.bmp"})
        ExpectRefused(Fixtures / "bmp" / "b" / name);
    // The rest of the bad and questionable files: whatever the codec makes of them, it is
    // an image of the size it reports, without a crash or a read outside the file.
    for (const char* folder : {"b", "q"}) {
        for (const auto& entry : std::filesystem::directory_iterator(Fixtures / "bmp" / folder)) {
            try {
                const PlatformImage image = ReadPlatformImage(entry.path());
                EXPECT_EQ(image.argb.size(), static_cast<std::size_t>(image.width) * image.height);
            } catch (const FileError& e) {
                EXPECT_FALSE(e.reason().empty());
            }
        }
    }
    EXPECT_NO_THROW((void)ReadPlatformImage(Fixtures / "bmp" / "hopper_rle8_row_overflow.bmp"));
}

// ---- JPEG files of other programs ---------------------------------------------------------

TEST(PlatformCodecsJpeg, BaselineProgressiveGreyAndCmykLoadWithTheirSize)
{
    const struct {
        const char* name;
        int w, h;
    } cases[] = {
        {"app13_4x4.jpg", 4, 4},
        {"grayscale_1000x1.jpg", 1000, 1},
        {"grayscale_1x1000.jpg", 1, 1000},
        {"grayscale_16x24_sampling2x2.jpg", 16, 24},
        {"hopper.jpg", 128, 128},
        {"hopper_16bit_qtables.jpg", 128, 128},
        {"hopper_gray.jpg", 128, 128},
        {"icc-after-SOF.jpg", 10, 10},
        {"iptc_422.jpg", 640, 480},
        {"junk_jpeg_header.jpg", 1024, 768},
        {"pil_sample_cmyk.jpg", 100, 100},
        {"pil_sample_rgb.jpg", 100, 100},
        {"progressive_32x23_444.jpg", 32, 23},
        {"progressive_app13-multiple.jpg", 256, 160},
        {"progressive_cat_320x240.jpg", 320, 240},
        {"progressive_non_interleaved_mcu.jpg", 64, 16},
        {"testorig.jpg", 227, 149},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PlatformImage image = ReadPlatformImage(Fixtures / "jpg" / c.name);
        EXPECT_EQ(image.width, c.w);
        EXPECT_EQ(image.height, c.h);
        for (std::uint32_t px : image.argb)
            ASSERT_EQ(px >> 24, 0xFFu);
    }
}

TEST(PlatformCodecsJpeg, PixelsMatchTheReferenceDecodes)
{
    const struct {
        const char* jpg;
        const char* png;
        bool referenceIsGrey;
    } cases[] = {
        {"testorig.jpg", "testorig.reference.png", true},
        {"progressive_non_interleaved_mcu.jpg", "progressive_non_interleaved_mcu.reference.png", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.jpg);
        PlatformImage image = ReadPlatformImage(Fixtures / "jpg" / c.jpg);
        const PlatformImage reference = ReadPlatformImage(Fixtures / "jpg" / c.png);
        ASSERT_EQ(image.width, reference.width);
        ASSERT_EQ(image.height, reference.height);
        if (c.referenceIsGrey) {
            for (std::uint32_t& px : image.argb) {
                const auto luma = static_cast<std::uint32_t>(
                    0.299 * Channel(px, 16) + 0.587 * Channel(px, 8) + 0.114 * Channel(px, 0) + 0.5);
                px = 0xFF000000u | (luma << 16) | (luma << 8) | luma;
            }
        }
        if (c.referenceIsGrey) {
            // The grey reference shows the same picture, not an exact decode of this file.
            EXPECT_LT(MeanDifference(image, reference), 8.0);
        } else {
            // Decoders may differ by a step of rounding in the inverse transform.
            EXPECT_LE(MaxDifference(image, reference), 3);
        }
    }
    // The CMYK file shows the same picture as its RGB twin.
    EXPECT_LT(MeanDifference(ReadPlatformImage(Fixtures / "jpg" / "pil_sample_cmyk.jpg"),
                             ReadPlatformImage(Fixtures / "jpg" / "pil_sample_rgb.jpg")),
              8.0);
}

// A photo taken with the camera turned shows upright, as in every image viewer.
TEST(PlatformCodecsJpeg, ExifOrientationIsApplied)
{
    const PlatformImage upright = ReadPlatformImage(Fixtures / "jpg" / "hopper.jpg");
    const PlatformImage turned = ReadPlatformImage(Fixtures / "jpg" / "hopper_exif_orientation_6.jpg");
    ASSERT_EQ(turned.width, upright.width);
    ASSERT_EQ(turned.height, upright.height);
    EXPECT_LT(MeanDifference(turned, upright), 8.0);

    const PlatformImage rect = ReadPlatformImage(Fixtures / "jpg" / "orientation_rectangle_2x1.jpg");
    EXPECT_EQ(rect.width, 1); // stored 2 x 1, shown turned
    EXPECT_EQ(rect.height, 2);
}

TEST(PlatformCodecsJpeg, DamagedAndUnsupportedFilesAreRefused)
{
    for (const char* name : {"malformed_empty.jpg", "malformed_invalid_dimensions.jpg",
                             "malformed_max_size_65535x65535.jpg", "malformed_missing_sof.jpg",
                             "malformed_null_height.jpg", "monkey12_12bit.jpg"})
        ExpectRefused(Fixtures / "jpg" / name);
    // Scans missing or cut short: read as far as they go, or refused; never a crash.
    for (const char* name : {"malformed_missing_sos.jpg", "progressive_missing_ac.jpg", "progressive_missing_dc.jpg",
                             "progressive_truncated.jpg", "testimgari.jpg", "truncated_app14.jpg"}) {
        try {
            const PlatformImage image = ReadPlatformImage(Fixtures / "jpg" / name);
            EXPECT_EQ(image.argb.size(), static_cast<std::size_t>(image.width) * image.height) << name;
        } catch (const FileError& e) {
            EXPECT_FALSE(e.reason().empty()) << name;
        }
    }
}

// ---- hostile inputs ------------------------------------------------------------------------

std::uint32_t Crc32(std::string_view bytes)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char b : bytes) {
        crc ^= b;
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

std::string BigEndian32(std::uint32_t v)
{
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

std::string PngChunk(const std::string& type, const std::string& data)
{
    return BigEndian32(static_cast<std::uint32_t>(data.size())) + type + data + BigEndian32(Crc32(type + data));
}

// A valid PNG header (8-bit RGBA) of the declared size, with one tiny image data chunk.
std::string PngDeclaring(std::uint32_t width, std::uint32_t height)
{
    const std::string ihdr = BigEndian32(width) + BigEndian32(height) + std::string("\x08\x06\x00\x00\x00", 5);
    const std::string idat("\x78\x9c\x63\x60\x00\x02\x00\x00\x05\x00\x01", 11); // 5 zero bytes
    return std::string("\x89PNG\r\n\x1a\n", 8) + PngChunk("IHDR", ihdr) + PngChunk("IDAT", idat) + PngChunk("IEND", "");
}

// A real JPEG whose frame header is made to declare width x height.
std::string JpegDeclaring(std::uint16_t width, std::uint16_t height)
{
    std::string jpeg = Slurp(Fixtures / "jpg" / "hopper.jpg");
    const std::size_t sof = jpeg.find("\xFF\xC0");
    EXPECT_NE(sof, std::string::npos);
    jpeg[sof + 5] = static_cast<char>(height >> 8);
    jpeg[sof + 6] = static_cast<char>(height);
    jpeg[sof + 7] = static_cast<char>(width >> 8);
    jpeg[sof + 8] = static_cast<char>(width);
    return jpeg;
}

// Refused from the header alone, before the decoder allocates the pixels: beyond the pixel
// limit, or more pixels than the file's bytes can hold.
TEST(PlatformCodecsHostile, DeclaredSizesBeyondWhatTheFileCanHoldAreRefused)
{
    TempDir dir;
    const struct {
        const char* name;
        std::string bytes;
        const char* reason; // part of the reason, or nullptr for the codec's own
    } cases[] = {
        {"side_too_long.png", PngDeclaring(70000, 1), "too large"},
        {"too_many_pixels.png", PngDeclaring(20000, 20000), "too large"},
        {"9000_square_in_100_bytes.png", PngDeclaring(9000, 9000), "too short"},
        {"width_2_pow_31.png", PngDeclaring(0x80000000u, 16), nullptr},
        {"width_0.png", PngDeclaring(0, 16), nullptr},
        {"16000_square_in_6_kb.jpg", JpegDeclaring(16000, 16000), "too short"},
        {"height_0.jpg", JpegDeclaring(128, 0), nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Spit(dir.path() / c.name, c.bytes);
        ExpectRefused(dir.path() / c.name);
        if (c.reason) {
            try {
                ReadPlatformImage(dir.path() / c.name);
            } catch (const FileError& e) {
                EXPECT_NE(e.reason().find(c.reason), std::string::npos) << e.reason();
            }
        }
    }
    // The same header with its data in full is an ordinary image.
    EXPECT_EQ(DecodePlatformImage(JpegDeclaring(128, 128), "jpeg", "x").width, 128);
}

TEST(PlatformCodecsHostile, EveryTruncationOfAValidFileIsRefusedOrReadWithinItsSize)
{
    const std::string png = EncodePlatformImage(RandomImage(9, 7, 3), "png");
    const std::string jpeg = EncodePlatformImage(RandomImage(9, 7, 3), "jpeg");
    const std::string bmp = EncodePlatformImage(RandomImage(9, 7, 3), "bmp");
    for (const auto& [bytes, format] : {std::pair{png, "png"}, {jpeg, "jpeg"}, {bmp, "bmp"}}) {
        for (std::size_t n = 0; n < bytes.size(); ++n) {
            try {
                const PlatformImage image = DecodePlatformImage(std::string_view(bytes).substr(0, n), format, "cut");
                ASSERT_EQ(image.argb.size(), static_cast<std::size_t>(image.width) * image.height);
                ASSERT_LE(image.width, 9);
            } catch (const FileError& e) {
                ASSERT_EQ(e.file(), "cut");
            }
        }
    }
}

TEST(PlatformCodecsHostile, WhatIsNotARegularFileIsRefusedWithoutHanging)
{
    TempDir dir;
    std::filesystem::create_directory(dir.path() / "folder.png");
    ASSERT_EQ(::mkfifo((dir.path() / "fifo.png").c_str(), 0600), 0);
    Spit(dir.path() / "empty.png", "");
    for (const auto& p : {dir.path() / "folder.png", dir.path() / "fifo.png", dir.path() / "missing.png",
                          dir.path() / "empty.png"})
        ExpectRefused(p);
    ExpectRefused("/dev/zero", "png");

    try {
        ReadPlatformImage(dir.path() / "missing.png");
    } catch (const FileError& e) {
        EXPECT_EQ(e.reason(), "no such file");
    }
}

// Only the codec the extension names reads the file: a PNG's bytes named .jpg, or a TGA named
// .png (which an image-format plugin would read), are refused.
TEST(PlatformCodecsHostile, ContentThatDoesNotMatchTheExtensionIsRefused)
{
    TempDir dir;
    const std::string png = EncodePlatformImage(RandomImage(4, 4, 9), "png");
    Spit(dir.path() / "png_named.jpg", png);
    Spit(dir.path() / "png_named.bmp", png);
    ExpectRefused(dir.path() / "png_named.jpg");
    ExpectRefused(dir.path() / "png_named.bmp");
    const auto tga = Fixtures / "tga";
    for (const auto& entry : std::filesystem::directory_iterator(tga)) {
        if (entry.path().extension() != ".tga")
            continue;
        const std::filesystem::path renamed = dir.path() / (entry.path().stem().string() + ".png");
        std::filesystem::copy_file(entry.path(), renamed);
        ExpectRefused(renamed);
        break;
    }
}

// ---- files that lie about their lengths, bombs, and the memory budget -----------------------

std::string ReasonOf(std::string_view bytes, std::string_view format)
{
    try {
        const PlatformImage image = DecodePlatformImage(bytes, format, "f");
        return "read as " + std::to_string(image.width) + " x " + std::to_string(image.height);
    } catch (const FileError& e) {
        EXPECT_EQ(e.file(), "f");
        return e.reason();
    }
}

std::string PngSignature() { return std::string("\x89PNG\r\n\x1a\n", 8); }

std::string PngHeader(std::uint32_t width, std::uint32_t height)
{
    return PngChunk("IHDR", BigEndian32(width) + BigEndian32(height) + std::string("\x08\x06\x00\x00\x00", 5));
}

// A chunk header claiming length bytes, followed by only a few of them.
std::string LyingChunk(const std::string& type, std::uint32_t length) { return BigEndian32(length) + type + "abcd"; }

std::string Le16(unsigned v) { return {static_cast<char>(v), static_cast<char>(v >> 8)}; }
std::string Le32(std::uint32_t v) { return Le16(v & 0xFFFF) + Le16(v >> 16); }

// An 8-bit BMP with a grey palette (entry i is i, i, i) and the given pixel data.
std::string Bmp8(std::int32_t width, std::int32_t height, std::uint32_t compression, const std::string& pixels)
{
    const std::uint32_t offset = 14 + 40 + 256 * 4;
    std::string bmp = "BM" + Le32(offset + static_cast<std::uint32_t>(pixels.size())) + Le32(0) + Le32(offset);
    bmp += Le32(40) + Le32(static_cast<std::uint32_t>(width)) + Le32(static_cast<std::uint32_t>(height)) + Le16(1)
           + Le16(8) + Le32(compression) + Le32(static_cast<std::uint32_t>(pixels.size())) + Le32(2835) + Le32(2835)
           + Le32(256) + Le32(0);
    for (int i = 0; i < 256; ++i)
        bmp += std::string{static_cast<char>(i), static_cast<char>(i), static_cast<char>(i), '\0'};
    return bmp + pixels;
}

// Chunks and scans that end past the file, PNG headers libpng would complain about on
// standard error, and run-length bombs: all refused from their structure, before the codec
// allocates what they claim. The 45-byte PNGs would otherwise take 2 GB.
TEST(PlatformCodecsHostile, StructureThatLiesIsRefusedBeforeTheCodec)
{
    const std::string png = EncodePlatformImage(RandomImage(9, 7, 3), "png");
    const std::string jpeg = EncodePlatformImage(RandomImage(40, 30, 4), "jpeg");
    const std::string bmp = EncodePlatformImage(RandomImage(9, 7, 3), "bmp");
    const std::string start = PngSignature() + PngHeader(1, 1);
    std::string badCrc = png;
    badCrc[png.find("IDAT") + 6] ^= 1;
    const struct {
        const char* name;
        std::string bytes;
        const char* format;
        std::string reason; // the whole reason, or its start when it ends in "..."
    } cases[] = {
        {"tEXt bomb", start + LyingChunk("tEXt", 0x7FFFFFFF), "png",
         "the file is cut short: its tEXt chunk claims 2147483647 bytes, 4 remain"},
        {"zTXt bomb", start + LyingChunk("zTXt", 0x7FFFFFFF), "png", "the file is cut short: its zTXt chunk claims..."},
        {"iTXt bomb", start + LyingChunk("iTXt", 0xFFFFFFFF), "png", "the file is cut short: its iTXt chunk claims..."},
        {"IDAT longer than the file", start + LyingChunk("IDAT", 100), "png", "the file is cut short: its IDAT..."},
        {"PNG without IEND", png.substr(0, png.size() - 12), "png", "the file is cut short"},
        {"PNG checksum", badCrc, "png", "the file is damaged: the IDAT chunk fails its checksum"},
        {"PNG unknown critical chunk", start + PngChunk("CgBI", "x") + png.substr(33), "png",
         "the file is damaged: an unknown critical CgBI chunk"},
        {"PNG bit depth", PngSignature() + PngChunk("IHDR", BigEndian32(1) + BigEndian32(1) + std::string("\x03\x06\0\0\0", 5)),
         "png", "the file is damaged: the IHDR chunk declares an unknown pixel format"},
        {"not a PNG", jpeg, "png", "not a PNG file"},
        {"JPEG without EOI", jpeg.substr(0, jpeg.size() - 2), "jpeg", "the file is cut short"},
        {"JPEG cut in its scan", jpeg.substr(0, jpeg.size() * 2 / 3), "jpeg", "the file is cut short"},
        {"JPEG cut in a segment", jpeg.substr(0, 30), "jpeg", "the file is cut short"},
        {"BMP rows cut short", bmp.substr(0, bmp.size() - 30), "bmp", "the file is cut short"},
        {"BMP run-length bomb", Bmp8(16384, 16384, 1, std::string("\x00\x01", 2)), "bmp",
         "the file declares 16384 x 16384 pixels (1.1 GB) in 1 KB of run-length data, more than 4096 times its size..."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string reason = ReasonOf(c.bytes, c.format);
        if (c.reason.ends_with("..."))
            EXPECT_EQ(reason.substr(0, c.reason.size() - 3), c.reason.substr(0, c.reason.size() - 3)) << reason;
        else
            EXPECT_EQ(reason, c.reason);
    }
    // The same files whole are images.
    EXPECT_EQ(DecodePlatformImage(jpeg, "jpeg", "f").width, 40);
    EXPECT_EQ(DecodePlatformImage(bmp, "bmp", "f").width, 9);
    // Anything after IEND or EOI is no part of the image.
    EXPECT_EQ(DecodePlatformImage(png + "trailing", "png", "f").argb, DecodePlatformImage(png, "png", "f").argb);
    EXPECT_EQ(DecodePlatformImage(jpeg + "\xFF\xD8trailing", "jpeg", "f").width, 40);
}

// A real run-length file decodes as before; text chunks, never read, are left out before the
// codec sees the file, whatever they hold.
TEST(PlatformCodecsHostile, HonestRunLengthAndTextChunksStillRead)
{
    // Bottom row: four pixels of 5; top row: two of 7, two of 9.
    const std::string rle("\x04\x05\x00\x00\x02\x07\x02\x09\x00\x00\x00\x01", 12);
    const PlatformImage image = DecodePlatformImage(Bmp8(4, 2, 1, rle), "bmp", "f");
    ASSERT_EQ(image.width, 4);
    ASSERT_EQ(image.height, 2);
    EXPECT_EQ(image.argb, (std::vector<std::uint32_t>{0xFF070707, 0xFF070707, 0xFF090909, 0xFF090909, 0xFF050505,
                                                      0xFF050505, 0xFF050505, 0xFF050505}));

    const PlatformImage original = RandomImage(5, 4, 11);
    const std::string png = EncodePlatformImage(original, "png");
    const std::string withText = png.substr(0, 33) + PngChunk("tEXt", "Comment\0hello") + PngChunk("iTXt", "Title\0\0\0\0\0x")
                                 + png.substr(33, png.size() - 45) + PngChunk("zTXt", "Note\0\0garbage") + png.substr(png.size() - 12);
    EXPECT_EQ(DecodePlatformImage(withText, "png", "f").argb, original.argb);
    PngLayout layout;
    EXPECT_EQ(CheckPngChunks(withText, layout), "");
    EXPECT_TRUE(layout.hasText);
    std::string stripped = withText;
    stripped.resize(RemovePngTextChunks(stripped.data(), stripped.size()));
    EXPECT_EQ(stripped, png);
}

class MemoryBudget {
public:
    explicit MemoryBudget(std::uint64_t bytes) { SetMemoryBudgetOverride(bytes); }
    ~MemoryBudget() { SetMemoryBudgetOverride(0); }
    MemoryBudget(const MemoryBudget&) = delete;
    MemoryBudget& operator=(const MemoryBudget&) = delete;
};

// What decoding needs is weighed from the header: one copy of the pixels when the codec
// decodes straight into them, more when it makes an image of its own format first or keeps
// a progressive file's coefficients; beyond the budget the file is refused, saying so.
TEST(PlatformCodecsHostile, DecodingBeyondTheMemoryBudgetIsRefusedFromTheHeader)
{
    const std::filesystem::path progressive = Fixtures / "jpg" / "progressive_cat_320x240.jpg";
    JpegLayout layout;
    ASSERT_EQ(CheckJpegMarkers(Slurp(progressive), layout), "");
    EXPECT_TRUE(layout.progressive);
    EXPECT_EQ(layout.width, 320);
    EXPECT_GE(layout.coefficientBytes, 320u * 240 * 2); // the brightness blocks at least

    PlatformImage grey = RandomImage(320, 240, 5);
    for (auto& px : grey.argb)
        px = 0xFF000000u | (px & 0xFF) * 0x010101u;
    const std::string bytes[] = {
        EncodePlatformImage(RandomImage(320, 240, 5), "png"),
        EncodePlatformImage(RandomImage(320, 240, 5), "jpeg"),
        EncodePlatformImage(RandomImage(320, 240, 5), "bmp"),
    };
    const std::uint64_t onePicture = 320u * 240 * 4;
    {
        const MemoryBudget budget(onePicture + 1000);
        EXPECT_EQ(DecodePlatformImage(bytes[0], "png", "f").width, 320);
        EXPECT_EQ(DecodePlatformImage(bytes[1], "jpeg", "f").width, 320);
        EXPECT_EQ(DecodePlatformImage(bytes[2], "bmp", "f").width, 320);
        const std::string reason = ReasonOf(Slurp(progressive), "jpeg");
        EXPECT_EQ(reason.rfind("decoding the image (320 x 240) needs ", 0), 0u) << reason;
        EXPECT_NE(reason.find("more than the 308 KB of memory at hand"), std::string::npos) << reason;
    }
    {
        const MemoryBudget budget(onePicture - 1);
        for (const std::string& b : bytes)
            EXPECT_EQ(ReasonOf(b, b.starts_with("BM") ? "bmp" : b[0] == '\xFF' ? "jpeg" : "png").rfind("decoding the image", 0), 0u);
    }
    EXPECT_EQ(ReadPlatformImage(progressive).width, 320);
}

// What Qt's image plugins log while they fail goes into the reason, not onto standard error.
TEST(PlatformCodecsHostile, CodecWarningsBecomeTheReasonNotExtraLines)
{
    TempDir dir;
    const std::string png = EncodePlatformImage(RandomImage(4, 4, 9), "png");
    fflush(stderr);
    const int saved = ::dup(2);
    const std::filesystem::path log = dir.path() / "stderr.txt";
    const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    ::dup2(fd, 2);
    ::close(fd);
    const std::string jpegReason = ReasonOf(png, "jpeg");
    const std::string cutReason = ReasonOf(Slurp(Fixtures / "jpg" / "malformed_missing_sof.jpg"), "jpeg");
    fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    EXPECT_EQ(Slurp(log), "");
    EXPECT_NE(jpegReason.find("Not a JPEG file"), std::string::npos) << jpegReason;
    EXPECT_FALSE(cutReason.empty());
}

// File names that are not UTF-8 are read and written as the bytes given.
TEST(PlatformCodecs, NamesThatAreNotUtf8StayByteForByte)
{
    TempDir dir;
    const PlatformImage image = RandomImage(3, 2, 8);
    const std::filesystem::path out = dir.path() / std::string("o\xfe.png");
    EXPECT_EQ(WritePlatformImage(out, image), out);
    EXPECT_EQ(ReadPlatformImage(out).argb, image.argb);
    EXPECT_EQ(WritePlatformImage(out, image, {}, SaveRule::KeepExisting), dir.path() / std::string("o\xfe_001.png"));
    try {
        ReadPlatformImage(dir.path() / std::string("in\xff.png"));
        ADD_FAILURE() << "read";
    } catch (const FileError& e) {
        EXPECT_EQ(e.file(), (dir.path() / std::string("in\xff.png")).native());
        EXPECT_EQ(e.reason(), "no such file");
    }
}

} // namespace
} // namespace velura
