// The silhouette: its size, transparency, grey by depth and row order, from every side,
// against a literal depth map on one thread and on all.
#include "bake/silhouette.h"

#include "bake/depth_view.h"
#include "bake/support/literal_depth_map.h"
#include "support/model_builders.h"
#include "support/thread_modes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace velura {
namespace {

using namespace velura::test;

// Checks DrawSilhouette against a slow rendering written out step by step, then against plain
// facts about simple shapes. LiteralSilhouette turns each cell of a literal depth map into one
// pixel, and the first test compares it with the drawn image for six sides, three sizes and each
// thread mode. Once that holds, the form of DrawSilhouette that returns a new image serves as the
// reference for the form that writes into a kept image and scratch.
Bitmap LiteralSilhouette(const TOBJStates& model, int side, int r)
{
    const TViewAngles a = SideAngles(side);
    const LiteralDepthMap map = LiteralBuildDepthMap(model, LiteralDepthNormals(model, SideViewDirection(side)), a.AngleX,
                                                     a.AngleZ, r, r);
    const int n = 2 * r - 1;
    Bitmap image(n, n);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            const double depth = map.cells[static_cast<std::size_t>(j + i * n)].Depth;
            // The marker of a cell no face covers. The pixel stays 0, fully transparent, unlike a
            // covered cell at depth 0, which becomes opaque black.
            if (depth == -65535.0)
                continue;
            const double d = depth < 0 ? 0 : (depth > 254 ? 254 : depth);
            const double q = d / 254 * 229.5;
            double g = std::floor(q);
            // Rounds to the nearest whole number with halves going to the even one. Depth 254
            // gives q = 229.5 and g = 229, which is odd, so the grey becomes 230. Depth 127 gives
            // 114.75 and so 115.
            if (q - g > 0.5 || (q - g == 0.5 && std::fmod(g, 2) != 0))
                g += 1;
            const auto grey = static_cast<TAlphaColor>(g);
            // Row 0 of the depth map is the bottom of the picture, so the rows are written upside
            // down: with r = 128, map row 0 goes to image row 254.
            image.SetPixel(j, n - 1 - i, 0xFF000000u | grey << 16 | grey << 8 | grey);
        }
    return image;
}

TEST(DrawSilhouette, MatchesTheLiteralDepthMapFromEverySide)
{
    const TOBJStates models[] = {SphereModel(), ModelWithFaceNormals({RandomTriangles(21, 300, 0, 1), RandomTriangles(22, 40, 0, 1)})};
    for (const TOBJStates& model : models)
        for (int side = 0; side < 6; ++side)
            for (int r : {1, 9, 128}) {
                SCOPED_TRACE("side " + std::to_string(side) + " r " + std::to_string(r));
                const Bitmap literal = LiteralSilhouette(model, side, r);
                ForEachThreadMode([&] {
                    const Bitmap image = DrawSilhouette(model, side, r);
                    ASSERT_EQ(image.Width(), 2 * r - 1);
                    ASSERT_EQ(image.Height(), 2 * r - 1);
                    EXPECT_EQ(image, literal);
                });
            }
}

// One scratch and one image kept across models, sides and sizes, as the side view keeps
// them: the same bytes, and nothing reallocated while the size and the model stay.
TEST(DrawSilhouette, KeptStorageGivesTheSameBytesAndIsReused)
{
    const TOBJStates large = ModelWithFaceNormals({RandomTriangles(31, 900, 0, 1), RandomTriangles(32, 60, 0, 1)});
    const TOBJStates small = SphereModel();
    const TOBJStates none = ModelWithFaceNormals({Object(std::vector<TObjFace>{})});
    struct Case {
        const TOBJStates* model;
        int side, r;
    };
    TSilhouetteScratch scratch;
    Bitmap image;
    // The order mixes large after small and small after large in both model and image size, with
    // the empty model in between, so anything left in the scratch or image by the previous case
    // would show.
    for (const Case& c : {Case{&large, 0, 128}, Case{&small, 3, 128}, Case{&large, 5, 9}, Case{&none, 1, 128},
                          Case{&small, 2, 1}, Case{&large, 4, 128}}) {
        SCOPED_TRACE("side " + std::to_string(c.side) + " r " + std::to_string(c.r));
        ForEachThreadMode([&] {
            DrawSilhouette(*c.model, c.side, c.r, image, scratch);
            EXPECT_EQ(image, DrawSilhouette(*c.model, c.side, c.r));
        });
    }
    DrawSilhouette(none, 0, 128, image, scratch); // no faces: all clear
    ASSERT_EQ(image.Width(), 255);
    for (TAlphaColor p : image.Pixels())
        ASSERT_EQ(p, 0u);

    // The largest model and size come first, so the storage has its full extent when the addresses
    // are noted. A smaller model follows and then the large one again: shrinking must not give the
    // memory back.
    DrawSilhouette(large, 0, 128, image, scratch);
    const TAlphaColor* pixels = image.Pixels().data();
    const double* depth = scratch.map.DepthRow(0);
    const double* normals = scratch.normals.data();
    const TRowSpan* spans = scratch.build.spans.data();
    DrawSilhouette(small, 2, 128, image, scratch);
    DrawSilhouette(large, 1, 128, image, scratch);
    EXPECT_EQ(image.Pixels().data(), pixels);
    EXPECT_EQ(scratch.map.DepthRow(0), depth);
    EXPECT_EQ(scratch.normals.data(), normals);
    EXPECT_EQ(scratch.build.spans.data(), spans);
    EXPECT_EQ(image, DrawSilhouette(large, 1, 128));

    // A radius of 0 must also empty an image that still holds 255 by 255 pixels.
    DrawSilhouette(large, 0, 0, image, scratch);
    EXPECT_TRUE(image.IsEmpty());
}

TEST(DrawSilhouette, SphereIsADiscBrightestAtItsCentre)
{
    const Bitmap image = DrawSilhouette(SphereModel(), 0, 128);
    EXPECT_EQ(image.Pixel(0, 0), 0u);
    EXPECT_EQ(image.Pixel(254, 254), 0u);
    TAlphaColor brightest = 0;
    for (TAlphaColor p : image.Pixels())
        if (p != 0) {
            EXPECT_EQ(p >> 24, 0xFFu);
            brightest = std::max(brightest, p & 0xFF);
        }
    // The greatest depth that counts is 254, and 254 / 254 * 229.5 = 229.5 rounds to 230, which is
    // 0xE6. Pixel 127 is the middle of 0 to 254.
    EXPECT_EQ(brightest, 230u);
    EXPECT_EQ(image.Pixel(127, 127), 0xFFE6E6E6u);
    EXPECT_TRUE(DrawSilhouette(SphereModel(), 0, 0).IsEmpty());
}

TEST(DrawSilhouette, TopOfTheModelIsTheTopOfTheImage)
{
    // A triangle above the middle (z > 0) facing the front viewer.
    const TOBJStates model =
        ModelWithFaceNormals({Object({Face({-0.8, 0, 0.2}, {0.8, 0, 0.2}, {0, 0, 0.9}, {0, 0}, {1, 0}, {0, 1})})});
    const Bitmap image = DrawSilhouette(model, 0, 16);
    // With r = 16 the image has 31 rows and its middle is row 15, so rows 8 and 22 lie 7 above and
    // 7 below it. Without the flip of the rows the two results would change places.
    EXPECT_NE(image.Pixel(15, 8), 0u);  // upper half
    EXPECT_EQ(image.Pixel(15, 22), 0u); // lower half
}

} // namespace
} // namespace velura
