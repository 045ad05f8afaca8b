// The PSD codec: the written layout byte for byte, round trips, every truncation, files with
// hostile headers and rows built from bytes, real files from other programs, and Pillow as an
// independent reader of what the writers write.
#include "imaging/psd.h"
#include "support/pillow.h"

#include "imaging/bitmap_ops.h"
#include "imaging/packbits.h"
#include "platform/file_error.h"
#include "support/temp_dir.h"
#include "support/thread_modes.h"

#include <QImage>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace velura {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

const fs::path FixtureDir = fs::path(VELURA_FIXTURES) / "psd";

// Big-endian byte builder.
struct BE {
    // The file under construction; each method appends to it and returns the builder, so one
    // chained expression reads like the byte layout.
    std::string s;
    BE& U8(unsigned v)
    {
        // The cast keeps only the low eight bits, so callers may pass a wider value.
        s.push_back(static_cast<char>(v));
        return *this;
    }
    // Nothing is masked here because U8 truncates: U16(1005) appends 0x03, then 0xED.
    BE& U16(unsigned v) { return U8(v >> 8).U8(v); }
    BE& U32(std::uint32_t v) { return U16(v >> 16).U16(v & 0xFFFF); }
    BE& Str(std::string_view t)
    {
        s.append(t);
        return *this;
    }
    BE& Raw(const Bytes& b)
    {
        s.append(b.begin(), b.end());
        return *this;
    }
};

// A PSD file from its parts; section lengths follow the parts unless overridden.
struct PsdParts {
    // The defaults describe a 2 x 1 RGB file of 8 bits a channel, raw. A test changes just the
    // parts it is about.
    std::string signature = "8BPS";
    unsigned version = 1, channels = 3;
    std::uint32_t height = 1, width = 2;
    unsigned depth = 8, mode = 3;
    std::string colorModeData, resources, layers;
    // When set, the length is written in place of the part's real size while the part's bytes stay
    // as they are, so the two can contradict each other.
    std::optional<std::uint32_t> colorModeLength, resourcesLength, layersLength;
    std::optional<unsigned> compression = 0; // none: the file ends before it
    std::string data;                        // what follows the compression code
};

// Writes the parts in the order of the format: a 26-byte header with height before width, three
// sections each led by a 32-bit length, then the compression code and the image data. Nothing is
// validated, so impossible files can be built on purpose.
std::string Build(const PsdParts& p)
{
    BE b;
    b.Str(p.signature).U16(p.version).Str(std::string(6, '\0')).U16(p.channels).U32(p.height).U32(p.width);
    b.U16(p.depth).U16(p.mode);
    b.U32(p.colorModeLength.value_or(static_cast<std::uint32_t>(p.colorModeData.size()))).Str(p.colorModeData);
    b.U32(p.resourcesLength.value_or(static_cast<std::uint32_t>(p.resources.size()))).Str(p.resources);
    b.U32(p.layersLength.value_or(static_cast<std::uint32_t>(p.layers.size()))).Str(p.layers);
    // Without a compression code the data is dropped as well, and the file ends with the layer
    // section.
    if (p.compression)
        b.U16(*p.compression).Str(p.data);
    return b.s;
}

// Image data is planar: all of channel 0, then all of channel 1 and so on. {10, 20}, {30, 40},
// {50, 60} gives the pixels (10, 30, 50) and (20, 40, 60).
std::string Planes(std::initializer_list<Bytes> planes)
{
    BE b;
    for (const Bytes& p : planes)
        b.Raw(p);
    return b.s;
}

// Row byte counts, then the rows.
std::string RleRows(const std::vector<Bytes>& rows)
{
    // The counts of all rows come first, with the rows of every channel in one table. Each count
    // is 16 bits, so a row must stay below 65536 packed bytes.
    BE b;
    for (const Bytes& r : rows)
        b.U16(static_cast<unsigned>(r.size()));
    for (const Bytes& r : rows)
        b.Raw(r);
    return b.s;
}

constexpr TAlphaColor White = 0xFFFFFFFFu;
constexpr TAlphaColor Argb(unsigned a, unsigned r, unsigned g, unsigned b) { return MakeColor(r, g, b, a); }

// Decodes from a buffer of exactly the file's size, so a read past it is seen.
bool Decode(std::string_view file, Bitmap& bitmap)
{
    // A view cut from a longer string still has readable bytes behind its end, which would hide an
    // overrun in the truncation tests. This allocation ends where the file does.
    auto copy = std::make_unique<char[]>(file.size());
    std::copy(file.begin(), file.end(), copy.get());
    return DecodePSDMerged({copy.get(), file.size()}, bitmap);
}

// A bitmap no test file decodes to. Tests pass it in as the output and compare it afterwards to
// prove that a refused file left the caller's bitmap untouched.
Bitmap Sentinel()
{
    Bitmap b(1, 1);
    b.Clear(0x12345678u);
    return b;
}

// Repeatable content from a fixed seed. With runs, a pixel is one of three values (0, 0x40514233
// or 0x80A28466), so equal neighbours are common and PackBits finds runs. Without, all 32 bits are
// random, alpha included.
Bitmap Pattern(int w, int h, unsigned seed, bool runs)
{
    Bitmap b(w, h);
    std::mt19937 rng(seed);
    for (auto& px : b.Pixels())
        px = runs ? static_cast<TAlphaColor>(rng() % 3) * 0x40514233u : static_cast<TAlphaColor>(rng());
    return b;
}

// Leaves alpha out, since the merged image is written without it and reads back opaque.
std::vector<std::uint8_t> RGBOf(const Bitmap& b)
{
    std::vector<std::uint8_t> v;
    for (TAlphaColor px : b.Pixels())
        for (int shift : {16, 8, 0})
            v.push_back(static_cast<std::uint8_t>(px >> shift));
    return v;
}

// Reads four bytes from the offset, which the caller must know to lie inside the string. The cast
// to an unsigned byte stops values from 0x80 up being sign-extended into the higher bits.
std::uint32_t U32At(const std::string& s, std::size_t at)
{
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v = (v << 8) | static_cast<std::uint8_t>(s[at + i]);
    return v;
}

// ---- The written layout ----

