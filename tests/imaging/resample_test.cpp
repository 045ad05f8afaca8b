// Resampling: the optimised resamplers against the plain versions byte for byte, on one thread
// and on all; the worked examples; the size rules of ResizeTo.
#include "imaging/resample.h"
#include "imaging/support/noise.h"

#include "support/resample_oracle.h"
#include "support/thread_modes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace velura {
namespace {

using testing::Noise;

// Builds a one-row image. The assigned list has exactly as many pixels as the width given to the
// constructor, so the pixel count still matches width times height.
Bitmap Row(std::vector<TAlphaColor> pixels)
{
    Bitmap b(static_cast<int>(pixels.size()), 1);
    b.Pixels().assign(pixels.begin(), pixels.end());
    return b;
}

// Multiplying by 0x010101 copies v into the three low bytes under an opaque alpha, so 127 gives
// 0xFF7F7F7F. v must stay within 0 to 255, since a larger value would carry into the neighbouring
// bytes.
TAlphaColor Grey(int v) { return 0xFF000000u | static_cast<TAlphaColor>(v) * 0x010101u; }

std::string Name(const Bitmap& b) { return std::to_string(b.Width()) + "x" + std::to_string(b.Height()); }

Bitmap Resized(const Bitmap& src, int dw, int dh, int filter)
{
    Bitmap dst(dw, dh);
    if (filter == FilterFast)
        ResampleFast(src, dst);
    else
        Resample(src, dst, filter);
    return dst;
}

struct SizeCase {
    int sw, sh, dw, dh;
};

// Awkward shapes: single rows and columns, one-pixel destinations, mixed up and down, shrinks so
// strong that every weight rounds to 0, sizes large enough to be cut into many bands, and
// shrinks whose window ends fall a rounding error short of a whole pixel (50 -> 28, 58 -> 20).
constexpr SizeCase Sizes[] = {
    {1, 9, 5, 4},    {1, 9, 1, 23},    {9, 1, 23, 1},   {9, 1, 4, 3},    {2, 2, 5, 5},     {2, 2, 1, 1},
    {3, 7, 17, 5},   {17, 5, 3, 7},    {100, 37, 31, 64}, {31, 64, 100, 37}, {64, 64, 7, 200}, {200, 3, 1, 9},
    {300, 300, 2, 2}, {257, 300, 123, 611}, {2, 1, 3, 1}, {1, 1, 8, 8}, {50, 58, 28, 20}, {58, 50, 20, 28},
};

TEST(ResampleTest, MatchesPlainVersionOnOneThreadAndOnAll)
{
    for (int filter = 1; filter <= 9; ++filter)
        for (const SizeCase& s : Sizes) {
            // The seed depends on the filter and the shape, so a failing case gets the same pixels
            // on every run: filter 1 with 1x9 -> 5x4 uses 1000 + 31 + 4 = 1035.
            const Bitmap src = Noise(s.sw, s.sh, 1000u * filter + s.sw * 31u + s.dh);
            Bitmap expected(s.dw, s.dh);
            if (filter == FilterFast)
                oracle::ResampleFast(src, expected);
            else
                oracle::Resample(src, expected, filter);
            // The lambda makes a new destination on each call, so the two results share no pixels
            // and neither run can hide a band the other failed to write.
            const auto [one, all] = test::OnOneThreadAndAll([&] { return Resized(src, s.dw, s.dh, filter); });
            // EXPECT_TRUE on a bitmap comparison reports only true or false, so the trace is what
            // identifies the failing filter and sizes.
            SCOPED_TRACE("filter " + std::to_string(filter) + " " + Name(src) + " -> " + Name(expected));
            EXPECT_TRUE(one == expected);
            EXPECT_TRUE(all == expected);
        }
}

// Images of flat areas and hard edges are where rounding and clamping decide the bytes.
TEST(ResampleTest, MatchesPlainVersionOnHardEdges)
{
    // Tiles are 4 wide and 3 high, alternating opaque white with all-zero pixels, so all four
    // channels, alpha included, jump between 0 and 255. Neither 23 nor 19 is a multiple of its
    // tile side, so the last column and row of tiles are cut short.
    Bitmap src(23, 19);
    for (int y = 0; y < src.Height(); ++y)
        for (int x = 0; x < src.Width(); ++x)
            src.SetPixel(x, y, ((x / 4 + y / 3) % 2) ? 0xFFFFFFFFu : 0x00000000u);
    // The sizes cover an exact doubling, slightly less than half, one pixel more and one less per
    // side, and a tripled width with a strongly reduced height.
    for (int filter = 1; filter <= 9; ++filter)
        for (const auto& [dw, dh] : {std::pair{46, 38}, {11, 9}, {24, 20}, {22, 18}, {69, 5}}) {
            Bitmap expected(dw, dh);
            if (filter == FilterFast)
                oracle::ResampleFast(src, expected);
            else
                oracle::Resample(src, expected, filter);
            SCOPED_TRACE("filter " + std::to_string(filter) + " -> " + std::to_string(dw) + "x" + std::to_string(dh));
            EXPECT_TRUE(Resized(src, dw, dh, filter) == expected);
        }
}

struct Example {
    const char* what;
    std::vector<TAlphaColor> in;
    int dw, filter;
    std::vector<TAlphaColor> out;
};

TEST(ResampleTest, WorkedExamples)
{
    // Linear: the middle of 0 and 255 is 127.5, stored as 127. Fast halving: the first window
    // averages 10, 20 and 30 to 20, and the second yields the shared 30 alone, so 40 has no
    // effect. Box: each output averages its own pair.
    const Example examples[] = {
        {"linear keeps the end pixels exact", {Grey(0), Grey(255)}, 3, 8, {Grey(0), Grey(127), Grey(255)}},
        {"fast halving: windows share a pixel, the last holds only its first",
         {Grey(10), Grey(20), Grey(30), Grey(40)}, 2, FilterFast, {Grey(20), Grey(30)}},
        {"fast doubling interpolates in 17-bit fractions", {Grey(0), Grey(255)}, 4, FilterFast,
         {Grey(0), Grey(127), Grey(255), Grey(255)}},
        {"box on equal halves", {Grey(0), Grey(0), Grey(255), Grey(255)}, 2, FilterBox, {Grey(0), Grey(255)}},
    };
    for (const Example& e : examples) {
        Bitmap dst;
        ResizeTo(Row(e.in), dst, e.dw, 1, e.filter);
        EXPECT_EQ(dst.Pixels(), e.out) << e.what;
    }
}

// Lanczos3 rings on a hard edge: the sums overshoot below 0 and above 255 and must clamp,
// not wrap.
TEST(ResampleTest, LanczosOvershootIsClamped)
{
    std::vector<TAlphaColor> edge(8, Grey(0));
    std::fill(edge.begin() + 4, edge.end(), Grey(255));
    const Bitmap src = Row(edge);
    Bitmap dst(37, 1);
    Resample(src, dst, FilterLanczos3);

    // Each list holds the source pixels and integer weights behind one destination pixel. The
    // height stays 1, so these horizontal weights are enough to recompute the result without
    // clamping.
    const auto lists = oracle::Lists(8, 37, FilterLanczos3);
    int below = 0, above = 0;
    for (int i = 0; i < 37; ++i) {
        int sum = 0, wsum = 0;
        for (const auto& c : lists[i]) {
            sum += oracle::Ch(src.Pixel(c.pixel, 0), 0) * c.weight;
            wsum += c.weight;
        }
        // Integer division truncates toward zero, so a sum that is negative but smaller in size
        // than wsum gives raw 0 and isn't counted as an undershoot.
        const int raw = sum / wsum;
        const int got = oracle::Ch(dst.Pixel(i, 0), 0);
        if (raw < 0) {
            ++below;
            EXPECT_EQ(got, 0) << i;
        } else if (raw > 255) {
            ++above;
            EXPECT_EQ(got, 255) << i;
        } else
            EXPECT_EQ(got, raw) << i;
        // Alpha is 255 in every source pixel, so its weighted mean is 255 * wsum / wsum = 255,
        // however much the colours ring.
        EXPECT_EQ(dst.Pixel(i, 0) >> 24, 255u) << i;
    }
    // Without both kinds of overshoot the loop would pass while never exercising the clamp.
    EXPECT_GT(below, 0);
    EXPECT_GT(above, 0);
}

TEST(ResampleTest, NothingToDoLeavesTheDestinationAsItWas)
{
    struct Case {
        const char* what;
        Bitmap src;
        int dw, dh, filter;
    };
    const Case cases[] = {
        {"1x1 source", Noise(1, 1, 1), 8, 8, FilterLanczos3},
        {"empty source", Bitmap(0, 5), 8, 8, FilterLanczos3},
        {"empty source, fast", Bitmap(7, 0), 8, 8, FilterFast},
        {"filter 0", Noise(5, 5, 2), 8, 8, 0},
        {"filter 10", Noise(5, 5, 3), 8, 8, 10},
        {"filter 11", Noise(5, 5, 4), 8, 8, 11},
        {"filter -1", Noise(5, 5, 5), 8, 8, -1},
        {"filter 1000", Noise(5, 5, 6), 8, 8, 1000},
    };
    for (const Case& c : cases) {
        Bitmap dst(c.dw, c.dh);
        // A nonzero pattern exposes both stray writes and a destination that was merely cleared to
        // 0.
        dst.Clear(0x12345678u);
        const Bitmap before = dst;
        Resample(c.src, dst, c.filter);
        EXPECT_TRUE(dst == before) << c.what;
    }
    // Through ResizeTo the destination is sized first, so it ends up all 0.
    Bitmap dst(3, 3);
    dst.Clear(0xFFFFFFFFu);
    ResizeTo(Noise(1, 1, 7), dst, 8, 8, FilterLanczos3);
    EXPECT_TRUE(dst == Bitmap(8, 8));
}

TEST(ResampleTest, ResizeToSizeRules)
{
    struct Case {
        int w, h;
        int W, H; // 0 x 0: the destination stays as it was
    };
    // With a 512x256 source, -1 beside a positive size keeps the proportions: {-1, 128} gives 512
    // * 128 / 256 = 256. {1, -1} would give half a pixel and ends at 1. A 0 takes the source size,
    // other negatives lose their sign, and two negatives change nothing. Order matters: {0, -1}
    // gives 512x256, but {-1, 0} gives 1x256.
    const Case cases[] = {
        {256, 256, 256, 256}, {-1, 128, 256, 128}, {128, -1, 128, 64}, {0, 0, 512, 256}, {0, -1, 512, 256},
        {-1, 0, 1, 256},      {-300, 7, 300, 7},   {5, -9, 5, 9},      {-1, -1, 0, 0},   {-4, -2, 0, 0},
        {-1, 1, 2, 1},        {1, -1, 1, 1},
    };
    const Bitmap src = Noise(512, 256, 9);
    for (const Case& c : cases) {
        Bitmap dst(2, 2);
        dst.Clear(0xABCDEF01u);
        const Bitmap before = dst;
        ResizeTo(src, dst, c.w, c.h, FilterFast);
        SCOPED_TRACE(std::to_string(c.w) + ", " + std::to_string(c.h));
        if (c.W == 0)
            EXPECT_TRUE(dst == before);
        else {
            EXPECT_EQ(dst.Width(), c.W);
            EXPECT_EQ(dst.Height(), c.H);
        }
    }
    Bitmap copy;
    ResizeTo(src, copy, 0, 0, 3); // a blurring filter, yet an exact copy at the same size
    EXPECT_TRUE(copy == src);
}

TEST(ResampleTest, SizesBeyondTheLimitAreRefusedBeforeAllocating)
{
    const Bitmap src = Noise(4, 4, 11);
    // 30000x30000 is refused for its area of 900 million pixels, as each side is well below the
    // 65535 used further down. The last width is the smallest int, which has no positive
    // counterpart to turn into.
    for (const auto& [w, h] : {std::pair{70000, 1}, {1, 70000}, {30000, 30000}, {-2147483647 - 1, 3}}) {
        Bitmap dst(2, 2);
        EXPECT_THROW(ResizeTo(src, dst, w, h, FilterLanczos3), std::length_error) << w << " x " << h;
        // The old width shows that the exception came before the destination was resized.
        EXPECT_EQ(dst.Width(), 2);
    }
    // Here the excess is in the derived side: keeping proportions asks for a height of 65535 *
    // 65535 = 4294836225, which doesn't even fit in an int.
    Bitmap tall(1, 65535);
    Bitmap dst;
    EXPECT_THROW(ResizeTo(tall, dst, 65535, -1, FilterFast), std::length_error);
}

TEST(ResampleTest, ResizingABitmapIntoItself)
{
    for (const int filter : {FilterLanczos3, FilterBox, FilterFast}) {
        Bitmap b = Noise(13, 9, 12);
        Bitmap expected;
        // The expected image must be made first, because the next call replaces the source. That
        // call passes only if the old pixels remain readable after the destination takes its new
        // size.
        ResizeTo(b, expected, 20, 7, filter);
        ResizeTo(b, b, 20, 7, filter);
        EXPECT_TRUE(b == expected) << filter;
    }
    // At equal sizes nothing needs reallocating, so results could land on pixels that later sums
    // still read. Filter 3 blurs even at the same size, which would make such an overwrite
    // visible.
    Bitmap b = Noise(13, 9, 13);
    Bitmap expected(13, 9);
    oracle::Resample(b, expected, 3);
    Resample(b, b, 3);
    EXPECT_TRUE(b == expected);
}

} // namespace
} // namespace velura
