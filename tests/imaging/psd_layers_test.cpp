// The reader of PSD layers and the texture they go back into: this program's own files layer
// for layer, files of other programs against psd-tools as an independent reader, boxes that
// land where they say, and hostile layer records refused before any pixel is allocated.
#include "imaging/psd_layers.h"
#include "imaging/texture_layer_files.h"
#include "support/temp_dir.h"
#include "support/thread_modes.h"

#include "imaging/packbits.h"
#include "imaging/psd.h"
#include "platform/memory.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace velura {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

const fs::path FixtureDir = fs::path(VELURA_FIXTURES) / "psd";

// Big-endian bytes.
struct BE {
    std::string s;
    BE& U8(unsigned v)
    {
        s.push_back(static_cast<char>(v));
        return *this;
    }
    BE& U16(unsigned v) { return U8((v >> 8) & 0xFF).U8(v & 0xFF); }
    BE& U32(std::uint32_t v) { return U16(v >> 16).U16(v & 0xFFFF); }
    BE& Str(std::string_view t)
    {
        s.append(t);
        return *this;
    }
};

// One layer record of a file built from bytes; every field may be made hostile.
struct Spec {
    std::string name = "0";
    std::int32_t top = 0, left = 0;
    std::uint32_t height = 2, width = 3;
    std::vector<int> ids{-1, 0, 1, 2};
    std::uint16_t compression = 0; // 0 raw, 1 PackBits
    std::uint8_t flags = 0, opacity = 255;
    TAlphaColor color = 0x80102030; // every pixel
    // Overrides of what the record says, when set.
    std::optional<std::uint32_t> channelLength, extraLength;
    std::optional<std::uint16_t> channelCount;
    std::optional<std::int32_t> bottom;
};

std::uint8_t ChannelByte(TAlphaColor c, int id)
{
    if (id < -1 || id > 2)
        return 0;
    return static_cast<std::uint8_t>(c >> (id == -1 ? 24 : 16 - 8 * id));
}

std::string ChannelData(const Spec& l, int id)
{
    BE d;
    d.U16(l.compression);
    const std::string row(l.width, static_cast<char>(ChannelByte(l.color, id)));
    if (l.compression == 1) {
        const std::vector<std::uint8_t> packed =
            PackBitsEncode({reinterpret_cast<const std::uint8_t*>(row.data()), row.size()});
        for (std::uint32_t y = 0; y < l.height; ++y)
            d.U16(static_cast<unsigned>(packed.size()));
        for (std::uint32_t y = 0; y < l.height; ++y)
            d.s.append(packed.begin(), packed.end());
    } else {
        for (std::uint32_t y = 0; y < l.height; ++y)
            d.Str(row);
    }
    return d.s;
}

std::string LayeredFile(int width, int height, const std::vector<Spec>& layers, std::optional<std::int16_t> count = {},
                        std::uint16_t depth = 8, std::uint16_t mode = 3)
{
    BE records, data;
    for (const Spec& l : layers) {
        records.U32(static_cast<std::uint32_t>(l.top)).U32(static_cast<std::uint32_t>(l.left));
        records.U32(static_cast<std::uint32_t>(l.bottom.value_or(l.top + static_cast<std::int32_t>(l.height))));
        records.U32(static_cast<std::uint32_t>(l.left + static_cast<std::int32_t>(l.width)));
        records.U16(l.channelCount.value_or(static_cast<std::uint16_t>(l.ids.size())));
        for (const int id : l.ids) {
            const std::string bytes = ChannelData(l, id);
            records.U16(static_cast<std::uint16_t>(id)).U32(l.channelLength.value_or(static_cast<std::uint32_t>(bytes.size())));
            data.Str(bytes);
        }
        records.Str("8BIMnorm").U8(l.opacity).U8(0).U8(l.flags).U8(0);
        const std::size_t padding = (4 - (1 + l.name.size()) % 4) % 4;
        records.U32(l.extraLength.value_or(static_cast<std::uint32_t>(8 + 1 + l.name.size() + padding)));
        records.U32(0).U32(0).U8(static_cast<unsigned>(l.name.size())).Str(l.name);
        for (std::size_t p = 0; p < padding; ++p)
            records.U8(0);
    }
    BE info;
    info.U16(static_cast<std::uint16_t>(count.value_or(static_cast<std::int16_t>(layers.size())))).Str(records.s).Str(data.s);
    BE file;
    file.Str("8BPS").U16(1).U32(0).U16(0).U16(3).U32(static_cast<std::uint32_t>(height)).U32(static_cast<std::uint32_t>(width));
    file.U16(depth).U16(mode).U32(0).U32(0);
    file.U32(static_cast<std::uint32_t>(4 + info.s.size() + 4)).U32(static_cast<std::uint32_t>(info.s.size())).Str(info.s).U32(0);
    file.U16(0).Str(std::string(static_cast<std::size_t>(width) * height * 3, '\x7f'));
    return file.s;
}