const std::string HeaderColorAndResources(std::uint32_t w, std::uint32_t h)
{
    // These 26 + 4 + 32 = 62 bytes are the same in every file the writers make, apart from the two
    // sides.
    BE b;
    b.Str("8BPS").U16(1).Str(std::string(6, '\0')).U16(3).U32(h).U32(w).U16(8).U16(3);
    b.U32(0);
    // The length 28 counts the signature (4), the id (2), an empty padded name (2), the data size
    // (4) and 16 bytes of data.
    b.U32(28).Str("8BIM").U16(1005).U16(0).U32(16);
    // 300 sits in the upper 16 bits, as a 16.16 fixed-point number. Each half is 4 + 2 + 2 bytes,
    // and together they make the 16 declared above.
    b.U32(300u << 16).U16(1).U16(1).U32(300u << 16).U16(1).U16(1);
    return b.s;
}

// Compares the whole encoded file with bytes assembled by hand, so a change in any field, length
// or packing choice shows.
TEST(PsdWriter, ImageLayoutIsExact)
{
    Bitmap image(2, 1);
    image.SetPixel(0, 0, Argb(0x80, 10, 20, 30)); // alpha is not written
    image.SetPixel(1, 0, Argb(0xFF, 10, 20, 40));
    BE expected;
    expected.Str(HeaderColorAndResources(2, 1));
    // A file without layers still carries a layer section, of six zero bytes.
    expected.U32(6).Str(std::string(6, '\0'));
    // The compression code 1, then one row count for each of the three channels.
    expected.U16(1).U16(3).U16(3).U16(3);
    // The leading 1 announces two literal bytes. Two equal bytes, such as 10 and 10, are also
    // written as literals, not as a run.
    expected.Raw({1, 10, 10}).Raw({1, 20, 20}).Raw({1, 30, 40});
    const std::string file = EncodePSDImage(image);
    EXPECT_EQ(file, expected.s);
    // Header, colour mode length, resources with their length, layer section with its length,
    // compression code, three counts and three rows: 89 bytes.
    EXPECT_EQ(file.size(), 26u + 4 + 32 + 10 + 2 + 6 + 9);
}

TEST(PsdWriter, OneLayerLayoutIsExact)
{
    TPSDFile psd;
    psd.LayerCount = 1;
    psd.Layer.resize(1);
    psd.Layer[0].Name = "0";
    psd.Layer[0].Bitmap = Bitmap(1, 1);
    // With alpha 128 the red 200 merges over white to (255 * 127 + 200 * 128) / 255 = 227.39, cut
    // to 227. The layer's own channel below keeps the unblended 200.
    psd.Layer[0].Bitmap.SetPixel(0, 0, Argb(0x80, 200, 100, 50));

    BE record;
    record.U32(0).U32(0).U32(1).U32(1).U16(4);
    // Transparency comes first: its id is -1, which is 0xFFFF in 16 bits. The channel data further
    // down must follow the same order.
    for (unsigned id : {0xFFFFu, 0u, 1u, 2u})
        record.U16(id).U32(6); // compression word, one row count, a 2-byte row
    record.Str("8BIM").Str("norm").U8(255).U8(0).U8(0).U8(0);
    // The extra data is 12 bytes: two empty sub-blocks of 4 each, then the name's length byte, its
    // one character and two padding bytes of value 1.
    record.U32(12).U32(0).U32(0).U8(1).Str("0").U8(1).U8(1);
    // Box 16, channel count 2, four channel entries 24, blend fields 12, extra data with its
    // length 16. The lengths below depend on this sum.
    ASSERT_EQ(record.s.size(), 70u);
    BE channels;
    for (unsigned v : {0x80u, 200u, 100u, 50u})
        channels.U16(1).U16(2).U8(0).U8(v);

    BE expected;
    expected.Str(HeaderColorAndResources(1, 1));
    // 96 is the layer count (2), the record (70) and four channels of 6 bytes. The section around
    // it adds the 4-byte length of that block and the 4 zero bytes at its end.
    expected.U32(4 + 96 + 4).U32(96).U16(1).Str(record.s).Str(channels.s).U32(0);
    // Over white with a = 128: trunc((255 * 127 + c * 128) / 255).
    expected.U16(1).U16(2).U16(2).U16(2).Raw({0, 227}).Raw({0, 177}).Raw({0, 152});
    EXPECT_EQ(EncodePSDLayers(psd), expected.s);
}

// The length byte, the name and its padding together fill a multiple of four. "Base" takes 1 + 4 +
// 3 = 8 bytes, and with the 8 bytes before the name the extra length is 16; "abc" takes exactly 4
// and needs no padding.
TEST(PsdWriter, NamesArePaddedWithOnesToFourBytes)
{
    struct Case {
        std::string name, written;
        std::uint32_t extraLength;
    };
    // An empty name is replaced by "Layer" and the layer's index. A name of 300 characters is cut
    // to 255, the most its length byte can express: 8 + 1 + 255 = 264.
    const Case cases[] = {{"Base", "Base", 16},          {"0", "0", 12},   {"abc", "abc", 12},
                          {"", "Layer0", 16},            {"Shadow", "Shadow", 16},
                          {std::string(300, 'x'), std::string(255, 'x'), 264}};
    // The first record's extra-data length and name sit at fixed offsets.
    constexpr std::size_t extraAt = 26 + 4 + 32 + 4 + 4 + 2 + 16 + 2 + 24 + 12;
    for (const Case& c : cases) {
        TPSDFile psd;
        psd.LayerCount = 1;
        psd.Layer.resize(1);
        psd.Layer[0].Name = c.name;
        psd.Layer[0].Bitmap = Bitmap(1, 1);
        const std::string file = EncodePSDLayers(psd);
        // Keeps the reads at fixed offsets inside the string; the smallest extra length here is
        // 12, so the name's length byte is covered too.
        ASSERT_GT(file.size(), extraAt + c.extraLength);
        EXPECT_EQ(U32At(file, extraAt), c.extraLength) << c.written;
        // Skips the extra length itself and the two 4-byte fields in front of the name.
        const std::size_t nameAt = extraAt + 12;
        EXPECT_EQ(static_cast<std::uint8_t>(file[nameAt]), c.written.size());
        EXPECT_EQ(file.substr(nameAt + 1, c.written.size()), c.written);
        // What remains after those two fields (8), the length byte (1) and the name: 3 for "Base",
        // 0 for "abc".
        const std::size_t padding = c.extraLength - 9 - c.written.size();
        EXPECT_EQ(file.substr(nameAt + 1 + c.written.size(), padding), std::string(padding, '\x01'));
    }
}

