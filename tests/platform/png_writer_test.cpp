// The parallel PNG writer: images cut into many deflate bands read back exactly by Qt,
// Pillow and ImageMagick, one valid zlib stream, and files about the size libpng makes.
#include "support/pillow.h"
#include "support/temp_dir.h"
#include "support/thread_modes.h"
#include "platform/image_codecs.h"
#include "platform/png_writer.h"

// Before Qt, whose emit macro the oneTBB headers would meet.
#include <tbb/parallel_for.h>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

namespace velura {
namespace {

using testing::TempDir;

enum class Content { Noise, Smooth, Flat, Patches, Blank };

// Noise leaves deflate nothing to find; smooth gradients with a little noise are what
// painted textures look like, and give matches across every band's border; flat is one
// colour, long runs that reach back into the previous band's window; patches are what baked
// textures look like: stripes of one colour a row, then rows of painted spots, so that bands
// of runs alone and bands with more in them alternate; blank is a mostly blank texture, white
// with an edge that moves along from row to row and a band of noise in the middle, so that
// bands of the run coder and of libdeflate meet.
PlatformImage MakeImage(int w, int h, Content content, unsigned seed)
{
    std::mt19937 rng(seed);
    PlatformImage image{w, h, {}};
    image.argb.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint32_t px = 0x80C04020u;
            if (content == Content::Noise) {
                px = rng();
            } else if (content == Content::Blank) {
                const bool edge = x == (3 * y) % w || x == (3 * y + 1) % w;
                px = y > h / 2 && y < h / 2 + 40 ? rng() : edge ? 0xFF20A040u : 0xFFFFFFFFu;
            } else if (content == Content::Patches) {
                const bool painted = y % 256 >= 160 && (x / 9 + y / 5) % 4 == 0;
                px = painted ? rng() | 0xFF000000u : 0xFF000000u | static_cast<std::uint32_t>(y / 40) * 0x010203u;
            } else if (content == Content::Smooth) {
                const auto channel = [&](double v) {
                    return static_cast<std::uint32_t>(std::clamp(v + static_cast<double>(rng() % 5), 0.0, 255.0));
                };
                const std::uint32_t r = channel(127 + 120 * std::sin(x * 0.013 + y * 0.007));
                const std::uint32_t g = channel(255.0 * x / w);
                const std::uint32_t b = channel(255.0 * y / h);
                const std::uint32_t a = channel(200 + 50 * std::cos(y * 0.02));
                px = a << 24 | r << 16 | g << 8 | b;
            }
            image.argb[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)] = px;
        }
    return image;
}

// The pixels as Pillow and ImageMagick give them: R, G, B, A bytes, rows from the top.
std::string RgbaBytes(const PlatformImage& image)
{
    std::string out;
    out.reserve(image.argb.size() * 4);
    for (std::uint32_t px : image.argb) {
        out += static_cast<char>(px >> 16);
        out += static_cast<char>(px >> 8);
        out += static_cast<char>(px);
        out += static_cast<char>(px >> 24);
    }
    return out;
}

void Spit(const std::filesystem::path& p, std::string_view bytes)
{
    std::ofstream(p, std::ios::binary) << bytes;
}

std::string Slurp(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Checks every chunk's CRC and that the IDAT data inflate as one zlib stream (Adler-32
// included) to the length the rows need, then compares the decoded pixels with file.rgba.
const char* const PillowCheck =
    "import sys, zlib, struct\n"
    "from PIL import Image\n"
    "data = open(sys.argv[1], 'rb').read()\n"
    "at, idat = 8, b''\n"
    "while at < len(data):\n"
    "    n, kind = struct.unpack('>I4s', data[at:at + 8])\n"
    "    body = data[at + 8:at + 8 + n]\n"
    "    assert zlib.crc32(kind + body) == struct.unpack('>I', data[at + 8 + n:at + 12 + n])[0], kind\n"
    "    if kind == b'IDAT': idat += body\n"
    "    at += 12 + n\n"
    "image = Image.open(sys.argv[1])\n"
    "w, h = image.size\n"
    "assert len(zlib.decompress(idat)) == h * (4 * w + 1)\n"
    "assert image.mode == 'RGBA', image.mode\n"
    "assert image.tobytes() == open(sys.argv[1] + '.rgba', 'rb').read()\n"
    "print('same')\n";

// ImageMagick's convert, when it is installed.
std::string MagickProgram()
{
    for (const char* p : {"/usr/bin/convert", "/usr/bin/convert-im6.q16"})
        if (std::filesystem::exists(p)
            && std::system((std::string(p) + " -version 2>/dev/null | grep -q ImageMagick").c_str()) == 0)
            return p;
    return {};
}

struct WriteCase {
    const char* name;
    int w, h;
    Content content;
};

// Sizes that make one band, many bands, a band border in the middle of a row, and rows
// longer than a band.
const WriteCase WriteCases[] = {
    {"OnePixel", 1, 1, Content::Noise},        {"OddSmall", 7, 3, Content::Smooth},
    {"ManyBandsSmooth", 300, 700, Content::Smooth}, {"ManyBandsNoise", 257, 1031, Content::Noise},
    {"ManyBandsFlat", 512, 600, Content::Flat}, {"RowsLongerThanABand", 65535, 3, Content::Smooth},
    {"RunsAndPaintedBands", 700, 1100, Content::Patches}, {"BlankBandsBesideDenseOnes", 1024, 900, Content::Blank},
};

void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }

class PngWriter : public ::testing::TestWithParam<WriteCase> {};

TEST_P(PngWriter, EveryReaderGetsTheSamePixels)
{
    const WriteCase& c = GetParam();
    const PlatformImage image = MakeImage(c.w, c.h, c.content, static_cast<unsigned>(c.w + c.h));
    const std::string png = EncodePng(image);
    // The resolution files have always carried: 3937 dots per metre both ways.
    EXPECT_NE(png.find(std::string("pHYs\0\0\x0f\x61\0\0\x0f\x61\x01", 13)), std::string::npos);

    // The program's own reader (its libdeflate path, or Qt where that refuses), and Qt itself
    // (libpng below it, which checks every CRC and the Adler-32).
    const PlatformImage back = DecodePlatformImage(png, "png", "memory.png");
    ASSERT_EQ(back.width, c.w);
    ASSERT_EQ(back.height, c.h);
    EXPECT_TRUE(back.argb == image.argb);
    QImage qt;
    ASSERT_TRUE(qt.loadFromData(reinterpret_cast<const uchar*>(png.data()), static_cast<int>(png.size()), "png"));
    qt = qt.convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(qt.width(), c.w);
    for (int y = 0; y < c.h; ++y)
        ASSERT_EQ(std::memcmp(qt.constScanLine(y), image.argb.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(c.w),
                              static_cast<std::size_t>(c.w) * 4), 0) << "Qt read other pixels in row " << y;

    TempDir dir;
    const std::filesystem::path file = dir.path() / "written.png";
    Spit(file, png);
    Spit(file.string() + ".rgba", RgbaBytes(image));
    if (const std::optional<std::string> pillow = testing::RunPillow(PillowCheck, file))
        EXPECT_EQ(*pillow, "same\n");
    else if (testing::PillowAvailable())
        ADD_FAILURE() << "Pillow refused the file or read other pixels";

    // Debian's ImageMagick refuses images wider than 16K pixels by its policy.
    if (const std::string magick = MagickProgram(); !magick.empty() && c.w <= 16000) {
        const std::filesystem::path raw = dir.path() / "magick.rgba";
        const std::string command = magick + " '" + file.string() + "' -depth 8 'RGBA:" + raw.string() + "' 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0);
        EXPECT_TRUE(Slurp(raw) == RgbaBytes(image)) << "ImageMagick read other pixels";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, PngWriter, ::testing::ValuesIn(WriteCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Rows handed over in the writer's scratch make the file that the pixels in memory make, the
// same bytes on one thread as on all, also from a source that runs parallel loops itself;
// only rows of the image are asked for.
TEST(PngWriter, RowsFromASourceMakeTheSameFileOnOneThreadAndOnAll)
{
    for (const Content content : {Content::Patches, Content::Smooth, Content::Blank}) {
        const PlatformImage image = MakeImage(900, 700, content, 11);
        const std::string whole = EncodePng(image);
        const auto width = static_cast<std::size_t>(image.width);
        std::atomic<bool> outside{false};
        const PngRows rows = [&](int first, int end, std::uint32_t* scratch) {
            if (first < 0 || end > image.height || first >= end)
                outside = true;
            std::copy(image.argb.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(first) * width),
                      image.argb.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(end) * width), scratch);
            return static_cast<const std::uint32_t*>(scratch);
        };
        const std::string one =
            test::RunWithThreads(test::ThreadMode::One, [&] { return EncodePng(image.width, image.height, rows); });
        EXPECT_TRUE(one == whole);
        EXPECT_TRUE(EncodePng(image.width, image.height, rows) == whole);
        EXPECT_FALSE(outside);
        // A source whose copy is a parallel loop: a thread waiting in it may take up another band.
        const PngRows parallelRows = [&](int first, int end, std::uint32_t* scratch) {
            tbb::parallel_for(first, end, [&](int y) {
                const auto row = image.argb.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(y) * width);
                std::copy(row, row + static_cast<std::ptrdiff_t>(width), scratch + static_cast<std::size_t>(y - first) * width);
            });
            return static_cast<const std::uint32_t*>(scratch);
        };
        EXPECT_TRUE(EncodePng(image.width, image.height, parallelRows) == whole);
    }
}

TEST(PngWriterSize, NoMoreThanATenthLargerThanLibpngsOwnDefault)
{
    for (Content content : {Content::Smooth, Content::Noise, Content::Blank}) {
        const PlatformImage image = MakeImage(600, 600, content, 7);
        const QImage borrowed(reinterpret_cast<const uchar*>(image.argb.data()), image.width, image.height,
                              image.width * 4, QImage::Format_ARGB32);
        QByteArray libpng;
        QBuffer buffer(&libpng);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(QImageWriter(&buffer, "png").write(borrowed));
        const std::string ours = EncodePng(image);
        EXPECT_LE(static_cast<double>(ours.size()), 1.10 * static_cast<double>(libpng.size()))
            << "ours " << ours.size() << ", libpng " << libpng.size();
    }
}

} // namespace
} // namespace velura