Bitmap Noise(int w, int h, unsigned seed)
{
    std::mt19937 random(seed);
    Bitmap b(w, h);
    for (TAlphaColor& p : b.Pixels())
        p = random();
    return b;
}

// This program's own file: every layer it wrote comes back byte for byte, with its
// visibility, and the layers the file does not hold are cleared.
TEST(PsdLayersTest, OwnLayeredFileComesBackLayerForLayer)
{
    constexpr int Side = 64;
    TTxClass texture(0xFFFFFFFF, Side);
    texture.WritableLayer(0) = Noise(Side, Side, 1);
    texture.WritableLayer(3) = Noise(Side, Side, 3); // stays invisible, so it is not in the file
    texture.WritableLayer(6) = Noise(Side, Side, 6);
    texture.Tx[0].isVisible = true;
    texture.Tx[6].isVisible = true;
    texture.Tx[5].isVisible = true; // visible but cleared: written fully transparent
    TempDir dir;
    fs::path file = dir.path() / "tex.psd";
    const TTextureOptions options{Side, true, true};
    SaveLayeredPSD(file, texture, options);

    test::ForEachThreadMode([&] {
        TPSDLayers psd;
        std::string failure;
        ASSERT_TRUE(ReadPSDLayers(file, psd, &failure)) << failure;
        std::vector<std::string> names;
        for (const TPSDLayerImage& l : psd.Layers)
            names.push_back(l.Name);
        EXPECT_EQ(names, (std::vector<std::string>{"Base", "0", "5", "Shadow", "Grid"}));

        TTxClass back(0xFFFFFFFF, Side);
        back.WritableLayer(2) = Noise(Side, Side, 2);
        back.Tx[2].isVisible = true;
        ASSERT_TRUE(TxLayersFromPSD(back, psd, Side, &failure)) << failure;
        for (int i = 0; i < TxLayerCount; ++i) {
            SCOPED_TRACE(i);
            const bool inFile = i == 0 || i == 5 || i == 6;
            EXPECT_EQ(back.Tx[static_cast<std::size_t>(i)].isVisible, inFile);
            if (inFile)
                EXPECT_TRUE(back.LayerCopy(i) == texture.LayerCopy(i));
            else
                EXPECT_TRUE(back.IsCleared(i));
        }
    });
}

// FNV-1a over the bytes R, G, B, A of every pixel, row by row: what the psd-tools script
// prints for each layer.
std::uint64_t Fnv(const Bitmap& b)
{
    std::uint64_t h = 0xcbf29ce484222325u;
    for (const TAlphaColor p : b.Pixels())
        for (const int shift : {16, 8, 0, 24}) {
            h ^= (p >> shift) & 0xFF;
            h *= 0x100000001b3u;
        }
    return h;
}

// psd-tools' view of every layer record, decoded channel by channel id by its own code:
// name, left, top, width, height, visible, opacity, FNV of its RGBA pixels (grey spread to
// red, green and blue, no transparency channel read as opaque).
constexpr const char* PsdToolsLayers = R"PY(
import sys, warnings
warnings.simplefilter('ignore')
import logging
logging.disable(logging.CRITICAL)
from psd_tools import PSDImage
from psd_tools.constants import Tag
psd = PSDImage.open(sys.argv[1])
info = psd._record.layer_and_mask_information.layer_info
grey = psd._record.header.color_mode == 1
def fnv(b):
    h = 0xcbf29ce484222325
    for x in b:
        h ^= x
        h = (h * 0x100000001b3) & 0xFFFFFFFFFFFFFFFF
    return h
