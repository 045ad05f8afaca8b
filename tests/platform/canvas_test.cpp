// The canvas: which pixels a line covers (the direct fill of grid lines against the painter),
// drawing in place without premultiplying, and stretched images in bands.
#include "platform/canvas.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace velura {
namespace {

struct Buffer {
    int width, height;
    std::vector<std::uint32_t> words;
    Buffer(int w, int h, std::uint32_t fill) : width(w), height(h), words(static_cast<std::size_t>(w) * h, fill) {}
    CanvasPixels Pixels() { return {words.data(), width, height}; }
    CanvasConstPixels Const() const { return {words.data(), width, height}; }
    std::uint32_t At(int x, int y) const { return words[static_cast<std::size_t>(y) * width + x]; }
    std::set<std::pair<int, int>> Changed(std::uint32_t background) const
    {
        std::set<std::pair<int, int>> out;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (At(x, y) != background)
                    out.insert({x, y});
        return out;
    }
};

std::set<std::pair<int, int>> Rect(int x0, int y0, int x1, int y1)
{
    std::set<std::pair<int, int>> out;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            out.insert({x, y});
    return out;
}

constexpr std::uint32_t Background = 0x00123456; // transparent, with a colour that must survive

struct LineCase {
    const char* name;
    CanvasPointF from, to;
    float thickness;
    std::set<std::pair<int, int>> covered;
};

// Opaque one-pixel axis-aligned lines take the direct fill; the same line one step short of
// opaque goes through the painter. Both must cover exactly the pixels between the two ends.
TEST(CanvasLine, CoversExactlyThePixelsBetweenItsEnds)
{
    const std::vector<LineCase> cases = {
        {"vertical at column 3", {3, 1}, {3, 6}, 1, Rect(3, 1, 3, 6)},
        {"horizontal at row 0", {0, 0}, {9, 0}, 1, Rect(0, 0, 9, 0)},
        {"last column, ends swapped", {9, 7}, {9, 2}, 1, Rect(9, 2, 9, 7)},
        {"reaching past the edges", {-5, 4}, {20, 4}, 1, Rect(0, 4, 9, 4)},
        {"one pixel", {5, 5}, {5, 5}, 1, Rect(5, 5, 5, 5)},
        {"outside", {12, 0}, {12, 7}, 1, {}},
        {"thickness 3", {4, 2}, {4, 5}, 3, Rect(3, 1, 5, 6)},
    };
    for (const LineCase& c : cases) {
        for (const std::uint32_t colour : {0xFFFF0000u, 0xFEFF0000u}) {
            Buffer b(10, 8, Background);
            Canvas(b.Pixels()).DrawLine(c.from, c.to, c.thickness, colour);
            EXPECT_EQ(b.Changed(Background), c.covered) << c.name << std::hex << " colour " << colour;
        }
    }
}

TEST(CanvasLine, OpaqueLinesReplacePixelsAndLeaveTheRestUntouched)
{
    // The direct fill, the painter through a premultiplied view (diagonal), and the painter
    // on the true format (translucent): none may premultiply what it does not draw on.
    Buffer b(16, 16, Background);
    {
        Canvas canvas(b.Pixels());
        canvas.DrawLine({2, 0}, {2, 15}, 1, 0xFF808080);
        EXPECT_EQ(b.At(2, 7), 0xFF808080u); // in the buffer as soon as the call returns
        canvas.DrawLine({0, 0}, {15, 15}, 1, 0xFF0000FF);
        canvas.DrawLine({0, 15}, {15, 15}, 1, 0x80FF0000);
    }
    EXPECT_EQ(b.At(2, 0), 0xFF808080u);
    EXPECT_EQ(b.At(9, 9), 0xFF0000FFu);
    EXPECT_EQ(b.At(3, 3), 0xFF0000FFu);
    EXPECT_EQ(b.At(2, 2), 0xFF0000FFu); // the later line wins where they cross
    EXPECT_EQ(b.At(7, 15) & 0x00FF0000u, 0x00FF0000u);
    std::size_t untouched = 0;
    for (int y = 0; y < 15; ++y)
        for (int x = 0; x < 16; ++x)
            untouched += b.At(x, y) == Background;
    EXPECT_EQ(untouched, 16u * 15 - 29); // above the bottom row, all but the two lines (one shared pixel)
}

TEST(CanvasLine, DiagonalLinesThroughThePainterCoverTheirEnds)
{
    Buffer b(8, 8, Background);
    Canvas(b.Pixels()).DrawLine({1, 1}, {6, 6}, 1, 0xFF00FF00);
    for (int i = 1; i <= 6; ++i)
        EXPECT_EQ(b.At(i, i), 0xFF00FF00u) << i;
    EXPECT_EQ(b.Changed(Background).size(), 6u);
}

TEST(CanvasLine, LinesInOneDrawingGiveThePixelsOfSeparateLines)
{
    // Random ends (whole and fractional, inside and beyond the buffer), widths and greys,
    // some points and some grid lines, some lines half transparent.
    std::uint32_t seed = 12345;
    auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    Buffer separate(61, 47, 0xFF7F7F7F), together(61, 47, 0xFF7F7F7F);
    Canvas one(separate.Pixels()), batch(together.Pixels());
    batch.BeginDrawing();
    for (int i = 0; i < 400; ++i) {
        auto coordinate = [&] { return static_cast<float>(static_cast<int>(next() % 900) - 150) / 10.0f; };
        CanvasPointF a{coordinate(), coordinate()};
        CanvasPointF b = i % 7 == 0 ? a : CanvasPointF{coordinate(), coordinate()};
        if (i % 5 == 0)
            a = {std::round(a.x), std::round(a.y)}, b = {a.x, std::round(b.y)};
        const float thickness = static_cast<float>(1 + next() % 10) * (i % 3 == 0 ? 1.0f : 0.75f);
        const std::uint32_t grey = next() & 0xFF;
        const std::uint32_t alpha = i % 11 == 0 ? 0x80u : 0xFFu;
        const std::uint32_t argb = alpha << 24 | grey << 16 | grey << 8 | grey;
        one.DrawLine(a, b, thickness, argb);
        batch.DrawLine(a, b, thickness, argb);
    }
    batch.EndDrawing();
    EXPECT_TRUE(separate.words == together.words);
}

TEST(CanvasLine, EmptyOrBadInputDrawsNothing)
{
    Canvas(CanvasPixels{nullptr, 5, 5}).DrawLine({0, 0}, {4, 4}, 1, 0xFFFFFFFF);
    Buffer b(4, 4, Background);
    Canvas(CanvasPixels{b.words.data(), 4, 0}).DrawLine({0, 0}, {3, 0}, 1, 0xFFFFFFFF);
    Canvas canvas(b.Pixels());
    canvas.DrawLine({0, 0}, {3, 0}, 0, 0xFFFFFFFF);
    canvas.DrawLine({NAN, 0}, {3, 0}, 1, 0xFFFFFFFF);
    canvas.DrawLine({0, 0}, {3, INFINITY}, 1, 0xFFFFFFFF);
    EXPECT_TRUE(b.Changed(Background).empty());
}

std::uint32_t Channel(std::uint32_t c, int shift) { return (c >> shift) & 0xFF; }

TEST(CanvasImage, SameSizeOpaqueImageIsCopiedExactly)
{
    Buffer image(5, 3, 0);
    for (std::size_t i = 0; i < image.words.size(); ++i)
        image.words[i] = 0xFF000000u | static_cast<std::uint32_t>(i * 0x0B1D2F);
    Buffer b(7, 5, Background);
    Canvas(b.Pixels()).DrawImage(image.Const(), {1, 1, 6, 4}, 1);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x) {
            const bool inside = x >= 1 && x < 6 && y >= 1 && y < 4;
            EXPECT_EQ(b.At(x, y), inside ? image.At(x - 1, y - 1) : Background) << x << "," << y;
        }
}

