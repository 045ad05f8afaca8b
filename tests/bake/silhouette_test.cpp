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
            if (depth == -65535.0)
                continue;
            const double d = depth < 0 ? 0 : (depth > 254 ? 254 : depth);
            const double q = d / 254 * 229.5;
            double g = std::floor(q);
            if (q - g > 0.5 || (q - g == 0.5 && std::fmod(g, 2) != 0))
                g += 1;
            const auto grey = static_cast<TAlphaColor>(g);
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
    EXPECT_NE(image.Pixel(15, 8), 0u);  // upper half
    EXPECT_EQ(image.Pixel(15, 22), 0u); // lower half
}

} // namespace
} // namespace velura
