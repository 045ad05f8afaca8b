// The layered texture: clearing, merging in layer order over the background, the grid's
// positions, colours and crossings, and loading an image into a layer without ever leaving a
// half-loaded or emptied layer behind.
#include "imaging/tx_class.h"

#include "imaging/bitmap_ex.h"
#include "imaging/bitmap_ops.h"
#include "imaging/resample.h"
#include "support/file_bytes.h"
#include "support/temp_dir.h"
#include "support/thread_modes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace velura {
namespace {

namespace fs = std::filesystem;

constexpr TAlphaColor White = 0xFFFFFFFF;
constexpr TAlphaColor Red = 0xFFFF0000;
constexpr TAlphaColor Blue = 0xFF0000FF;
constexpr TAlphaColor Black = 0xFF000000;
constexpr TAlphaColor Grey = 0xFF808080;

TTextureOptions Options(int txWidth, bool grid = false) { return TTextureOptions{txWidth, grid, false}; }

Bitmap Noise(int w, int h, unsigned seed)
{
    std::mt19937 rng(seed);
    Bitmap b(w, h);
    for (TAlphaColor& p : b.Pixels()) {
        p = rng();
        // Plenty of the two alphas that take short cuts, and everything between.
        const unsigned pick = rng() % 4;
        if (pick == 0)
            p &= 0x00FFFFFFu;
        else if (pick == 1)
            p |= 0xFF000000u;
    }
    return b;
}

// The merge written out literally: each visible layer over the result, channel by channel,
// a cleared one as the pixels it reads as.
Bitmap MergeOracle(const TTxClass& tx, int side)
{
    Bitmap out(side, side);
    out.Clear(tx.BkColor);
    for (int i = 0; i < TxLayerCount; ++i) {
        if (!tx.Tx[i].isVisible)
            continue;
        const Bitmap layer = tx.LayerCopy(i);
        for (std::size_t k = 0; k < out.Pixels().size(); ++k) {
            const TAlphaColor s = layer.Pixels()[k];
            TAlphaColor& d = out.Pixels()[k];
            const float a = static_cast<float>(s >> 24) * 1.0f;
            const float l = 255.0f - a;
            TAlphaColor result = d & 0xFF000000u;
            for (const int shift : {16, 8, 0}) {
                const double dl = static_cast<double>((d >> shift) & 0xFF) * l;
                const double sa = static_cast<double>((s >> shift) & 0xFF) * a;
                result |= static_cast<TAlphaColor>(std::trunc((dl + sa) / 255)) << shift;
            }
            d = result;
        }
    }
    return out;
}

// The merge as layer drawing does it: the background, then each visible layer drawn over it.
Bitmap DrawnLayers(const TTxClass& tx, int side)
{
    Bitmap out(side, side);
    out.Clear(tx.BkColor);
    for (int i = 0; i < TxLayerCount; ++i)
        if (tx.Tx[i].isVisible)
            DrawLayer(out, tx.LayerCopy(i), TRectF{0, 0, float(side), float(side)}, 1.0f, FilterLanczos3);
    return out;
}

TEST(TxClass, CreateAndLayerInitGiveClearedInvisibleLayers)
{
    TTxClass tx(White, 32);
    EXPECT_EQ(tx.LayerSide(), 32);
    for (int i = 0; i < TxLayerCount; ++i) {
        EXPECT_FALSE(tx.Tx[i].isVisible);
        // No pixels are held until the layer is written, yet it reads as a whole cleared layer.
        EXPECT_TRUE(tx.IsCleared(i));
        EXPECT_EQ(tx.LayerPixels(i), nullptr);
        const Bitmap layer = tx.LayerCopy(i);
        ASSERT_EQ(layer.Width(), 32);
        ASSERT_EQ(layer.Height(), 32);
        for (const TAlphaColor p : layer.Pixels())
            ASSERT_EQ(p, ClearedLayerColor);
    }
    tx.Tx[3].isVisible = true;
    Bitmap& written = tx.WritableLayer(3);
    ASSERT_EQ(written, tx.LayerCopy(2)); // what a cleared layer reads as, now held
    written.SetPixel(5, 6, Red);
    EXPECT_FALSE(tx.IsCleared(3));
    EXPECT_EQ(tx.LayerPixels(3)->Pixel(5, 6), Red);
    EXPECT_TRUE(tx.Tx[3].isVisible);
    EXPECT_TRUE(tx.IsCleared(2));
    tx.LayerInit(3);
    EXPECT_FALSE(tx.Tx[3].isVisible);
    EXPECT_TRUE(tx.IsCleared(3));
    EXPECT_EQ(tx.LayerCopy(3).Pixel(5, 6), ClearedLayerColor);
    EXPECT_THROW(tx.LayerInit(7), std::out_of_range);
    EXPECT_THROW(tx.LayerInit(-1), std::out_of_range);
    EXPECT_THROW(tx.IsCleared(7), std::out_of_range);
    EXPECT_THROW(tx.LayerPixels(-1), std::out_of_range);
    EXPECT_THROW(tx.WritableLayer(7), std::out_of_range);
    EXPECT_THROW(tx.LayerCopy(-1), std::out_of_range);

    const Bitmap base = tx.LayerBaseBitmap(48);
    ASSERT_EQ(base.Width(), 48);
    for (const TAlphaColor p : base.Pixels())
        ASSERT_EQ(p, White);
}

struct MergeCase {
    const char* name;
    TAlphaColor background;
    struct Pixel {
        int layer;
        bool visible;
        TAlphaColor colour;
    };
    std::vector<Pixel> at55; // what each layer holds at (5, 5)
    TAlphaColor expected55;
};

TEST(TxClassMerge, LayersGoOverTheBackgroundInIndexOrder)
{
    const std::vector<MergeCase> cases = {
        {"nothing visible", White, {}, White},
        {"one opaque red pixel", White, {{2, true, Red}}, Red},
        {"half-transparent red over white", White, {{0, true, 0x80FF0000}}, 0xFFFF7F7F},
        {"an invisible layer adds nothing", White, {{1, false, Black}}, White},
        {"the shadow layer covers the sides", White, {{0, true, Blue}, {5, true, Black}, {6, true, Red}}, Red},
        {"a later side covers an earlier one", White, {{4, true, Blue}, {1, true, Black}}, Blue},
        {"the background keeps its alpha", 0x40FFFFFF, {{3, true, Red}}, 0x40FF0000},
    };
    for (const MergeCase& c : cases) {
        TTxClass tx(c.background, 16);
        for (const auto& p : c.at55) {
            tx.Tx[p.layer].isVisible = p.visible;
            tx.WritableLayer(p.layer).SetPixel(5, 5, p.colour);
        }
        const Bitmap merged = tx.MeargedBitmap32(false, Options(16));
        ASSERT_EQ(merged.Width(), 16) << c.name;
        ASSERT_EQ(merged.Height(), 16) << c.name;
        EXPECT_EQ(merged.Pixel(5, 5), c.expected55) << c.name << std::hex << " got " << merged.Pixel(5, 5);
        // Cleared pixels are transparent and leave the background as it was.
        EXPECT_EQ(merged.Pixel(0, 0), c.background) << c.name;
        EXPECT_EQ(merged.Pixel(15, 9), c.background) << c.name;
    }
}

TEST(TxClassMerge, MatchesTheLiteralMergeAndLayerDrawingOnNoise)
{
    TTxClass tx(0xFF203040, 40);
    for (int i = 0; i < TxLayerCount; ++i) {
        tx.WritableLayer(i) = Noise(40, 40, 100 + i);
        tx.Tx[i].isVisible = i != 2;
    }
    const Bitmap merged = tx.MeargedBitmap32(false, Options(40));
    EXPECT_TRUE(merged == MergeOracle(tx, 40));
    EXPECT_TRUE(merged == DrawnLayers(tx, 40));
}

// Layers as painted ones are: runs of clear and of opaque pixels of every length (long enough
// to cover whole groups of pixels merged at once, and cut anywhere) amid partly transparent
// ones, on rows whose length no group size divides.
TEST(TxClassMerge, RunsOfClearAndOpaquePixelsMergeAsTheLiteralMerge)
{
    constexpr int Side = 37;
    TTxClass tx(0xFF806040, Side);
    std::mt19937 rng(3);
    for (int i : {0, 3, 6}) {
        Bitmap& layer = tx.WritableLayer(i);
        layer = Noise(Side, Side, 50 + static_cast<unsigned>(i));
        auto& pixels = layer.Pixels();
        for (std::size_t at = 0; at < pixels.size();) {
            const std::size_t run = std::min<std::size_t>(1 + rng() % 13, pixels.size() - at);
            const unsigned kind = rng() % 3;
            for (std::size_t k = at; k < at + run; ++k)
                pixels[k] = kind == 0 ? pixels[k] & 0x00FFFFFFu : kind == 1 ? pixels[k] | 0xFF000000u : pixels[k];
            at += run;
        }
        tx.Tx[i].isVisible = true;
    }
    EXPECT_TRUE(tx.MeargedBitmap32(false, Options(Side)) == MergeOracle(tx, Side));
}

TEST(TxClassMerge, LayersOfAnotherSizeAreResampledAsLayerDrawingDoesIt)
{
    TTxClass tx(White, 64);
    tx.WritableLayer(1).SetSize(16, 16);
    tx.WritableLayer(1).Clear(0xFF00FF00);
    tx.Tx[1].isVisible = true;
    const Bitmap merged = tx.MeargedBitmap32(false, Options(64));
    ASSERT_EQ(merged.Width(), 64);
    for (const TAlphaColor p : merged.Pixels())
        ASSERT_EQ(p, 0xFF00FF00u);

    tx.WritableLayer(2) = Noise(50, 50, 9);
    tx.Tx[2].isVisible = true;
    tx.WritableLayer(4) = Noise(64, 64, 10);
    tx.Tx[4].isVisible = true;
    tx.WritableLayer(5) = Noise(90, 90, 11);
    tx.Tx[5].isVisible = true;
    EXPECT_TRUE(tx.MeargedBitmap32(false, Options(64)) == DrawnLayers(tx, 64));

    // A layer left empty draws nothing.
    for (int i = 0; i < TxLayerCount; ++i)
        tx.WritableLayer(i) = Bitmap();
    EXPECT_EQ(tx.MeargedBitmap32(false, Options(64)).Pixel(3, 3), White);
}

TEST(TxClassMerge, SameBytesOnOneThreadAndOnAll)
{
    TTxClass tx(White, 512);
    for (int i = 0; i < TxLayerCount; ++i) {
        tx.WritableLayer(i) = Noise(512, 512, 7 + i);
        tx.Tx[i].isVisible = true;
    }
    const Bitmap many = tx.MeargedBitmap32(true, Options(512, true));
    const Bitmap one = test::RunWithThreads(test::ThreadMode::One, [&] { return tx.MeargedBitmap32(true, Options(512, true)); });
    EXPECT_TRUE(many == one);
    Bitmap drawn = DrawnLayers(tx, 512);
    DrawGrid(drawn, 512, true);
    EXPECT_TRUE(many == drawn);
}

// A texture holding pixels only for some layers, and the same texture with every layer's
// pixels written out, which is what every texture held before layers were made on demand.
struct LazyAndHeld {
    TTxClass lazy{0xC0203040, 40};
    TTxClass held{0xC0203040, 40};
    LazyAndHeld()
    {
        for (int i : {1, 4})
            lazy.WritableLayer(i) = Noise(40, 40, 30 + static_cast<unsigned>(i));
        for (int i : {0, 1, 3, 4, 6})
            lazy.Tx[i].isVisible = true;
        held = lazy;
        for (int i = 0; i < TxLayerCount; ++i)
            held.WritableLayer(i);
    }
};

// Some rows merged again into an image: those rows as the whole merge makes them (layers,
// cleared layers, background and grid, with rows on and between grid lines, in runs and
// alone), the others as they were; spans of columns of them likewise; refused for a layer
// of another size, a wrong image or a span beyond the row.
TEST(TxClassMerge, RowsMergeAsTheWholeMergeMakesThem)
{
    LazyAndHeld t;
    const std::vector<int> rows = {0, 1, 2, 9, 10, 11, 19, 20, 25, 39};
    for (const int side : {40, 64})
        for (const bool grid : {false, true})
            test::ForEachThreadMode([&] {
                SCOPED_TRACE(std::to_string(side) + (grid ? " with grid" : ""));
                TTxClass tx(0xC0203040, side);
                for (int i : {1, 4})
                    tx.WritableLayer(i) = Noise(side, side, 30 + static_cast<unsigned>(i));
                for (int i : {0, 1, 3, 4, 6})
                    tx.Tx[i].isVisible = true;
                const TTextureOptions o = Options(side, true);
                const Bitmap whole = tx.MeargedBitmap32(grid, o);
                const Bitmap before = Noise(side, side, 5);
                Bitmap merged = before;
                ASSERT_TRUE(tx.MergeRowsInto(merged, rows, grid, o));
                for (int y = 0; y < side; ++y) {
                    const bool listed = std::find(rows.begin(), rows.end(), y) != rows.end();
                    const Bitmap& want = listed ? whole : before;
                    EXPECT_TRUE(std::equal(merged.Row(y), merged.Row(y) + side, want.Row(y))) << "row " << y;
                }
                // Spans of those rows, over an image that is the merge elsewhere: the merge.
                std::vector<std::size_t> spanStart{0};
                std::vector<TColumnSpan> spans;
                for (std::size_t k = 0; k < rows.size(); ++k) {
                    if (k % 3 == 0)
                        spans.push_back({0, 5});
                    if (k % 2 == 0)
                        spans.push_back({side / 2, side});
                    spanStart.push_back(spans.size());
                }
                Bitmap patched = whole;
                for (std::size_t k = 0; k < rows.size(); ++k)
                    for (std::size_t at = spanStart[k]; at != spanStart[k + 1]; ++at)
                        for (int x = spans[at].begin; x < spans[at].end; ++x)
                            patched.SetPixel(x, rows[k], before.Pixel(x, rows[k]));
                ASSERT_TRUE(tx.MergeSpansInto(patched, rows, spanStart, spans, grid, o));
                EXPECT_TRUE(patched == whole);
                spans.back().end = side + 1;
                EXPECT_FALSE(tx.MergeSpansInto(patched, rows, spanStart, spans, grid, o));
            });
    // The grid alone, on rows.
    Bitmap drawn(512, 512), some(512, 512);
    drawn.Clear(White);
    some.Clear(White);
    DrawGrid(drawn, 512, true);
    std::vector<int> gridRows;
    for (int y = 0; y + 1 < 512; y += 7)
        gridRows.insert(gridRows.end(), {y, y + 1});
    DrawGridRows(some, 512, true, gridRows);
    for (const int y : gridRows)
        ASSERT_TRUE(std::equal(some.Row(y), some.Row(y) + 512, drawn.Row(y))) << "row " << y;
    EXPECT_EQ(some.Pixel(300, 2), White);

    Bitmap wrong(39, 40);
    EXPECT_FALSE(t.lazy.MergeRowsInto(wrong, rows, false, Options(40)));
    t.lazy.WritableLayer(3) = Noise(20, 20, 1); // a visible layer of another size
    Bitmap right(40, 40);
    EXPECT_FALSE(t.lazy.MergeRowsInto(right, rows, false, Options(40)));
    EXPECT_EQ(right, Bitmap(40, 40));
}

TEST(TxClassMerge, ClearedLayersMergeAsTheLayersTheyReadAs)
{
    LazyAndHeld t;
    ASSERT_TRUE(t.lazy.IsCleared(0) && t.lazy.IsCleared(6));
    ASSERT_FALSE(t.held.IsCleared(0) || t.held.IsCleared(6));
    // At the texture's side and at others, where every held layer is resampled first.
    for (const int side : {40, 64, 24})
        for (const bool grid : {false, true}) {
            SCOPED_TRACE(std::to_string(side) + (grid ? " with grid" : ""));
            const TTextureOptions o = Options(side, grid);
            const Bitmap merged = t.lazy.MeargedBitmap32(grid, o);
            EXPECT_TRUE(merged == t.held.MeargedBitmap32(grid, o));
            if (!grid) {
                EXPECT_TRUE(merged == DrawnLayers(t.held, side));
            }
            if (!grid && side == 40) {
                EXPECT_TRUE(merged == MergeOracle(t.held, 40));
            }
        }
    // Merging writes nothing into the texture.
    for (int i : {0, 2, 3, 5, 6})
        EXPECT_TRUE(t.lazy.IsCleared(i)) << i;
}

TEST(TxClassFiles, ClearedLayersAreSavedAsTheLayersTheyReadAs)
{
    testing::TempDir dir;
    LazyAndHeld t;
    for (const char* ext : {".psd", ".png", ".tga"})
        for (const bool grid : {false, true}) {
            SCOPED_TRACE(std::string(ext) + (grid ? " with grid" : ""));
            const std::string name = std::string(grid ? "grid" : "plain") + ext;
            TRenameMessages renamed;
            fs::path lazyFile = dir.path() / ("lazy-" + name);
            fs::path heldFile = dir.path() / ("held-" + name);
            ASSERT_TRUE(t.lazy.TxToFile(lazyFile, Options(40, grid), renamed));
            ASSERT_TRUE(t.held.TxToFile(heldFile, Options(40, grid), renamed));
            const std::string bytes = testing::Slurp(lazyFile);
            EXPECT_GT(bytes.size(), 40u * 40u);
            EXPECT_TRUE(bytes == testing::Slurp(heldFile));
        }
    EXPECT_TRUE(t.lazy.IsCleared(0));
}

TEST(TxClass, CopiesShareLayersUntilOneIsWritten)
{
    TTxClass a(White, 16);
    a.WritableLayer(2) = Noise(16, 16, 1);
    const Bitmap original = *a.LayerPixels(2);

    TTxClass b = a;
    EXPECT_EQ(b.LayerPixels(2), a.LayerPixels(2));
    b.WritableLayer(2).SetPixel(0, 0, Red);
    EXPECT_NE(b.LayerPixels(2), a.LayerPixels(2));
    EXPECT_EQ(*a.LayerPixels(2), original);
    EXPECT_EQ(b.LayerPixels(2)->Pixel(0, 0), Red);

    // One layer handed to another texture, as the command line gives every object the image
    // it read once.
    TTxClass c(White, 16);
    c.Tx[2] = a.Tx[2];
    EXPECT_EQ(c.LayerPixels(2), a.LayerPixels(2));
    a.LayerInit(2);
    EXPECT_TRUE(a.IsCleared(2));
    EXPECT_EQ(*c.LayerPixels(2), original);
    // Its only holder writes it in place.
    const Bitmap* held = c.LayerPixels(2);
    c.WritableLayer(2).SetPixel(1, 1, Blue);
    EXPECT_EQ(c.LayerPixels(2), held);
    EXPECT_EQ(c.LayerPixels(2)->Pixel(1, 1), Blue);
}

// ---- the grid ----

struct GridProbe {
    int at;
    TAlphaColor colour;
};

// TxWidth 512: pairs at 15/16 ... 495/496, single lines at 0 and 511, red every 128, blue
// at the quarters between. Row 300 and column 300 lie on no grid line.
const std::vector<GridProbe> Grid512 = {
    {0, Red},     {1, White},   {14, White},  {15, Grey},   {16, Grey},   {17, White},  {31, Black},
    {32, Black},  {47, Grey},   {48, Grey},   {63, Blue},   {64, Blue},   {127, Red},   {128, Red},
    {191, Blue},  {192, Blue},  {255, Red},   {256, Red},   {319, Blue},  {320, Blue},  {383, Red},
    {384, Red},   {447, Blue},  {448, Blue},  {495, Grey},  {496, Grey},  {497, White}, {510, White},
    {511, Red},
};

TEST(TxGrid, LinesLieOnTheirColumnsAndRowsInTheirColours)
{
    Bitmap b(512, 512);
    b.Clear(White);
    DrawGrid(b, 512, true);
    for (const GridProbe& p : Grid512) {
        EXPECT_EQ(b.Pixel(p.at, 300), p.colour) << "column " << p.at;
        EXPECT_EQ(b.Pixel(300, p.at), p.colour) << "row " << p.at;
    }
    int columns = 0;
    for (int x = 0; x < 512; ++x)
        columns += b.Pixel(x, 300) != White;
    EXPECT_EQ(columns, 64); // 31 pairs and two borders
    // Where lines cross, those drawn later show: lines on a position after those before it.
    EXPECT_EQ(b.Pixel(63, 127), Red);
    EXPECT_EQ(b.Pixel(64, 127), Blue);
    EXPECT_EQ(b.Pixel(127, 64), Blue);
    EXPECT_EQ(b.Pixel(15, 0), Red);
    EXPECT_EQ(b.Pixel(511, 16), Grey);
}

TEST(TxGrid, FollowsTxWidthNotTheBitmapSize)
{
    // A 1024 grid on a 512 bitmap: cells of 32, cut at the bitmap's edge.
    Bitmap small(512, 512);
    small.Clear(White);
    DrawGrid(small, 1024, true);
    EXPECT_EQ(small.Pixel(15, 300), White);
    EXPECT_EQ(small.Pixel(31, 300), Grey);
    EXPECT_EQ(small.Pixel(255, 300), Red);
    EXPECT_EQ(small.Pixel(511, 300), Red); // 16 x 32 - 1
    int columns = 0;
    for (int x = 0; x < 512; ++x)
        columns += small.Pixel(x, 300) != White;
    EXPECT_EQ(columns, 32); // the border, 15 pairs and the first line of the 16th
    // A 512 grid on a 1024 bitmap stops at 511.
    Bitmap large(1024, 1024);
    large.Clear(White);
    DrawGrid(large, 512, true);
    EXPECT_EQ(large.Pixel(511, 300), Red);
    EXPECT_EQ(large.Pixel(300, 0), Red);
    EXPECT_EQ(large.Pixel(700, 0), White);
    EXPECT_EQ(large.Pixel(0, 700), White);
    EXPECT_EQ(large.Pixel(527, 300), White);
}

TEST(TxGrid, OnlyWithMeshTexureAndOnlyWhenAsked)
{
    Bitmap b(512, 512);
    b.Clear(0x00ABCDEF);
    DrawGrid(b, 512, false);
    for (const TAlphaColor p : b.Pixels())
        ASSERT_EQ(p, 0x00ABCDEFu);
    // On a transparent bitmap the lines are opaque and the rest keeps its colour exactly.
    DrawGrid(b, 512, true);
    EXPECT_EQ(b.Pixel(0, 300), Red);
    EXPECT_EQ(b.Pixel(5, 300), 0x00ABCDEFu);

    TTxClass tx(White, 512);
    EXPECT_EQ(tx.MeargedBitmap32(true, Options(512, true)).Pixel(128, 300), Red);
    EXPECT_EQ(tx.MeargedBitmap32(false, Options(512, true)).Pixel(128, 300), White);
    EXPECT_EQ(tx.MeargedBitmap32(true, Options(512, false)).Pixel(128, 300), White);
}

TEST(TxGrid, ColoursByLineNumber)
{
    const std::vector<std::pair<int, TAlphaColor>> cases = {
        {0, Red}, {8, Red}, {32, Red}, {4, Blue}, {12, Blue}, {28, Blue}, {2, Black}, {6, Black}, {30, Black}, {1, Grey}, {31, Grey},
    };
    for (const auto& [n, colour] : cases)
        EXPECT_EQ(GridColor(n), colour) << n;
}

// ---- loading a layer ----

class TxFromFileTest : public ::testing::Test {
protected:
    testing::TempDir dir;
    TTxClass tx{White, 64};
    Bitmap before;