// LayerCount decides whether there is anything to write, not the size of the Layer vector. A
// refusal is a false return or an empty string, and no file is created.
TEST(PsdWriter, RefusesToWriteWithoutLayers)
{
    testing::TempDir dir;
    TPSDFile psd;
    EXPECT_FALSE(WritePSDLayers(dir.path() / "none.psd", psd));
    psd.Layer.resize(2); // entries without a count are not written either
    EXPECT_FALSE(WritePSDLayers(dir.path() / "none.psd", psd));
    EXPECT_FALSE(fs::exists(dir.path() / "none.psd"));
    EXPECT_EQ(EncodePSDLayers(psd), "");
}

TEST(PsdWriter, PrepareAndFreeLayers)
{
    TPSDFile psd;
    psd.LayerCount = 2;
    psd.Layer.resize(2);
    psd.Layer[0].Bitmap = Bitmap(3, 7);
    psd.Layer[1].Bitmap = Bitmap(5, 2);
    psd.Layer[1].Name = "Grid";
    // Values set beforehand that PrepareLayers must overwrite, as checked below.
    psd.Layer[1].Opacity = 3;
    psd.Layer[1].Top = 9;
    PrepareLayers(psd);
    // The canvas takes the largest width and the largest height separately: 3 x 7 and 5 x 2 give 5
    // x 7, a size neither layer has.
    EXPECT_EQ(psd.Width, 5);
    EXPECT_EQ(psd.Height, 7);
    EXPECT_EQ(psd.Channels, 4);
    EXPECT_EQ(psd.Layer[0].Name, "Layer0");
    EXPECT_EQ(psd.Layer[1].Name, "Grid");
    EXPECT_EQ(psd.Layer[1].Width, 5u);
    EXPECT_EQ(psd.Layer[1].Height, 2u);
    EXPECT_EQ(psd.Layer[1].Opacity, 255);
    EXPECT_EQ(psd.Layer[1].Top, 0u);
    ASSERT_EQ(psd.Layer[1].Channel.size(), 4u);
    // The channel order the writer relies on: transparency first, then red, green and blue.
    EXPECT_EQ(psd.Layer[1].Channel[0].ID, -1);
    EXPECT_EQ(psd.Layer[1].Channel[3].ID, 2);
    FreeLayers(psd);
    EXPECT_EQ(psd.LayerCount, 0);
    EXPECT_TRUE(psd.Layer.empty());
}

// The limit is inclusive: a side of MaxPSDSide encodes, one more throws. The throw leaves no file
// behind, not even an empty one.
TEST(PsdWriter, RefusesImagesWiderThanTheFormat)
{
    testing::TempDir dir;
    const fs::path file = dir.path() / "wide.psd";
    EXPECT_THROW(WritePSDImage(file, Bitmap(MaxPSDSide + 1, 1)), FileError);
    EXPECT_FALSE(fs::exists(file));
    EXPECT_NO_THROW(EncodePSDImage(Bitmap(MaxPSDSide, 1)));
}

// ---- Round trips ----

TEST(PsdRoundTrip, ImageGivesTheSameColoursOpaque)
{
    // The widths sit around the limits of PackBits, whose packets cover at most 128 bytes: 1 is
    // the smallest row, 129 needs a second packet, and 300 and 1000 need several.
    for (auto [w, h, runs] : {std::tuple{1, 1, false}, {3, 2, true}, {129, 5, false}, {300, 7, true}, {1000, 3, true}}) {
        const Bitmap image = Pattern(w, h, static_cast<unsigned>(w * 31 + h), runs);
        Bitmap back;
        ASSERT_TRUE(Decode(EncodePSDImage(image), back));
        ASSERT_EQ(back.Width(), w);
        ASSERT_EQ(back.Height(), h);
        EXPECT_EQ(RGBOf(back), RGBOf(image));
        // The file holds three channels, so whatever alpha the source had, the pixels come back
        // with 255.
        for (TAlphaColor px : back.Pixels())
            ASSERT_EQ(px >> 24, 0xFFu);
    }
}

// Encodes and decodes once in the surrounding thread mode and once on a single thread, and demands
// identical bytes and pixels. Work split by rows or layers must therefore not affect the packing
// or the blending.
TEST(PsdRoundTrip, BytesDoNotDependOnThreads)
{
    TPSDFile psd;
    psd.LayerCount = 2;
    psd.Layer.resize(2);
    psd.Layer[0].Bitmap = Pattern(517, 263, 1, true);
    psd.Layer[1].Bitmap = Pattern(200, 300, 2, false);
    const Bitmap image = Pattern(777, 333, 3, true);
    const std::string manyImage = EncodePSDImage(image), manyLayers = EncodePSDLayers(psd);
    Bitmap manyRead;
    ASSERT_TRUE(DecodePSDMerged(manyLayers, manyRead));
    test::RunWithThreads(test::ThreadMode::One, [&] {
        EXPECT_EQ(EncodePSDImage(image), manyImage);
        EXPECT_EQ(EncodePSDLayers(psd), manyLayers);
        Bitmap oneRead;
        ASSERT_TRUE(DecodePSDMerged(manyLayers, oneRead));
        EXPECT_EQ(oneRead, manyRead);
    });
}