for rec, channels in zip(info.layer_records, info.channel_image_data):
    w, h = rec.right - rec.left, rec.bottom - rec.top
    name = rec.name
    if Tag.UNICODE_LAYER_NAME in rec.tagged_blocks:
        name = rec.tagged_blocks.get_data(Tag.UNICODE_LAYER_NAME).rstrip('\0')
        name = name.encode('utf-16-le', 'surrogatepass').decode('utf-16-le')
    planes = {}
    for ci, cd in zip(rec.channel_info, channels):
        if ci.id >= -1 and w and h:
            planes[int(ci.id)] = cd.get_data(w, h, 8, 1)
    n = w * h
    zero, full = bytes(n), bytes([255]) * n
    r = planes.get(0, zero)
    g, b = (r, r) if grey else (planes.get(1, zero), planes.get(2, zero))
    a = planes.get(-1, full)
    data = bytes(v for i in range(n) for v in (r[i], g[i], b[i], a[i]))
    print('%s|%d|%d|%d|%d|%d|%d|%d' % (name, rec.left, rec.top, w, h, rec.flags.visible, rec.opacity, fnv(data)))
)PY";

std::optional<std::string> RunPython(const std::string& script, const fs::path& file)
{
    if (!fs::exists("/usr/bin/python3") || std::system("/usr/bin/python3 -c 'import psd_tools' >/dev/null 2>&1") != 0)
        return std::nullopt;
    TempDir dir;
    const fs::path program = dir.path() / "script.py";
    std::ofstream(program) << script;
    const std::string command = "/usr/bin/python3 '" + program.string() + "' '" + file.string() + "' 2>/dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return std::nullopt;
    std::string out;
    char buffer[4096];
    while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
        out.append(buffer, n);
    if (::pclose(pipe) != 0)
        return std::nullopt;
    return out;
}

std::string OurLayers(const TPSDLayers& psd)
{
    std::ostringstream out;
    for (const TPSDLayerImage& l : psd.Layers) {
        out << l.Name << '|' << l.Left << '|' << l.Top << '|' << l.Pixels.Width() << '|' << l.Pixels.Height() << '|'
            << l.Visible << '|' << int{l.Opacity} << '|' << (l.Pixels.IsEmpty() ? Fnv(Bitmap()) : Fnv(l.Pixels)) << '\n';
    }
    return out.str();
}

// The layered files of other programs that hold 8-bit RGB or grey layers read as psd-tools
// reads them, channel by channel id, raw or RLE, alpha first or last, boxes off the canvas.
TEST(PsdLayersTest, FilesOfOtherProgramsReadAsPsdToolsReadsThem)
{
    const char* readable[] = {"1layer.psd", "2layers.psd", "hopper.psd", "gray0.psd", "gray_rle_3layers.psd",
                              "4x4_8bit_rgb.psd", "4x4_8bit_rgba.psd", "4x4_8bit_grayscale.psd",
                              "negative_top_left_layer.psd", "transparentbg-gimp.psd", "rgb_5channels_rle.psd",
                              "layer-name-emoji.psd", "five_channels.psd", "empty-layer.psd"};
    if (!RunPython("", FixtureDir / "hopper.psd"))
        GTEST_SKIP() << "psd-tools is not installed";
    for (const char* name : readable) {
        SCOPED_TRACE(name);
        TPSDLayers psd;
        std::string failure;
        ASSERT_TRUE(ReadPSDLayers(FixtureDir / name, psd, &failure)) << failure;
        std::vector<std::string> names;
        ASSERT_TRUE(ReadPSDLayerNames(FixtureDir / name, names));
        ASSERT_EQ(names.size(), psd.Layers.size());
        EXPECT_EQ(OurLayers(psd), RunPython(PsdToolsLayers, FixtureDir / name).value_or("psd-tools failed"));
    }
    // A block whose signature psd-tools does not know ("8ELE") ends only the search for the
    // Unicode name.
    TPSDLayers psd;
    ASSERT_TRUE(ReadPSDLayers(FixtureDir / "1x1_2layers_raw.psd", psd));
    ASSERT_EQ(psd.Layers.size(), 2u);
    EXPECT_EQ(psd.Layers[0].Name, "pixel");
    EXPECT_EQ(psd.Layers[0].Pixels.Width(), 1);
    EXPECT_EQ(psd.Layers[1].Name, "adjustment");
    // A row that decodes short (psd-tools gives up) ends in zeros; the box off the canvas's
    // left edge is cut there when placed.
    ASSERT_TRUE(ReadPSDLayers(FixtureDir / "malformed_oob_write_x.psd", psd));
    ASSERT_EQ(psd.Layers.size(), 2u);
    EXPECT_EQ(psd.Layers[1].Left, -1);
    EXPECT_EQ(psd.Layers[1].Pixels.Width(), 2);
}