    void SetUp() override
    {
        tx.WritableLayer(4) = Noise(64, 64, 3);
        before = *tx.LayerPixels(4);
    }
    fs::path Write(const std::string& name, const std::string& bytes)
    {
        const fs::path p = dir.path() / name;
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }
    fs::path WriteImage(const std::string& name, const Bitmap& b)
    {
        TFMXBitmapEx image;
        image.Assign(b);
        const fs::path p = dir.path() / name;
        EXPECT_TRUE(image.SaveToFileEx(p));
        return p;
    }
};

TEST_F(TxFromFileTest, AnImageFillsTheLayerResampledToTheTexture)
{
    const Bitmap source = Noise(32, 32, 11);
    std::string why = "untouched";
    ASSERT_TRUE(tx.TxFromFile(WriteImage("small.png", source), 4, 64, &why));
    EXPECT_TRUE(tx.Tx[4].isVisible);
    Bitmap expected;
    ResizeTo(source, expected, 64, 64, FilterLanczos3);
    EXPECT_TRUE(tx.LayerCopy(4) == expected);
    EXPECT_EQ(why, "untouched");

    const Bitmap same = Noise(64, 64, 12);
    ASSERT_TRUE(tx.TxFromFile(WriteImage("same.tga", same), 0, 64));
    EXPECT_TRUE(tx.LayerCopy(0) == same);
    EXPECT_TRUE(tx.Tx[0].isVisible);
}

// A file that gives no image must leave the layer as it was, neither emptied nor made
// visible, and say so.
TEST_F(TxFromFileTest, WhatGivesNoImageLeavesTheLayerAsItWas)
{
    const Bitmap picture = Noise(8, 8, 5);
    std::string psd16(26, '\0');
    psd16.replace(0, 4, "8BPS");
    psd16[5] = 1;  // version 1
    psd16[13] = 3; // channels
    psd16[17] = 8; // height
    psd16[21] = 8; // width
    psd16[23] = 16; // 16 bits a channel: refused
    psd16[25] = 3;
    const struct {
        const char* name;
        fs::path file;
        int layer;
    } cases[] = {
        {"layer 7", WriteImage("fine.png", picture), 7},
        {"layer -1", dir.path() / "fine.png", -1},
        {"missing file", dir.path() / "missing.png", 4},
        {"unknown kind", WriteImage("picture.png", picture).replace_filename("picture.gif"), 4},
        {"a TGA its reader refuses", Write("bad.tga", std::string(40, '\x07')), 4},
        {"a 16-bit PSD", Write("deep.psd", psd16 + std::string(64, '\0')), 4},
        {"a PNG that does not decode", Write("broken.png", "\x89PNG\r\n\x1a\n not really"), 4},
    };
    fs::copy_file(dir.path() / "picture.png", dir.path() / "picture.gif");
    for (const auto& c : cases) {
        std::string why;
        EXPECT_FALSE(tx.TxFromFile(c.file, c.layer, 64, &why)) << c.name;
        EXPECT_FALSE(why.empty()) << c.name;
        EXPECT_FALSE(tx.Tx[4].isVisible) << c.name;
        EXPECT_TRUE(tx.LayerCopy(4) == before) << c.name;
        // A cleared layer stays cleared, holding no pixels.
        if (c.layer == 4) {
            EXPECT_FALSE(tx.TxFromFile(c.file, 5, 64)) << c.name;
            EXPECT_TRUE(tx.IsCleared(5)) << c.name;
            EXPECT_FALSE(tx.Tx[5].isVisible) << c.name;
        }
    }
    EXPECT_FALSE(tx.TxFromFile(dir.path() / "missing.png", 4, 64)); // without a reason asked for
}

} // namespace
} // namespace velura