// The merged image is every layer over white by trunc((d * (255 - a) + s * a) / 255).
Bitmap OverWhite(const std::vector<Bitmap>& layers, int w, int h)
{
    // Layers are laid from the first to the last with their top left corners at (0, 0). The given
    // size must hold the largest of them, as nothing is clipped here.
    Bitmap merged(w, h);
    merged.Clear(White);
    for (const Bitmap& layer : layers)
        for (int y = 0; y < layer.Height(); ++y)
            for (int x = 0; x < layer.Width(); ++x) {
                const TAlphaColor s = layer.Pixel(x, y), d = merged.Pixel(x, y);
                // Alpha 0 gives d * 255 / 255 and keeps what lies below; alpha 255 replaces it
                // completely.
                const float a = static_cast<float>(s >> 24), l = 255 - a;
                // Only the three colours are blended. The alpha stays that of the white ground, so
                // the result is opaque.
                TAlphaColor out = d & 0xFF000000u;
                for (int shift : {16, 8, 0}) {
                    // The order of operations and the truncation matter: rounding, or dividing
                    // each term separately, could differ by one from the writer, and the test
                    // compares exactly.
                    const double v = ((d >> shift & 0xFF) * double{l} + (s >> shift & 0xFF) * double{a}) / 255;
                    out |= static_cast<TAlphaColor>(std::trunc(v)) << shift;
                }
                merged.SetPixel(x, y, out);
            }
    return merged;
}

// The layers differ in size, and one between them is empty. It must neither change the merged
// picture nor stop the layers after it.
TEST(PsdRoundTrip, LayersMergeOverWhite)
{
    TPSDFile psd;
    psd.LayerCount = 4;
    psd.Layer.resize(4);
    psd.Layer[0].Bitmap = Pattern(40, 30, 5, false);
    psd.Layer[1].Bitmap = Pattern(25, 33, 6, true);
    psd.Layer[2].Bitmap = Bitmap(0, 0);
    psd.Layer[3].Bitmap = Pattern(7, 2, 8, false);
    Bitmap back;
    ASSERT_TRUE(Decode(EncodePSDLayers(psd), back));
    // The widest layer is 40 and the tallest 33, each from another layer. The empty one is left
    // out of the expected picture.
    const Bitmap expected = OverWhite({psd.Layer[0].Bitmap, psd.Layer[1].Bitmap, psd.Layer[3].Bitmap}, 40, 33);
    EXPECT_EQ(RGBOf(back), RGBOf(expected));
}

// The packed rows of the merged image are the last bytes of both kinds of file, so even a file one
// byte short lacks something the decoder needs and must be refused.
TEST(PsdRoundTrip, EveryTruncationIsRefusedAndLeavesTheBitmap)
{
    TPSDFile psd;
    psd.LayerCount = 2;
    psd.Layer.resize(2);
    psd.Layer[0].Bitmap = Pattern(5, 3, 9, true);
    psd.Layer[1].Bitmap = Pattern(2, 4, 10, false);
    for (const std::string& file : {EncodePSDImage(Pattern(5, 3, 11, true)), EncodePSDLayers(psd)}) {
        for (std::size_t n = 0; n < file.size(); ++n) {
            // Made anew for each length, so that one wrong write cannot carry over into the next
            // comparison.
            Bitmap b = Sentinel();
            ASSERT_FALSE(Decode(std::string_view(file).substr(0, n), b)) << "length " << n;
            ASSERT_EQ(b, Sentinel());
        }
        Bitmap b;
        EXPECT_TRUE(Decode(file, b));
    }
}

// Unlike with the program's own files, a shortened file may still decode here. The only demand is
// that a refusal leaves the bitmap alone.
TEST(PsdRoundTrip, TruncatedRealFilesNeverCrash)
{
    for (const char* name : {"1layer.psd", "4x4_8bit_rgba.psd", "4x4_1bit_bitmap.psd"}) {
        std::ifstream in(FixtureDir / name, std::ios::binary);
        const std::string file((std::istreambuf_iterator<char>(in)), {});
        // A missing fixture reads as an empty string and would otherwise let the loop below pass
        // without testing anything.
        ASSERT_FALSE(file.empty()) << name;
        Bitmap whole;
        ASSERT_TRUE(Decode(file, whole)) << name;
        for (std::size_t n = 0; n < file.size(); ++n) {
            Bitmap b = Sentinel();
            if (!Decode(std::string_view(file).substr(0, n), b))
                ASSERT_EQ(b, Sentinel());
        }
    }
}

// ---- Files built from bytes, named by their defect or feature ----

struct DecodeCase {
    // Becomes part of the googletest name, so it must be unique and use only letters, digits and
    // underscores.
    std::string name;
    std::string file;
    bool accepted;
    int width = 0, height = 0;
    std::vector<TAlphaColor> pixels; // empty: not compared
};

// The accepted file the other cases start from: the pixels (10, 30, 50) and (20, 40, 60), stored
// raw.
PsdParts Rgb2x1()
{
    PsdParts p;
    p.data = Planes({{10, 20}, {30, 40}, {50, 60}});
    return p;
}

// Applies one change to the valid file and builds it. Section lengths are worked out after the
// change, so they stay right unless the case overrides them.
template <class F>
std::string With(F change)
{
    PsdParts p = Rgb2x1();
    change(p);
    return Build(p);
}

