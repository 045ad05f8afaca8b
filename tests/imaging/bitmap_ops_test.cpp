// Bitmap operations: layer drawing (against the plain version, and clipped at the edges),
// edge padding (against the plain version, and the worked cases), turning and mirroring.
#include "imaging/bitmap_ops.h"
#include "imaging/support/noise.h"

#include "imaging/resample.h"
#include "support/resample_oracle.h"
#include "support/thread_modes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace velura {
namespace {

using testing::Noise;

// Mostly transparent, with visible pixels of random alpha at the given density.
Bitmap Sparse(int w, int h, double density, std::uint32_t seed)
{
    // The colour is drawn before the visibility choice, so pixels of alpha 0 carry random colour
    // as well. Visible ones get an alpha from 1 to 255, never 0, because a visible pixel of alpha
    // 0 would count as hidden. The fixed seed repeats the same bitmap on each run.
    std::mt19937 rng(seed);
    std::bernoulli_distribution visible(density);
    Bitmap b(w, h);
    for (TAlphaColor& p : b.Pixels()) {
        const TAlphaColor colour = rng() & 0x00FFFFFFu;
        p = visible(rng) ? colour | (1 + rng() % 255) << 24 : colour; // hidden colour must not leak
    }
    return b;
}

// Does no range check of its own: the caller must pass a window that lies inside b.
// ClipsToTheDestination takes columns 30 to 49 of 80 and rows 30 to 44 of 75.
Bitmap Crop(const Bitmap& b, int x0, int y0, int w, int h)
{
    Bitmap out(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            out.SetPixel(x, y, b.Pixel(x0 + x, y0 + y));
    return out;
}

// Gives the expected values the same resampling as the code under test, so that a mismatch points
// at the drawing or turning and not at the filter.
Bitmap Resized(const Bitmap& src, int w, int h, int filter)
{
    Bitmap out(w, h);
    ResizeTo(src, out, w, h, filter);
    return out;
}

// The first argument is the red value, the second the alpha: Red(64, 128) is a half-transparent
// dark red.
constexpr TAlphaColor Red(std::uint8_t r, std::uint8_t a) { return MakeColor(r, 0, 0, a); }

TEST(DrawLayerTest, WorkedCases)
{
    struct Case {
        const char* what;
        TAlphaColor dst, src;
        float opacity;
        TAlphaColor out;
    };
    // Each expected pixel keeps the alpha of dst, whatever the source alpha and opacity: drawing
    // changes the colours of the layer below and not its coverage. In the first row the weight is
    // 255 * 0.5 = 127.5, so red gives (100 * 127.5 + 200 * 127.5) / 255 = 150 and alpha stays 77.
    const Case cases[] = {
        {"half opacity over red 100", MakeColor(100, 10, 250, 77), MakeColor(200, 30, 0, 255), 0.5f, MakeColor(150, 20, 125, 77)},
        {"transparent source", MakeColor(100, 10, 250, 77), MakeColor(200, 30, 0, 0), 1.0f, MakeColor(100, 10, 250, 77)},
        {"opacity 0", MakeColor(1, 2, 3, 4), MakeColor(200, 200, 200, 255), 0.0f, MakeColor(1, 2, 3, 4)},
        {"opaque source at full opacity", MakeColor(1, 2, 3, 4), MakeColor(200, 201, 202, 255), 1.0f, MakeColor(200, 201, 202, 4)},
        // a = 127.5, l = 127.5: (0 * 127.5 + 255 * 127.5) / 255 = 127.5 -> 127
        {"truncates", MakeColor(0, 0, 0, 255), MakeColor(255, 255, 255, 255), 0.5f, MakeColor(127, 127, 127, 255)},
        {"opacity above 1 counts as 1", MakeColor(1, 2, 3, 4), MakeColor(200, 201, 202, 255), 7.0f, MakeColor(200, 201, 202, 4)},
        {"NaN opacity draws nothing", MakeColor(1, 2, 3, 4), MakeColor(200, 201, 202, 255),
         std::numeric_limits<float>::quiet_NaN(), MakeColor(1, 2, 3, 4)},
    };
    for (const Case& c : cases) {
        // Both bitmaps hold one flat colour and the rectangle has their exact size, so one
        // expected value serves for the whole area. Opposite corners are checked to show that the
        // drawing reaches from the first pixel to the last.
        Bitmap dst(3, 2), src(3, 2);
        dst.Clear(c.dst);
        src.Clear(c.src);
        DrawLayer(dst, src, {0, 0, 3, 2}, c.opacity, FilterLanczos3);
        EXPECT_EQ(dst.Pixel(2, 1), c.out) << c.what;
        EXPECT_EQ(dst.Pixel(0, 0), c.out) << c.what;
    }
}

// Rectangles inside the destination, fractional ones included: the literal word-index
// arithmetic of the plain version, byte for byte.
TEST(DrawLayerTest, MatchesPlainVersionInsideTheDestination)
{
    struct Case {
        TRectF rect;
        float opacity;
        int filter;
    };
    // The fractional rectangles test both truncations: 31.9 - 2.5 = 29.4 makes a layer 29 pixels
    // wide, placed from a left edge of 2.5. The last one ends exactly at the destination's corner,
    // as 27 + 13 = 40 and 21 + 9 = 30.
    const Case cases[] = {
        {{0, 0, 40, 30}, 0.7f, FilterLanczos3}, {{0, 0, 13, 9}, 1.0f, FilterLanczos3}, {{5, 3, 18, 12}, 0.3f, FilterFast},
        {{2.5f, 1, 31.9f, 20}, 0.5f, FilterBox}, {{0, 0.5f, 13, 9.5f}, 0.9f, FilterFast}, {{27, 21, 40, 30}, 1.0f, 1},
    };
    const Bitmap source = Noise(13, 9, 5);
    for (const Case& c : cases) {
        Bitmap expected = Noise(40, 30, 6);
        Bitmap dst = expected;
        // The plain version takes a layer that already has its final size, while DrawLayer resizes
        // by itself. The size must be cut to int in the same way here, or the two would draw
        // layers of different widths.
        const Bitmap layer = Resized(source, int(c.rect.Right - c.rect.Left), int(c.rect.Bottom - c.rect.Top), c.filter);
        oracle::DrawLayer(expected, layer, c.rect.Left, c.rect.Top, c.opacity);
        DrawLayer(dst, source, c.rect, c.opacity, c.filter);
        EXPECT_TRUE(dst == expected) << c.rect.Left << ", " << c.rect.Top << " filter " << c.filter;
    }
}

// A rectangle reaching past the destination draws only the pixels that fall inside it: the
// same as drawing on a larger canvas and cutting the destination out of it.
TEST(DrawLayerTest, ClipsToTheDestination)
{
    // P is the margin around the destination on the larger canvas. It must be wide enough that the
    // plain version, which gets no clipping here, stays on the canvas: the rectangle from -20 to
    // 40 lands on rows 10 to 70 of 75.
    constexpr int W = 20, H = 15, P = 30;
    // Covers a corner crossed on either end, a rectangle wider and one taller than the
    // destination, one far away, and ones that lie just outside: with W = 20, a left edge of 20 is
    // the first column that no longer shows.
    const TRectF rects[] = {
        {-5, -3, 8, 6}, {14, 10, 27, 19}, {-7, 4, 30, 9}, {3, -20, 9, 40}, {-100, -100, -90, -90}, {20, 0, 25, 15},
        {0, 15, 20, 20}, {-25, 0, -1, 15},
    };
    const Bitmap source = Noise(7, 6, 7);
    for (const TRectF& r : rects) {
        const Bitmap before = Noise(W, H, 8);
        Bitmap canvas(W + 2 * P, H + 2 * P);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                canvas.SetPixel(x + P, y + P, before.Pixel(x, y));
        const TRectF shifted{r.Left + P, r.Top + P, r.Right + P, r.Bottom + P};
        // The rectangle at -100 would still start at -70 after the shift, off the canvas. It is
        // left out of the plain drawing, so the expected result is the destination unchanged.
        if (shifted.Left >= 0 && shifted.Top >= 0)
            oracle::DrawLayer(canvas, Resized(source, int(r.Right - r.Left), int(r.Bottom - r.Top), FilterLanczos3), shifted.Left,
                              shifted.Top, 0.8f);
        Bitmap dst = before;
        DrawLayer(dst, source, r, 0.8f, FilterLanczos3);
        EXPECT_TRUE(dst == Crop(canvas, P, P, W, H)) << r.Left << ", " << r.Top << ", " << r.Right << ", " << r.Bottom;
    }
}

TEST(DrawLayerTest, DegenerateRectanglesDrawNothing)
{
    constexpr float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    // Besides empty, infinite and NaN sides, a height of 0.5 truncates to 0 rows. The last
    // rectangle has an ordinary size of 4 x 4096, but its top of -3e9 is below the smallest 32-bit
    // int, so checking the size alone would not catch it.
    const TRectF rects[] = {
        {0, 0, 0, 5}, {0, 0, 5, 0.5f}, {5, 5, 0, 0}, {0, 0, inf, 5}, {-inf, 0, 5, 5}, {0, nan, 5, 5},
        {0, 0, 1e30f, 1e30f}, {1e30f, 1e30f, 1e30f + 1e24f, 1e30f + 1e24f}, {0, -3e9f, 4, -3e9f + 4096},
    };
    const Bitmap before = Noise(8, 8, 9);
    for (const TRectF& r : rects) {
        Bitmap dst = before;
        DrawLayer(dst, Noise(4, 4, 10), r, 1.0f, FilterLanczos3);
        EXPECT_TRUE(dst == before) << r.Left << ", " << r.Top << ", " << r.Right << ", " << r.Bottom;
    }
    // An empty destination must stay empty and not take on the size of the rectangle; below, an
    // empty source must leave the destination's pixels alone.
    Bitmap empty;
    DrawLayer(empty, Noise(4, 4, 10), {0, 0, 4, 4}, 1.0f, FilterLanczos3);
    EXPECT_TRUE(empty.IsEmpty());
    Bitmap dst = before;
    DrawLayer(dst, Bitmap(), {0, 0, 8, 8}, 1.0f, FilterLanczos3);
    EXPECT_TRUE(dst == before);
}

TEST(SetAlphaTest, OnlyAlphaChanges)
{
    Bitmap b = Noise(5, 3, 11);
    const Bitmap before = b;
    // Works in place, hence the copy taken before. Comparing whole words checks both halves at
    // once: the low 24 bits as they were, the top byte 0x5A.
    SetAlpha(b, 0x5A);
    for (std::size_t i = 0; i < b.Pixels().size(); ++i)
        EXPECT_EQ(b.Pixels()[i], (before.Pixels()[i] & 0x00FFFFFFu) | 0x5A000000u);
}

TEST(EdgePaddingTest, MatchesPlainVersionOnOneThreadAndOnAll)
{
    struct Case {
        int w, h;
        double density;
    };
    // Sides of 1 to 4 are smaller than the window, which reaches two pixels each way and so spans
    // five. Wrapping then meets the same pixel more than once. The two 1 x 1 cases have their
    // single pixel visible and hidden.
    const Case cases[] = {{1, 1, 1}, {1, 1, 0}, {1, 7, 0.2}, {7, 1, 0.2}, {3, 2, 0.3}, {4, 4, 0.1},
                          {37, 23, 0.05}, {37, 23, 0.5}, {200, 150, 0.01}, {200, 150, 0.3}};
    for (const Case& c : cases) {
        // The seed comes from the case itself, so each case has its own repeatable pattern: 37
        // wide at density 0.5 gives 3700 + 500 = 4200.
        const Bitmap src = Sparse(c.w, c.h, c.density, static_cast<std::uint32_t>(c.w * 100 + c.density * 1000));
        Bitmap expected = src;
        oracle::EdgePadding(expected);
        Bitmap one = src, all = src;
        // Padding in place must read the pixels as they were before the call, however the rows are
        // shared out. A row that saw an already padded neighbour would grow too far, and the
        // result would depend on the threads.
        test::RunWithThreads(test::ThreadMode::One, [&] { EdgePadding(one); });
        EdgePadding(all);
        EXPECT_TRUE(one == expected) << c.w << "x" << c.h << " " << c.density;
        EXPECT_TRUE(all == expected) << c.w << "x" << c.h << " " << c.density;
        // Into another bitmap, whatever it held, and twice in turn as the live bake pads.
        Bitmap into = Noise(3, 5, 7), back = Noise(c.w, c.h, 9);
        EdgePaddingInto(src, into);
        EXPECT_TRUE(into == expected) << c.w << "x" << c.h << " " << c.density;
        EdgePaddingInto(into, back);
        // expected holds one round already, as into does, so a second round makes it the right
        // answer for back.
        oracle::EdgePadding(expected);
        EXPECT_TRUE(back == expected) << c.w << "x" << c.h << " " << c.density;

        // Some rows only (the first, every third, the last): each as the whole round makes
        // it, the others as they were; on one thread and on all.
        Bitmap once = src;
        // Padded afresh from src, because expected has had two rounds by now.
        oracle::EdgePadding(once);
        std::vector<int> rows;
        for (int y = 0; y < c.h; ++y)
            if (y % 3 == 0 || y == c.h - 1)
                rows.push_back(y);
        test::ForEachThreadMode([&] {
            // Noise in the target makes a write to an unlisted row show up; a blank target could
            // hide it.
            const Bitmap before = Noise(c.w, c.h, 11);
            Bitmap some = before;
            EdgePaddingRowsInto(src, some, rows);
            for (int y = 0; y < c.h; ++y) {
                const bool listed = y % 3 == 0 || y == c.h - 1;
                const Bitmap& want = listed ? once : before;
                EXPECT_TRUE(std::equal(some.Row(y), some.Row(y) + c.w, want.Row(y)))
                    << c.w << "x" << c.h << " " << c.density << " row " << y;
            }
        });
    }
    // Spans of columns of some rows, one of them at each edge, where the window wraps.
    {
        const Bitmap src = Sparse(37, 23, 0.1, 21);
        Bitmap once = src;
        oracle::EdgePadding(once);
        const std::vector<int> rows = {0, 5, 22};
        // The spans of rows[i] run from spanStart[i] up to but not including spanStart[i + 1], so
        // there is one entry more than rows. Row 0 has spans 0 and 1, row 5 has none (2 to 2) and
        // row 22 has span 2. A span's end column is exclusive too: 37 is the width.
        const std::vector<std::size_t> spanStart = {0, 2, 2, 3};
        const std::vector<TColumnSpan> spans = {{0, 3}, {10, 20}, {30, 37}};
        test::ForEachThreadMode([&] {
            const Bitmap before = Noise(37, 23, 13);
            Bitmap some = before;
            EdgePaddingSpansInto(src, some, rows, spanStart, spans);
            for (int y = 0; y < 23; ++y)
                for (int x = 0; x < 37; ++x) {
                    const bool listed = (y == 0 && (x < 3 || (x >= 10 && x < 20))) || (y == 22 && x >= 30);
                    ASSERT_EQ(some.Pixel(x, y), (listed ? once : before).Pixel(x, y)) << x << ", " << y;
                }
            // A span outside the row, or one start too few, leaves it as it is.
            Bitmap untouched = before;
            // Column 38 is one past the allowed end of 37. The valid spans of row 0 must not be
            // written either: the arguments are refused as a whole, not up to the first bad one.
            EdgePaddingSpansInto(src, untouched, rows, spanStart, std::vector<TColumnSpan>{{0, 3}, {10, 20}, {30, 38}});
            EdgePaddingSpansInto(src, untouched, rows, std::vector<std::size_t>{0, 2, 3}, spans);
            EXPECT_EQ(untouched, before);
        });
    }
    // A bitmap of another size, or a row outside, leaves it as it is.
    const Bitmap src = Sparse(9, 9, 0.3, 5);
    // The first pair has a valid row but a width of 8 against 9. The second has the right size,
    // but row 9 is one past the last, and the valid row 0 beside it must stay unwritten as well.
    for (const auto& [w, rows] : {std::pair{8, std::vector<int>{0}}, std::pair{9, std::vector<int>{0, 9}}}) {
        const Bitmap before = Noise(w, 9, 3);
        Bitmap to = before;
        EdgePaddingRowsInto(src, to, rows);
        EXPECT_EQ(to, before) << w;
    }
}

TEST(EdgePaddingTest, GrowsByTwoPixelsPerCall)
{
    Bitmap b(32, 32);
    b.SetPixel(10, 10, Red(255, 255));
    // The same bitmap is padded twice, so half is the total reach: a 5 x 5 square after the first
    // call and 9 x 9 after the second. Pixel 10 is far enough from the edges that nothing wraps.
    for (const int half : {2, 4}) {
        EdgePadding(b);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                const bool inside = std::abs(x - 10) <= half && std::abs(y - 10) <= half;
                ASSERT_EQ(b.Pixel(x, y), inside ? Red(255, 255) : 0u) << half << ": " << x << ", " << y;
            }
    }
}

TEST(EdgePaddingTest, WorkedCases)
{
    struct Case {
        const char* what;
        int w, h;
        std::vector<std::pair<std::pair<int, int>, TAlphaColor>> visible;
        int x, y;
        TAlphaColor out;
    };
    // In the clamped case the mean alpha is (100 + 50) / 2 = 75 and the mean red (200 + 10) / 2 =
    // 105, so 105 / 75 * 255 = 357 is cut to 255. In the wrapping case (7, 5) is one step left and
    // up from (0, 0) on an 8 x 6 bitmap, and (6, 0) is two steps left.
    const Case cases[] = {
        {"colour comes back un-premultiplied: 64 / 128 * 255 + 0.5", 9, 9, {{{5, 4}, Red(64, 128)}}, 4, 4, Red(128, 128)},
        {"wraps at the corners", 8, 6, {{{7, 5}, MakeColor(10, 20, 30, 255)}, {{6, 0}, MakeColor(30, 40, 50, 255)}}, 0, 0,
         MakeColor(20, 30, 40, 255)},
        {"mean of alphas, colours clamped at 255", 9, 9, {{{3, 3}, Red(200, 100)}, {{5, 5}, Red(10, 50)}}, 4, 4,
         MakeColor(255, 0, 0, 75)},
        {"farther than two pixels stays 0", 9, 9, {{{1, 1}, Red(200, 255)}}, 4, 4, 0},
    };
    for (const Case& c : cases) {
        Bitmap b(c.w, c.h);
        b.Clear(0x00FFFFFFu); // transparent white must end up as transparent black where nothing reaches
        for (const auto& [at, colour] : c.visible)
            b.SetPixel(at.first, at.second, colour);
        EdgePadding(b);
        EXPECT_EQ(b.Pixel(c.x, c.y), c.out) << c.what;
        // Padding fills hidden pixels and must leave visible ones exactly as they were,
        // half-transparent ones included.
        for (const auto& [at, colour] : c.visible)
            EXPECT_EQ(b.Pixel(at.first, at.second), colour) << c.what;
    }
}

TEST(TransformSourceImageTest, TurnsAndMirrorsThenRemakesThePreview)
{
    // The sides differ so that a turn that forgets to swap width and height is caught. Each pixel
    // stores its own x in red and y in green, which makes every pixel distinct.
    constexpr int W = 3, H = 2;
    Bitmap src(W, H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            src.SetPixel(x, y, MakeColor(static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 0, 255));
    struct Case {
        int kind, w, h;
        // where result pixel (x, y) comes from
        std::pair<int, int> (*from)(int x, int y);
    };
    // Kinds 3 and -1 stand for values outside 0 to 2: the image stays as it is, yet the preview is
    // still remade.
    const Case cases[] = {
        // clockwise: the old bottom-left corner becomes the top-left
        {0, H, W, [](int x, int y) { return std::pair{y, H - 1 - x}; }},
        {1, W, H, [](int x, int y) { return std::pair{W - 1 - x, y}; }},
        {2, W, H, [](int x, int y) { return std::pair{x, H - 1 - y}; }},
        {3, W, H, [](int x, int y) { return std::pair{x, y}; }},
        {-1, W, H, [](int x, int y) { return std::pair{x, y}; }},
    };
    for (const Case& c : cases) {
        Bitmap s = src;
        // Starts at the wrong size, so the call must bring the preview to 256 x 256 itself.
        Bitmap preview(4, 4);
        TransformSourceImage(c.kind, s, preview);
        ASSERT_EQ(s.Width(), c.w) << c.kind;
        ASSERT_EQ(s.Height(), c.h) << c.kind;
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) {
                const auto [fx, fy] = c.from(x, y);
                EXPECT_EQ(s.Pixel(x, y), src.Pixel(fx, fy)) << c.kind << ": " << x << ", " << y;
            }
        // The preview is made from the turned image, not the old one, and with the box filter,
        // unlike the Lanczos preview that LoadSourceImage makes.
        EXPECT_TRUE(preview == Resized(s, 256, 256, FilterBox)) << c.kind;
    }

    // One side is above 256 and the other below, so the preview shrinks one way and stretches the
    // other; it also starts from an empty bitmap here.
    Bitmap big = Noise(300, 200, 12), preview;
    TransformSourceImage(0, big, preview);
    EXPECT_EQ(big.Width(), 200);
    EXPECT_EQ(big.Height(), 300);
    EXPECT_EQ(preview.Width(), 256);
    EXPECT_EQ(preview.Height(), 256);
}

} // namespace
} // namespace velura
