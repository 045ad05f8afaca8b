// Mipmap levels: sizes down to 1 x 1 and each pixel the rounded mean of what it covers.
#include "imaging/mip_levels.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velura {
namespace {

Bitmap Of(int w, int h, std::initializer_list<TAlphaColor> pixels)
{
    Bitmap b(w, h);
    auto it = pixels.begin();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b.SetPixel(x, y, *it++);
    return b;
}

TEST(HalveImage, EachPixelIsTheRoundedMeanOfWhatItCovers)
{
    struct Case {
        const char* name;
        Bitmap image, half;
    };
    const Case cases[] = {
        // Channels apart: 0x01 + 0x02 + 0x02 + 0x02 = 7, 7 / 4 rounds to 2; 0xFF stays.
        {"2 x 2", Of(2, 2, {0xFF010000, 0xFF020000, 0xFF020000, 0xFF020000}), Of(1, 1, {0xFF020000})},
        {"alpha and blue", Of(2, 2, {0x00000000, 0xFF0000FF, 0x00000000, 0x00000000}), Of(1, 1, {0x40000040})},
        // The odd last column is left out.
        {"3 x 2", Of(3, 2, {0xFF000010, 0xFF000030, 0xFFFFFFFF, 0xFF000010, 0xFF000030, 0xFFFFFFFF}),
         Of(1, 1, {0xFF000020})},
        {"1 x 4", Of(1, 4, {0x00000000, 0x00000003, 0xFFFFFFFF, 0xFFFFFFFF}), Of(1, 2, {0x00000002, 0xFFFFFFFF})},
        {"4 x 1", Of(4, 1, {0x10000000, 0x30000000, 0x01000000, 0x02000000}), Of(2, 1, {0x20000000, 0x02000000})},
        {"1 x 1", Of(1, 1, {0x12345678}), Of(1, 1, {0x12345678})},
        {"empty", Bitmap(0, 3), Bitmap()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HalveImage(c.image), c.half);
    }
}

TEST(HalveImage, ALargeImageHalvesDownToOnePixel)
{
    Bitmap image(2048, 1024);
    image.Clear(0x80406020);
    int levels = 0;
    while (image.Width() > 1 || image.Height() > 1) {
        image = HalveImage(image);
        ++levels;
        ASSERT_EQ(image.Pixel(image.Width() - 1, image.Height() - 1), 0x80406020u);
    }
    EXPECT_EQ(levels, 11);
    EXPECT_EQ(image.Width(), 1);
}

// Rows of a level made again from changed rows of the level above: a chain whose rows were
// changed and then halved row by row equals the chain of the changed image.
TEST(HalveImage, ChangedRowsGoIntoTheirRowsOfEveryLevel)
{
    struct Case {
        int w, h;
        std::vector<int> rows;
    };
    const Case cases[] = {{64, 64, {0, 1, 2, 30, 31, 63}}, {37, 21, {20}}, {8, 1, {0}}, {1, 9, {3, 4, 8}}, {16, 16, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
        Bitmap image(c.w, c.h);
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x)
                image.SetPixel(x, y, static_cast<TAlphaColor>(x * 2654435761u + y * 40503u));
        std::vector<Bitmap> chain;
        for (Bitmap level = image; level.Width() > 1 || level.Height() > 1;)
            chain.push_back(level = HalveImage(level));
        for (const int y : c.rows)
            for (int x = 0; x < c.w; ++x)
                image.SetPixel(x, y, ~image.Pixel(x, y));
        const Bitmap* above = &image;
        std::vector<int> rows = c.rows;
        for (Bitmap& level : chain) {
            rows = HalvedRows(rows, above->Height());
            HalveImageRows(*above, level, rows);
            ASSERT_EQ(level, HalveImage(*above));
            above = &level;
        }
    }
    EXPECT_EQ(HalvedRows(std::vector<int>{0, 1, 2, 5, 6, 8}, 9), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(HalvedRows(std::vector<int>{0}, 1), (std::vector<int>{0}));
}

} // namespace
} // namespace velura