std::vector<DecodeCase> DecodeCases()
{
    const std::vector<TAlphaColor> rgb2x1 = {Argb(255, 10, 30, 50), Argb(255, 20, 40, 60)};
    std::vector<DecodeCase> cases;
    const auto refuse = [&](std::string name, std::string file) {
        cases.push_back({std::move(name), std::move(file), false, 0, 0, {}});
    };
    cases.push_back({"rgb_raw", Build(Rgb2x1()), true, 2, 1, rgb2x1});
    refuse("bad_signature", With([](PsdParts& p) { p.signature = "8BPX"; }));
    refuse("version_2", With([](PsdParts& p) { p.version = 2; }));
    refuse("depth_16", With([](PsdParts& p) { p.depth = 16; }));
    refuse("depth_32", With([](PsdParts& p) { p.depth = 32; }));
    // Indexed colour is refused both with its table of 256 x 3 = 768 bytes and, in the next case,
    // without one.
    refuse("mode_2_indexed", With([](PsdParts& p) { p.mode = 2, p.channels = 1, p.colorModeData.assign(768, '\0'); }));
    refuse("mode_2_indexed_without_palette", With([](PsdParts& p) { p.mode = 2; }));
    refuse("mode_4_cmyk", With([](PsdParts& p) { p.mode = 4, p.channels = 4; }));
    refuse("mode_7_multichannel", With([](PsdParts& p) { p.mode = 7; }));
    refuse("mode_8_duotone", With([](PsdParts& p) { p.mode = 8; }));
    refuse("mode_9_lab", With([](PsdParts& p) { p.mode = 9; }));
    refuse("channels_0", With([](PsdParts& p) { p.channels = 0; }));
    // The data is long enough for 57 planes of two bytes, so only the count is at fault. 56
    // channels are accepted further down.
    refuse("channels_57", With([](PsdParts& p) { p.channels = 57, p.data.assign(57 * 2, '\0'); }));
    refuse("width_0", With([](PsdParts& p) { p.width = 0; }));
    refuse("height_0", With([](PsdParts& p) { p.height = 0; }));
    refuse("width_30001", With([](PsdParts& p) { p.width = 30001, p.compression = 2; }));
    refuse("height_30001", With([](PsdParts& p) { p.height = 30001, p.compression = 2; }));
    // Each side is below 30000, but together they make 400 million pixels.
    refuse("beyond_pixel_limit", With([](PsdParts& p) { p.width = p.height = 20000, p.compression = 2; }));
    refuse("colour_mode_data_not_empty", With([](PsdParts& p) { p.colorModeData = "abcd"; }));
    refuse("colour_mode_length_past_end", With([](PsdParts& p) { p.colorModeLength = 1000; }));
    refuse("resources_length_past_end", With([](PsdParts& p) { p.resourcesLength = 1000; }));
    refuse("layer_section_length_past_end", With([](PsdParts& p) { p.layersLength = 0x7FFFFFF0; }));
    // Added to a file offset in 32 bits, this length would wrap round to a position just before
    // that offset.
    refuse("layer_section_length_all_ones", With([](PsdParts& p) { p.layersLength = 0xFFFFFFFF; }));
    refuse("file_ends_before_compression", With([](PsdParts& p) { p.compression.reset(); }));
    refuse("raw_rows_one_byte_short", With([](PsdParts& p) { p.data.pop_back(); }));
    // Declares 16000 x 16000 x 3 = 768 million bytes while six are present.
    refuse("raw_rows_declared_far_beyond_data", With([](PsdParts& p) { p.width = p.height = 16000; }));
    // Three channels of one row need three counts, or six bytes. The explicit length 4 is needed
    // because the literal begins with a zero byte.
    refuse("rle_table_truncated", With([](PsdParts& p) { p.compression = 1, p.data = std::string("\0\2\0\2", 4); }));
    // Setting the low byte of the first count from 3 to 9 makes the counts add up to 15 while only
    // 9 bytes of rows follow.
    refuse("rle_counts_sum_past_end",
         With([](PsdParts& p) { p.compression = 1, p.data = RleRows({{1, 1, 2}, {1, 3, 4}, {1, 5, 6}}), p.data[1] = 9; }));
    // The table is complete, 16000 counts of two bytes, but every count is zero. Even a row of one
    // value needs 125 packets of two bytes to fill 16000 pixels.
    refuse("rle_counts_too_small_for_declared_size",
         With([](PsdParts& p) {
             p.mode = 1, p.channels = 1, p.width = p.height = 16000, p.compression = 1;
             p.data.assign(32000, '\0');
         }));
    refuse("zip_declared_far_beyond_data",
         With([](PsdParts& p) { p.width = p.height = 16000, p.compression = 2, p.data = "0123456789"; }));
    // Also accepted, with what they show.
    const auto add = [&](std::string name, std::string file, int w, int h, std::vector<TAlphaColor> pixels) {
        cases.push_back({std::move(name), std::move(file), true, w, h, std::move(pixels)});
    };
    // In the blue row 0xFF means 257 - 255 = 2 copies of 50, so both pixels get the same blue.
    add("rgb_rle", With([](PsdParts& p) { p.compression = 1, p.data = RleRows({{1, 10, 20}, {1, 30, 40}, {0xFF, 50}}); }),
        2, 1, {Argb(255, 10, 30, 50), Argb(255, 20, 40, 50)});
    add("rgba_alpha_from_fourth_channel",
        With([](PsdParts& p) { p.channels = 4, p.data = Planes({{10, 20}, {30, 40}, {50, 60}, {0, 128}}); }), 2, 1,
        {Argb(0, 10, 30, 50), Argb(128, 20, 40, 60)});
    // Transparency is always the fourth plane, here 7 and 8. The zeros of the fifth would make the
    // pixels invisible if they were taken instead.
    add("fifth_channel_ignored",
        With([](PsdParts& p) { p.channels = 5, p.data = Planes({{10, 20}, {30, 40}, {50, 60}, {7, 8}, {0, 0}}); }), 2, 1,
        {Argb(7, 10, 30, 50), Argb(8, 20, 40, 60)});
    // The 53 added planes all hold 5; the first of them is the fourth channel and so gives the
    // alpha.
    add("channels_56", With([](PsdParts& p) { p.channels = 56, p.data += std::string(53 * 2, '\x05'); }), 2, 1,
        {Argb(5, 10, 30, 50), Argb(5, 20, 40, 60)});
    add("rgb_with_one_channel_leaves_green_and_blue_white",
        With([](PsdParts& p) { p.channels = 1, p.data = Planes({{10, 20}}); }), 2, 1,
        {Argb(255, 10, 255, 255), Argb(255, 20, 255, 255)});
    add("grey", With([](PsdParts& p) { p.mode = 1, p.channels = 1, p.data = Planes({{0, 200}}); }), 2, 1,
        {Argb(255, 0, 0, 0), Argb(255, 200, 200, 200)});
    // In a grey file the transparency is the second plane, and the third is ignored.
    add("grey_second_channel_is_alpha",
        With([](PsdParts& p) { p.mode = 1, p.channels = 3, p.data = Planes({{9, 200}, {0, 77}, {1, 1}}); }), 2, 1,
        {Argb(0, 9, 9, 9), Argb(77, 200, 200, 200)});
    // Ten pixels take two bytes, highest bit first: 0xA0 sets pixels 0 and 2, and the second bit
    // of 0x40 sets pixel 9.
    add("bitmap_mode_one_bits_are_black",
        With([](PsdParts& p) { p.mode = 0, p.depth = 1, p.channels = 1, p.width = 10, p.data = Planes({{0xA0, 0x40}}); }),
        10, 1, {0xFF000000u, White, 0xFF000000u, White, White, White, White, White, White, 0xFF000000u});
    // A row of ten pixels at one bit is two bytes long. In RGB mode each byte is taken as a whole
    // sample, so two pixels are filled and the other eight stay white.
    add("depth_1_rgb_rows_fill_what_they_hold",
        With([](PsdParts& p) { p.depth = 1, p.width = 10, p.data = Planes({{1, 2}, {3, 4}, {5, 6}}); }), 10, 1,
        [] {
            std::vector<TAlphaColor> v(10, White);
            v[0] = Argb(255, 1, 3, 5), v[1] = Argb(255, 2, 4, 6);
            return v;
        }());
    // The mode, not the depth, selects reading by bits. The two pixels are the top bits 1 and 0 of
    // 0x80, and the second byte is never shown.
    add("depth_8_bitmap_mode_reads_bits_of_the_row",
        With([](PsdParts& p) { p.mode = 0, p.channels = 1, p.data = Planes({{0x80, 0xFF}}); }), 2, 1,
        {0xFF000000u, White});
    // 0xFD asks for 257 - 253 = 4 copies of 7 in a row of two. The surplus is dropped and does not
    // spill into the next row or channel.
    add("packbits_run_past_row_stops_at_row_end",
        With([](PsdParts& p) { p.compression = 1, p.data = RleRows({{0xFD, 7}, {1, 30, 40}, {1, 50, 60}}); }), 2, 1,
        {Argb(255, 7, 30, 50), Argb(255, 7, 40, 60)});
    // The red row packs a single literal, 9. The second pixel keeps the 255 it started with, while
    // its green and blue come from their own rows.
    add("packbits_row_short_leaves_white",
        With([](PsdParts& p) { p.compression = 1, p.data = RleRows({{0, 9}, {1, 30, 40}, {1, 50, 60}}); }), 2, 1,
        {Argb(255, 9, 30, 50), Argb(255, 255, 40, 60)});
    // 0x80 is a packet header without data. The next byte is again a header, here for the two
    // literals 5 and 6.
    add("packbits_header_128_skipped",
        With([](PsdParts& p) { p.compression = 1, p.data = RleRows({{0x80, 1, 5, 6}, {1, 30, 40}, {1, 50, 60}}); }), 2,
        1, {Argb(255, 5, 30, 50), Argb(255, 6, 40, 60)});
    // Rows in a compression that is not decoded are accepted and left as the white they started
    // with, as in the next two cases.
    add("zip_rows_stay_white", With([](PsdParts& p) { p.compression = 2; }), 2, 1, {White, White});
    add("zip_prediction_rows_stay_white", With([](PsdParts& p) { p.compression = 3; }), 2, 1, {White, White});
    add("unknown_compression_rows_stay_white", With([](PsdParts& p) { p.compression = 49210; }), 2, 1, {White, White});
    add("resources_and_layers_skipped",
        With([](PsdParts& p) { p.resources = "8BIM\x03\xED garbage", p.layers = std::string(21, '\x7F'); }), 2, 1,
        rgb2x1);
    // A layer section shorter than 6 bytes is skipped too, not read as image data.
    add("layer_section_of_4_bytes_skipped", With([](PsdParts& p) { p.layers.assign(4, '\0'); }), 2, 1, rgb2x1);
    // The largest width accepted, one below the refused width_30001.
    add("width_30000", With([](PsdParts& p) {
            p.mode = 1, p.channels = 1, p.width = 30000, p.data.assign(30000, '\x40');
        }),
        30000, 1, std::vector<TAlphaColor>(30000, 0xFF404040u));
    return cases;
}

class PsdDecodeTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(PsdDecodeTest, ReadsOrRefuses)
{
    const DecodeCase& c = GetParam();
    Bitmap b = Sentinel();
    // Stops the test on a wrong verdict, since the checks after it depend on which of the two
    // outcomes was expected.
    ASSERT_EQ(Decode(c.file, b), c.accepted);
    if (!c.accepted) {
        EXPECT_EQ(b, Sentinel());
        return;
    }
    ASSERT_EQ(b.Width(), c.width);
    ASSERT_EQ(b.Height(), c.height);
    if (!c.pixels.empty())
        EXPECT_EQ(b.Pixels(), c.pixels);
}

INSTANTIATE_TEST_SUITE_P(Files, PsdDecodeTest, ::testing::ValuesIn(DecodeCases()),
                         [](const auto& info) { return info.param.name; });

// ---- The file functions ----

TEST(PsdFiles, WriteAndReadThroughFiles)
{
    testing::TempDir dir;
    const fs::path file = dir.path() / "image.psd";
    const Bitmap image = Pattern(33, 17, 4, true);
    ASSERT_TRUE(WritePSDImage(file, image));
    Bitmap back;
    ASSERT_TRUE(ReadPSDMerged(file, back));
    // Only the colours are compared; the random alpha of the source is not in the file.
    EXPECT_EQ(RGBOf(back), RGBOf(image));
}

// A file that cannot be read throws, while one that is read but is no acceptable PSD returns
// false. Opening a pipe that has no writer can block, and /dev/zero never ends, so both must be
// turned down before a plain read to the end.
TEST(PsdFiles, UnreadableFilesThrowWithoutHanging)
{
    testing::TempDir dir;
    const fs::path fifo = dir.path() / "fifo.psd";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const fs::path& file : {dir.path() / "missing.psd", dir.path(), fifo, fs::path("/dev/zero")}) {
        Bitmap b = Sentinel();
        EXPECT_THROW(ReadPSDMerged(file, b), FileError) << file;
        EXPECT_EQ(b, Sentinel());
    }
    EXPECT_THROW(WritePSDImage(dir.path() / "no" / "folder.psd", Bitmap(1, 1)), FileError);
}

// ---- Real files written by other programs ----

struct RealFile {
    const char* name;
    bool accepted;
    // Left at zero for refused files, where no size is compared.
    int width = 0, height = 0;
};