TEST(CanvasImage, StretchesSmoothlyAndCoversPixelsByTheirCentres)
{
    // Black and white stretched over 8 pixels: the middle shades from black to white.
    Buffer image(2, 1, 0);
    image.words = {0xFF000000, 0xFFFFFFFF};
    Buffer b(10, 3, Background);
    Canvas(b.Pixels()).DrawImage(image.Const(), {1.4f, 0.6f, 9.4f, 1.4f}, 1);
    // Only row 1 (centre 1.5 is not inside 0.6..1.4, centre 0.5 neither): nothing at all.
    EXPECT_TRUE(b.Changed(Background).empty());

    Canvas(b.Pixels()).DrawImage(image.Const(), {1.4f, 0.6f, 9.4f, 1.6f}, 1);
    EXPECT_EQ(b.Changed(Background), Rect(1, 1, 8, 1)); // centres 1.5 .. 8.5
    EXPECT_EQ(b.At(1, 1), 0xFF000000u);
    EXPECT_EQ(b.At(8, 1), 0xFFFFFFFFu);
    std::uint32_t previous = 0;
    bool between = false;
    for (int x = 1; x <= 8; ++x) {
        const std::uint32_t g = Channel(b.At(x, 1), 8);
        EXPECT_GE(g, previous) << x;
        between |= g > 0 && g < 255;
        previous = g;
    }
    EXPECT_TRUE(between);
}