// Everything else is refused with a reason a user can act on, and nothing crashes.
TEST(PsdLayersTest, FilesOutOfReachAreRefusedClearly)
{
    const struct {
        const char* file;
        const char* reason;
    } cases[] = {
        {"16bit5x5.psd", "16 bits a channel"},
        {"4x4_16bit_rgb.psd", "16 bits a channel"},
        {"4x4_32bit_rgb.psd", "32 bits a channel"},
        {"4x4_1bit_bitmap.psd", "1 bits a channel"},
        {"4x4_8bit_cmyk.psd", "colour mode CMYK"},
        {"4x4_8bit_lab.psd", "colour mode Lab"},
        {"4x4_8bit_duotone.psd", "colour mode Duotone"},
        {"4x4_8bit_index_color.psd", "colour mode Indexed"},
        {"0layers_tblocks.psd", "holds no layers"},
        {"rgba.psd", "ZIP-compressed"},
        {"malformed_combined_larger_than_size.psd", "cut short"},
        {"malformed_oob_write.psd", "cut short"},
        {"malformed_oob_write_overflow.psd", "cut short"},
        {"malformed_oob_write_y.psd", "row lengths that do not match"},
        {"malformed_timeout_badcomp.psd", "holds no layers"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        TPSDLayers psd;
        psd.Width = 7;
        std::string failure;
        EXPECT_FALSE(ReadPSDLayers(FixtureDir / c.file, psd, &failure));
        EXPECT_NE(failure.find(c.reason), std::string::npos) << failure;
        EXPECT_EQ(psd.Width, 7);
    }
}

// A painter's file renamed to the texture's layer names by psd-tools (another writer)
// goes into the texture: its canvas resampled to the texture's side, each layer by its box.
TEST(PsdLayersTest, FileRenamedByAnotherWriterLoadsIntoTheTexture)
{
    TempDir dir;
    const fs::path renamed = dir.path() / "renamed.psd";
    const std::string script = "import sys\nfrom psd_tools import PSDImage\np = PSDImage.open(sys.argv[1])\n"
                               "p[0].name = '0'\np[1].name = 'Shadow'\np[1].visible = False\np.save('"
                               + renamed.string() + "')\n";
    if (!RunPython(script, FixtureDir / "2layers.psd"))
        GTEST_SKIP() << "psd-tools is not installed";
    TPSDLayers psd;
    std::string failure;
    ASSERT_TRUE(ReadPSDLayers(renamed, psd, &failure)) << failure;
    ASSERT_EQ(psd.Layers.size(), 2u);
    EXPECT_EQ(psd.Layers[1].Name, "Shadow");

    constexpr int Side = 202; // twice the canvas width 101
    TTxClass texture(0xFFFFFFFF, Side);
    ASSERT_TRUE(TxLayersFromPSD(texture, psd, Side, &failure)) << failure;
    EXPECT_TRUE(texture.Tx[0].isVisible);
    EXPECT_FALSE(texture.Tx[6].isVisible);
    const Bitmap& base = *texture.LayerPixels(0);
    const Bitmap& top = *texture.LayerPixels(6);
    ASSERT_EQ(top.Width(), Side);
    ASSERT_EQ(top.Height(), Side);
    // The background covers the canvas; the upper layer's box (8, 4) to (93, 50) of 101 x 55
    // lies at x 16 to 186 and y about 15 to 184 of the texture.
    EXPECT_EQ(base.Pixel(0, 0) >> 24, 0xFFu);
    EXPECT_EQ(base.Pixel(Side - 1, Side - 1) >> 24, 0xFFu);
    EXPECT_EQ(top.Pixel(5, 5) >> 24, 0u);
    EXPECT_EQ(top.Pixel(195, 195) >> 24, 0u);
}

// Boxes at an offset, partly and wholly off the canvas, a hidden flag, half opacity and a
// smaller canvas.
TEST(PsdLayersTest, LayersLandWhereTheirBoxesSay)
{
    Spec inside;
    inside.name = "1";
    inside.top = 7, inside.left = 5, inside.height = 2, inside.width = 3, inside.color = 0xFF112233;
    Spec partly;
    partly.name = "2";
    partly.top = -1, partly.left = -2, partly.height = 4, partly.width = 4, partly.color = 0x80445566;
    partly.ids = {0, 1, 2, -1}; // alpha last
    partly.compression = 1;
    Spec off;
    off.name = "3";
    off.top = 40, off.left = -30, off.color = 0xFFFFFFFF;
    Spec hidden;
    hidden.name = "Shadow";
    hidden.height = 16, hidden.width = 16, hidden.flags = 2, hidden.opacity = 128, hidden.color = 0xFF0000FF;
    hidden.ids = {0, 1, 2}; // no transparency: opaque
    const std::string bytes = LayeredFile(16, 16, {inside, partly, off, hidden});

    TPSDLayers psd;
    std::string failure;
    ASSERT_TRUE(DecodePSDLayers(bytes, psd, &failure)) << failure;
    TTxClass texture(0xFFFFFFFF, 16);
    ASSERT_TRUE(TxLayersFromPSD(texture, psd, 16, &failure)) << failure;
    const auto expect = [&](int layer, auto inBox, TAlphaColor color) {
        const Bitmap& b = *texture.LayerPixels(layer);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                ASSERT_EQ(b.Pixel(x, y), inBox(x, y) ? color : ClearedLayerColor) << layer << " at " << x << "," << y;
    };
    expect(1, [](int x, int y) { return x >= 5 && x < 8 && y >= 7 && y < 9; }, 0xFF112233);
    expect(2, [](int x, int y) { return x < 2 && y < 3; }, 0x80445566);
    expect(3, [](int, int) { return false; }, 0);
    expect(6, [](int, int) { return true; }, 0x800000FF); // opacity 128 halves the alpha
    EXPECT_TRUE(texture.Tx[1].isVisible && texture.Tx[2].isVisible && texture.Tx[3].isVisible);
    EXPECT_FALSE(texture.Tx[6].isVisible);

    // A canvas of 8 is resampled to the texture's 16; one colour stays that colour.
    Spec whole;
    whole.height = 8, whole.width = 8, whole.color = 0xFF336699;
    ASSERT_TRUE(DecodePSDLayers(LayeredFile(8, 8, {whole}), psd, &failure)) << failure;
    ASSERT_TRUE(TxLayersFromPSD(texture, psd, 16, &failure)) << failure;
    for (const TAlphaColor p : texture.LayerPixels(0)->Pixels())
        ASSERT_EQ(p, 0xFF336699u);
    EXPECT_TRUE(texture.IsCleared(1)); // the file holds no layer "1" any more
}

// A file without the texture's layer names changes nothing.
TEST(PsdLayersTest, FileWithoutTextureLayerNamesChangesNothing)
{
    Spec base;
    base.name = "Base";
    Spec other;
    other.name = "Layer 1";
    TPSDLayers psd;
    ASSERT_TRUE(DecodePSDLayers(LayeredFile(4, 4, {base, other}), psd));
    TTxClass texture(0xFFFFFFFF, 4);
    texture.Tx[2].isVisible = true;
    std::string failure;
    EXPECT_FALSE(TxLayersFromPSD(texture, psd, 4, &failure));
    EXPECT_NE(failure.find("none of its layers"), std::string::npos);
    EXPECT_TRUE(texture.Tx[2].isVisible);
    EXPECT_FALSE(NamesTextureLayers({"Base", "Grid", "Layer 1", "6", "shadow"}));
    EXPECT_TRUE(NamesTextureLayers({"Base", "5"}));
}

// Records whose counts, lengths, channel ids or boxes the file cannot back are refused by
// the checks that run before any pixel is allocated (each says which one refused).
TEST(PsdLayersTest, HostileLayerRecordsAreRefusedBeforeAllocating)
{
    const auto with = [](auto change) {
        Spec s;
        change(s);
        return s;
    };
    const struct {
        const char* defect;
        std::string bytes;
        const char* reason;
    } cases[] = {
        {"count_beyond_records", LayeredFile(4, 4, {Spec{}}, 30000), "more than its layer records can hold"},
        {"negative_count_beyond_records", LayeredFile(4, 4, {Spec{}}, -30000), "more than its layer records can hold"},
        {"channel_length_beyond_file", LayeredFile(4, 4, {with([](Spec& s) { s.channelLength = 0xFFFFFFF0u; })}),
         "beyond the end of its section"},
        {"channel_id_out_of_range", LayeredFile(4, 4, {with([](Spec& s) { s.ids = {-1, 0, 1, 7}; })}), "id 7"},
        {"colour_channel_of_rgb_in_grey_file", LayeredFile(4, 4, {with([](Spec& s) { s.ids = {0, 1}; })}, {}, 8, 1), "id 1"},
        {"channel_id_twice", LayeredFile(4, 4, {with([](Spec& s) { s.ids = {-1, 0, -1}; })}), "twice"},
        {"channel_count_beyond_limit", LayeredFile(4, 4, {with([](Spec& s) { s.channelCount = 60; })}), "60 channels"},
        {"channel_count_beyond_record", LayeredFile(4, 4, {with([](Spec& s) { s.channelCount = 50; })}),
         "channel of id"},
        {"box_wider_than_a_psd", LayeredFile(4, 4, {with([](Spec& s) { s.width = 30001, s.height = 0; })}),
         "larger than 30000"},
        {"box_far_beyond_canvas", LayeredFile(4, 4, {with([](Spec& s) { s.top = 1 << 30, s.height = 0; })}),
         "far beyond the canvas"},
        {"box_far_before_canvas", LayeredFile(4, 4, {with([](Spec& s) { s.left = -(1 << 30), s.width = 1; })}),
         "far beyond the canvas"},
        {"box_upside_down", LayeredFile(4, 4, {with([](Spec& s) { s.top = 3, s.bottom = 1; })}), "bottom or right"},
        {"box_larger_than_raw_data",
         LayeredFile(4, 4, {with([](Spec& s) { s.height = 1, s.width = 10, s.bottom = 20000; })}), "fewer bytes"},
        {"box_larger_than_packed_data",
         LayeredFile(4, 4, {with([](Spec& s) { s.height = 2, s.width = 10, s.compression = 1, s.bottom = 20000; })}),
         "row lengths"},
        {"zip_channels", LayeredFile(4, 4, {with([](Spec& s) { s.compression = 2; })}), "ZIP"},
        {"unknown_compression", LayeredFile(4, 4, {with([](Spec& s) { s.compression = 9; })}), "compression 9"},
        {"extra_data_beyond_file", LayeredFile(4, 4, {with([](Spec& s) { s.extraLength = 0x7FFFFFFF; })}), "cut short"},
        {"no_layers", LayeredFile(4, 4, {}), "holds no layers"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.defect);
        TPSDLayers psd;
        std::string failure;
        EXPECT_FALSE(DecodePSDLayers(c.bytes, psd, &failure));
        EXPECT_NE(failure.find(c.reason), std::string::npos) << failure;
        EXPECT_TRUE(psd.Layers.empty());
    }

    // The memory budget is weighed before the layers are made.
    SetMemoryBudgetOverride(1000);
    TPSDLayers psd;
    std::string failure;
    EXPECT_FALSE(DecodePSDLayers(LayeredFile(16, 16, {with([](Spec& s) { s.width = 16, s.height = 16; })}), psd, &failure));
    SetMemoryBudgetOverride(0);
    EXPECT_NE(failure.find("more than is available"), std::string::npos) << failure;
}

// Every truncation of a valid file is read or refused, never read past.
TEST(PsdLayersTest, EveryTruncationIsRefusedOrRead)
{
    Spec a;
    a.compression = 1;
    Spec b;
    b.name = "Shadow", b.top = 1, b.ids = {0, 1, 2, -1};
    const std::string bytes = LayeredFile(4, 4, {a, b});
    TPSDLayers psd;
    ASSERT_TRUE(DecodePSDLayers(bytes, psd));
    const std::size_t merged = 2 + 4 * 4 * 3;
    for (std::size_t n = 0; n < bytes.size(); ++n) {
        std::string failure;
        const bool read = DecodePSDLayers(std::string_view(bytes).substr(0, n), psd, &failure);
        // The merged image after the layers is not needed to read them.
        EXPECT_EQ(read, n >= bytes.size() - merged) << n;
        EXPECT_EQ(read, failure.empty()) << n;
    }
}

} // namespace
} // namespace velura