// The sizes are those of the merged image, so a file without layers is listed as accepted too. The
// comparison with Pillow walks the same table.
const RealFile RealFiles[] = {
    {"0layers_tblocks.psd", true, 150, 150},
    {"16bit5x5.psd", false},
    {"1layer.psd", true, 101, 55},
    {"1x1_2layers_raw.psd", true, 1, 1},
    {"2layers.psd", true, 101, 55},
    {"4x4_16bit_grayscale.psd", false},
    {"4x4_16bit_multichannel.psd", false},
    {"4x4_16bit_rgb.psd", false},
    {"4x4_1bit_bitmap.psd", true, 4, 4},
    {"4x4_32bit_rgb.psd", false},
    {"4x4_8bit_cmyk.psd", false},
    {"4x4_8bit_duotone.psd", false},
    {"4x4_8bit_grayscale.psd", true, 4, 4},
    {"4x4_8bit_index_color.psd", false},
    {"4x4_8bit_lab.psd", false},
    {"4x4_8bit_rgb.psd", true, 4, 4},
    {"4x4_8bit_rgba.psd", true, 4, 4},
    {"empty-layer.psd", true, 100, 150},
    {"five_channels.psd", true, 1, 1},
    {"gray0.psd", true, 400, 359},
    {"gray_rle_3layers.psd", true, 32, 32},
    {"hopper.psd", true, 128, 128},
    {"layer-name-emoji.psd", true, 4, 4},
    {"negative_top_left_layer.psd", true, 100, 100},
    {"rgb_5channels_rle.psd", true, 65, 39},
    {"rgba.psd", true, 100, 100},
    {"transparentbg-gimp.psd", true, 40, 40},
};

class PsdRealFileTest : public ::testing::TestWithParam<RealFile> {};