TEST(CanvasImage, OpacityBlendsOverWhatIsThere)
{
    Buffer image(1, 1, 0xFFFF0000);
    Buffer b(4, 4, 0xFFFFFFFF);
    Canvas(b.Pixels()).DrawImage(image.Const(), {0, 0, 4, 4}, 0.5f);
    const std::uint32_t p = b.At(2, 2);
    EXPECT_EQ(p >> 24, 0xFFu);
    EXPECT_EQ(Channel(p, 16), 0xFFu);
    EXPECT_NEAR(static_cast<int>(Channel(p, 8)), 128, 1);
    EXPECT_NEAR(static_cast<int>(Channel(p, 0)), 128, 1);

    Buffer untouched(4, 4, 0xFFFFFFFF);
    Canvas canvas(untouched.Pixels());
    canvas.DrawImage(image.Const(), {0, 0, 4, 4}, 0);
    canvas.DrawImage(image.Const(), {0, 0, 4, 4}, NAN);
    canvas.DrawImage(image.Const(), {3, 0, 1, 4}, 1);
    canvas.DrawImage(CanvasConstPixels{nullptr, 1, 1}, {0, 0, 4, 4}, 1);
    canvas.DrawImage(image.Const(), {0, 0, NAN, 4}, 1);
    EXPECT_TRUE(untouched.Changed(0xFFFFFFFF).empty());
}

// A tiled picture across many bands: bands drawn by several threads in any order give the
// bytes of one DrawImage call.
TEST(CanvasImage, BandsDrawnConcurrentlyGiveTheSameBytes)
{
    Buffer image(37, 23, 0);
    for (std::size_t i = 0; i < image.words.size(); ++i)
        image.words[i] = static_cast<std::uint32_t>((i * 2654435761u) | (i % 3 == 0 ? 0xFF000000u : 0u));
    const auto drawTiles = [&](Canvas& canvas, int band) {
        for (int j = -1; j < 6; ++j)
            for (int m = -1; m < 4; ++m) {
                const CanvasRectF r{-13.25f + m * 61.5f, -7.75f + j * 41.25f, -13.25f + m * 61.5f + 62.5f,
                                    -7.75f + j * 41.25f + 42.25f};
                if (band < 0)
                    canvas.DrawImage(image.Const(), r, 0.75f);
                else
                    canvas.DrawImageBand(band, image.Const(), r, 0.75f);
            }
    };
    Buffer whole(150, 200, 0x80FFFFFF);
    {
        Canvas canvas(whole.Pixels());
        ASSERT_EQ(canvas.ImageBandCount(), (200 + Canvas::ImageBandRows - 1) / Canvas::ImageBandRows);
        drawTiles(canvas, -1);
    }
    Buffer banded(150, 200, 0x80FFFFFF);
    {
        Canvas canvas(banded.Pixels());
        std::vector<std::thread> threads;
        for (int b = canvas.ImageBandCount() - 1; b >= 0; --b)
            threads.emplace_back([&, b] { drawTiles(canvas, b); });
        for (std::thread& t : threads)
            t.join();
    }
    EXPECT_TRUE(whole.words == banded.words);
    EXPECT_FALSE(whole.Changed(0x80FFFFFF).empty());
}

} // namespace
} // namespace velura
