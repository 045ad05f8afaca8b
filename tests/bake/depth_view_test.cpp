// Side and light angles and the turn into depth space, the latter bit for bit against the
// literal turn.
#include "bake/depth_view.h"

#include "bake/support/bake_fixtures.h"
#include "bake/support/literal_depth_map.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <numbers>
#include <random>

namespace velura {
namespace {

using namespace velura::test;
constexpr double Pi = std::numbers::pi;

TEST(SideViews, AnglesTurnEachViewerOntoDepthAxis)
{
    const TDbl3D directions[6] = {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, {0, -1, 0}, {1, 0, 0}, {0, 0, -1}};
    for (int side = 0; side < 6; ++side) {
        SCOPED_TRACE(side);
        EXPECT_EQ(SideViewDirection(side), directions[side]);
        const TViewAngles a = SideAngles(side);
        // The viewer's side of the model lands nearest, on the depth axis.
        const TDbl3D toViewer{-directions[side].x, -directions[side].y, -directions[side].z};
        const TDbl3D p = ToDepthSpace({a, 1, 1}, toViewer);
        EXPECT_NEAR(p.x, 0, 1e-12);
        EXPECT_NEAR(p.y, 0, 1e-12);
        EXPECT_NEAR(p.z, 1, 1e-12);
        // The light from the side's direction sees what the side sees.
        const TViewAngles l = LightAngles(directions[side]);
        const TDbl3D q = ToDepthSpace({l, 1, 1}, toViewer);
        EXPECT_NEAR(q.z, 1, 1e-12);
    }
    EXPECT_EQ(LightAngles({0, 1, 0}), SideAngles(0));
    EXPECT_EQ(SideAngles(0), (TViewAngles{-Pi / 2, 0}));
    EXPECT_EQ(SideAngles(7), (TViewAngles{0, 0}));
    // Scale = Half: the model's x = 1 lands one beyond the last cell.
    EXPECT_EQ(ToDepthSpace(SideDepthView(5, 16), {1, 0, 0}).x, 31);
}

TEST(ToDepthSpace, SameBitsAsTheLiteralTurnForEveryView)
{
    // Scale and Half apart, so that either taken for the other shows.
    std::mt19937_64 random(99);
    std::uniform_real_distribution<double> coordinate(-1.5, 1.5);
    for (const View& view : Views()) {
        const TDepthView v{view.angles, 7.25, 12};
        const TDepthTransform transform(v);
        for (int k = 0; k < 50; ++k) {
            const TDbl3D p{coordinate(random), coordinate(random), coordinate(random)};
            const TDbl3D expected = LiteralToDepthSpace(view.angles.AngleX, view.angles.AngleZ, 7.25, 12, p);
            for (const TDbl3D got : {ToDepthSpace(v, p), transform(p)})
                for (int axis = 0; axis < 3; ++axis)
                    ASSERT_EQ(std::bit_cast<std::uint64_t>(got[axis]), std::bit_cast<std::uint64_t>(expected[axis]))
                        << view.name << " axis " << axis;
        }
    }
    EXPECT_EQ((TDepthView{{}, 7.25, 12}.Width()), 23);
    EXPECT_EQ((TDepthView{{}, 7.25, 12}.LastCell()), 22);
}

} // namespace
} // namespace velura