TEST_P(PsdRealFileTest, ReadsOrRefusesInPlace)
{
    const RealFile& f = GetParam();
    Bitmap b = Sentinel();
    ASSERT_EQ(ReadPSDMerged(FixtureDir / f.name, b), f.accepted);
    if (f.accepted) {
        EXPECT_EQ(b.Width(), f.width);
        EXPECT_EQ(b.Height(), f.height);
    } else {
        EXPECT_EQ(b, Sentinel());
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, PsdRealFileTest, ::testing::ValuesIn(RealFiles),
                         [](const auto& info) {
                             // Googletest allows only letters, digits and underscores in a test
                             // name: "layer-name-emoji.psd" becomes "layer_name_emoji_psd".
                             std::string n = info.param.name;
                             // The cast below is needed because std::isalnum is undefined for
                             // negative values, which a plain char may hold.
                             for (char& ch : n)
                                 if (!std::isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return n;
                         });

// Accepting or refusing is both fine for most of these files; what counts is that a refusal does
// not touch the bitmap.
TEST(PsdRealFiles, MalformedFilesGiveADefinedResult)
{
    for (const auto& entry : fs::directory_iterator(FixtureDir)) {
        // Searching backwards from position 0 can match only at the start, so this tests for a
        // prefix.
        if (entry.path().filename().string().rfind("malformed_", 0) != 0)
            continue;
        Bitmap b = Sentinel();
        if (!ReadPSDMerged(entry.path(), b))
            EXPECT_EQ(b, Sentinel()) << entry.path();
    }
    // An unknown compression code leaves the image white.
    Bitmap b;
    ASSERT_TRUE(ReadPSDMerged(FixtureDir / "malformed_timeout_badcomp.psd", b));
    for (TAlphaColor px : b.Pixels())
        ASSERT_EQ(px, White);
}

TEST(PsdRealFiles, HopperMatchesItsReference)
{
    Bitmap psd;
    ASSERT_TRUE(ReadPSDMerged(FixtureDir / "hopper.psd", psd));
    QImage ref(QString::fromStdString((FixtureDir / "hopper.reference.png").string()));
    ASSERT_FALSE(ref.isNull());
    // Brings the PNG to a known 32-bit layout before its pixels are read one by one.
    ref = ref.convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(ref.width(), psd.Width());
    ASSERT_EQ(ref.height(), psd.Height());
    // Sums the absolute differences of red, green and blue. Divided by the number of samples, the
    // mean must stay below 2 of 255 steps.
    double diff = 0;
    for (int y = 0; y < ref.height(); ++y)
        for (int x = 0; x < ref.width(); ++x) {
            const QRgb r = ref.pixel(x, y);
            const TAlphaColor p = psd.Pixel(x, y);
            diff += std::abs(qRed(r) - int(p >> 16 & 0xFF)) + std::abs(qGreen(r) - int(p >> 8 & 0xFF))
                    + std::abs(qBlue(r) - int(p & 0xFF));
        }
    // The reference is the same picture saved by another program: close, not identical.
    EXPECT_LT(diff / (3.0 * ref.width() * ref.height()), 2.0);
}

TEST(PsdRealFiles, GreyAndBitmapModesShowTheirPixels)
{
    // Its rows are the bytes C0 F0 70 30; a set bit is black.
    Bitmap bits;
    ASSERT_TRUE(ReadPSDMerged(FixtureDir / "4x4_1bit_bitmap.psd", bits));
    constexpr TAlphaColor B = 0xFF000000u, W = White;
    // Each row of four pixels takes one byte, of which only the upper half counts: C0 is 1100, or
    // black, black, white, white.
    EXPECT_EQ(bits.Pixels(), (std::vector<TAlphaColor>{B, B, W, W, B, B, B, B, W, B, B, B, W, W, B, B}));
    Bitmap grey;
    ASSERT_TRUE(ReadPSDMerged(FixtureDir / "gray0.psd", grey));
    bool translucent = false;
    for (TAlphaColor px : grey.Pixels()) {
        // Grey is spread evenly over the three colours, so red and green must both equal blue.
        ASSERT_EQ(px >> 16 & 0xFF, px & 0xFF);
        ASSERT_EQ(px >> 8 & 0xFF, px & 0xFF);
        translucent |= (px >> 24) != 0xFF;
    }
    EXPECT_TRUE(translucent); // the second channel is its transparency
}

// ---- Pillow as an independent reader ----

// Runs Debian's python3 with PIL on a file: size and mode, layer names, then the RGBA bytes.
std::optional<std::string> PillowRead(const fs::path& file)
{
    // The output is three lines that ParsePillow takes apart in this order. The names line is
    // printed even when the picture has no layers, so the pixels are always on the third line.
    return testing::RunPillow("import sys\n"
                              "from PIL import Image\n"
                              "im = Image.open(sys.argv[1])\n"
                              "im.load()\n"
                              "print(im.size[0], im.size[1], im.mode)\n"
                              "print('|'.join(l[0] for l in (getattr(im, 'layers', None) or [])))\n"
                              "print(im.convert('RGBA').tobytes().hex())\n",
                              file);
}

using testing::PillowAvailable;

struct PillowView {
    int width = 0, height = 0;
    std::string mode;
    std::vector<std::string> layers;
    // In this program's ARGB form, row by row, so that they compare directly with
    // Bitmap::Pixels().
    std::vector<TAlphaColor> pixels;
};

PillowView ParsePillow(const std::string& out)
{
    PillowView v;
    std::istringstream in(out);
    std::string names, hex;
    in >> v.width >> v.height >> v.mode;
    // Extraction with >> leaves the newline after the mode unread. Without this step the next
    // getline would return an empty line and the names would be taken for pixels.
    in.ignore(1);
    std::getline(in, names);
    std::getline(in, hex);
    std::istringstream split(names);
    // An empty line gives no names at all. A name that itself contains a bar would be split in
    // two.
    for (std::string n; std::getline(split, n, '|');)
        v.layers.push_back(n);
    // A pixel is eight hex digits in the order R, G, B, A; "0a141eff" becomes Argb(255, 10, 20,
    // 30).
    for (std::size_t i = 0; i + 8 <= hex.size(); i += 8) {
        const auto byte = [&](std::size_t k) { return std::stoul(hex.substr(i + 2 * k, 2), nullptr, 16); };
        v.pixels.push_back(Argb(byte(3), byte(0), byte(1), byte(2)));
    }
    return v;
}

TEST(PsdPillow, ReadsWhatTheWritersWrite)
{
    if (!PillowAvailable())
        GTEST_SKIP() << "/usr/bin/python3 with PIL is not installed";
    testing::TempDir dir;

    const Bitmap image = Pattern(37, 19, 12, true);
    ASSERT_TRUE(WritePSDImage(dir.path() / "image.psd", image));
    auto out = PillowRead(dir.path() / "image.psd");
    ASSERT_TRUE(out);
    PillowView v = ParsePillow(*out);
    EXPECT_EQ(v.width, 37);
    EXPECT_EQ(v.height, 19);
    EXPECT_EQ(v.mode, "RGB");
    // Pillow sees three channels and fills in alpha 255, so the source needs the same alpha before
    // the two can be equal.
    Bitmap opaque = image;
    for (auto& px : opaque.Pixels())
        px |= 0xFF000000u;
    EXPECT_EQ(v.pixels, opaque.Pixels());

    TPSDFile psd;
    psd.LayerCount = 3;
    psd.Layer.resize(3);
    psd.Layer[0].Name = "Base";
    psd.Layer[0].Bitmap = Pattern(30, 20, 13, false);
    // Left without a name on purpose: Pillow must find the "Layer1" that the writer puts in its
    // place.
    psd.Layer[1].Bitmap = Pattern(10, 25, 14, true);
    psd.Layer[2].Name = "Grid";
    psd.Layer[2].Bitmap = Pattern(30, 25, 15, true);
    ASSERT_TRUE(WritePSDLayers(dir.path() / "layers.psd", psd));
    out = PillowRead(dir.path() / "layers.psd");
    ASSERT_TRUE(out);
    v = ParsePillow(*out);
    EXPECT_EQ(v.width, 30);
    EXPECT_EQ(v.height, 25);
    EXPECT_EQ(v.layers, (std::vector<std::string>{"Base", "Layer1", "Grid"}));
    Bitmap ours;
    // The merged image is checked from two sides: Pillow and this reader must agree on the bytes,
    // and the bytes must match the blend worked out separately by OverWhite.
    ASSERT_TRUE(ReadPSDMerged(dir.path() / "layers.psd", ours));
    EXPECT_EQ(v.pixels, ours.Pixels());
    EXPECT_EQ(RGBOf(ours), RGBOf(OverWhite({psd.Layer[0].Bitmap, psd.Layer[1].Bitmap, psd.Layer[2].Bitmap}, 30, 25)));
}

TEST(PsdPillow, RealFilesDecodeAsPillowDecodesThem)
{
    if (!PillowAvailable())
        GTEST_SKIP() << "/usr/bin/python3 with PIL is not installed";
    // Counts the files really compared. Several conditions below skip a file, and without the
    // minimum at the end the test could pass having checked nothing.
    int compared = 0;
    for (const RealFile& f : RealFiles) {
        // Pillow takes the row counts of three channels only and misreads five-channel files.
        if (!f.accepted || std::string_view(f.name) == "rgb_5channels_rle.psd")
            continue;
        const auto out = PillowRead(FixtureDir / f.name);
        if (!out)
            continue; // Pillow cannot read every file that this reader takes
        const PillowView v = ParsePillow(*out);
        if (v.mode != "RGB" && v.mode != "RGBA")
            continue; // Pillow shows bitmap mode with set bits white
        Bitmap ours;
        ASSERT_TRUE(ReadPSDMerged(FixtureDir / f.name, ours));
        // Must hold before the loop, which uses one index for both pixel lists.
        ASSERT_EQ(v.pixels.size(), ours.Pixels().size()) << f.name;
        // For a picture Pillow reports as RGB, its alpha is only the filler of the conversion, so
        // just the colours are compared.
        const TAlphaColor mask = v.mode == "RGBA" ? 0xFFFFFFFFu : 0x00FFFFFFu;
        for (std::size_t i = 0; i < v.pixels.size(); ++i)
            ASSERT_EQ(v.pixels[i] & mask, ours.Pixels()[i] & mask) << f.name << " pixel " << i;
        ++compared;
    }
    EXPECT_GE(compared, 10);
}

} // namespace
} // namespace velura
