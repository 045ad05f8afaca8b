// Mipmap levels: sizes down to 1 x 1 and each pixel the rounded mean of what it covers.
#include "imaging/mip_levels.h"

#include <gtest/gtest.h>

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

} // namespace
} // namespace velura
