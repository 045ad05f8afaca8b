// The preview's camera: orbit and pan by dragging, zoom by wheel, the light, and where the
// source plane stands for each side.
#include "app/preview_camera.h"

#include <gtest/gtest.h>

namespace velura {
namespace {

using Kind = TPointerEvent::Kind;

// The first of the four modifier flags is shift and the others stay off, so that flag alone
// chooses between orbit and pan.
TPointerEvent At(Kind kind, float x, float y, bool shift = false)
{
    return TPointerEvent{kind, x, y, TMouseButton::Left, {shift, false, false, false}};
}

TEST(PreviewCamera, DragsOrbitOrPanFromWhereThePressWas)
{
    // dx and dy count from the press; angleX, angleY, x and y are final values that include the
    // start angles 10 and 20 and the start x of 0.5.
    struct Case {
        const char* what;
        float dx, dy;
        bool shift;
        float startZ;
        float angleX, angleY, x, y;
    };
    // A pixel turns one degree: 90 right takes angle Y from 20 to 110, 30 down takes angle X from
    // 10 to -20. At distance 5, 150 pixels pan one unit, so 90 give 0.6.
    const Case cases[] = {
        {"90 pixels right turns 90 degrees", 90, 0, false, -5, 10, 110, 0.5F, 0},
        {"down turns about x the other way", 0, 30, false, -5, -20, 20, 0.5F, 0},
        {"orbit is not limited", 400, -400, false, -5, 410, 420, 0.5F, 0},
        {"shift pans 0.6 units at distance 5", 90, 0, true, -5, 10, 20, 0.5F - 0.6F, 0},
        {"pan upward", 0, -75, true, -5, 10, 20, 0.5F, 0.5F},
        {"farther away a pixel pans farther", 300, 0, true, -10, 10, 20, 0.5F - 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TPreviewCamera camera;
        camera.CameraAngleX = 10;
        camera.CameraAngleY = 20;
        camera.CameraPosition = {0.5F, 0, c.startZ};
        EXPECT_FALSE(camera.Pointer(At(Kind::Press, 100, 200)));
        EXPECT_EQ(camera.MouseDown, MousePreview);
        EXPECT_EQ(camera.dRot3D, (std::array<float, 3>{10, 20, 0}));
        EXPECT_EQ(camera.mxy, (TPoint2F{100, 200}));
        // Each move counts from the press.
        EXPECT_TRUE(camera.Pointer(At(Kind::Move, 100 + c.dx / 3, 200, c.shift)));
        // A 90 pixel drag stops at 30 and then 90. Adding both to the angle would end at 140, not
        // 110.
        EXPECT_TRUE(camera.Pointer(At(Kind::Move, 100 + c.dx, 200 + c.dy, c.shift)));
        EXPECT_FLOAT_EQ(camera.CameraAngleX, c.angleX);
        EXPECT_FLOAT_EQ(camera.CameraAngleY, c.angleY);
        EXPECT_FLOAT_EQ(camera.CameraPosition[0], c.x);
        EXPECT_FLOAT_EQ(camera.CameraPosition[1], c.y);
        EXPECT_EQ(camera.CameraPosition[2], c.startZ);
        // Released 100 pixels left of the press: taken as another move, this would swing the first
        // case to 20 - 100 = -80.
        EXPECT_FALSE(camera.Pointer(At(Kind::Release, 0, 0)));
        EXPECT_EQ(camera.MouseDown, MouseNone);
        // After the release moves do nothing.
        EXPECT_FALSE(camera.Pointer(At(Kind::Move, 500, 500)));
        EXPECT_FLOAT_EQ(camera.CameraAngleY, c.angleY);
        EXPECT_EQ(camera.LightAngleY, 0); // Lens Light off: the light stays
    }
}

TEST(PreviewCamera, SecondPressDuringADragKeepsItsStart)
{
    TPreviewCamera camera;
    camera.Pointer(At(Kind::Press, 10, 10));
    camera.Pointer(At(Kind::Move, 40, 10));
    camera.Pointer(At(Kind::Press, 40, 10));
    camera.Pointer(At(Kind::Move, 50, 10));
    // 50 - 10 = 40, counted from the first press. If the second press replaced only the stored
    // point this would be 10, if only the stored angles, 70.
    EXPECT_FLOAT_EQ(camera.CameraAngleY, 40);
}

TEST(PreviewCamera, LensLightFollowsEveryReleaseAndLightOnce)
{
    TPreviewCamera camera;
    camera.Pointer(At(Kind::Press, 0, 0));
    camera.Pointer(At(Kind::Move, 30, -15));
    camera.Pointer(At(Kind::Release, 30, -15));
    EXPECT_EQ(camera.LightAngleX, 0);
    camera.PointLight(); // "Light"
    EXPECT_FLOAT_EQ(camera.LightAngleX, 15);
    EXPECT_FLOAT_EQ(camera.LightAngleY, 30);

    // This drag takes the camera's angle Y to 40, so a light still at 30 shows that PointLight
    // copies the angles once.
    camera.Pointer(At(Kind::Press, 0, 0));
    camera.Pointer(At(Kind::Move, 10, 0));
    camera.Pointer(At(Kind::Release, 10, 0));
    EXPECT_FLOAT_EQ(camera.LightAngleY, 30); // once only

    camera.isLensLight = true;
    for (float dx : {5.0F, -50.0F}) {
        camera.Pointer(At(Kind::Press, 0, 0));
        camera.Pointer(At(Kind::Move, dx, 0));
        EXPECT_TRUE(camera.Pointer(At(Kind::Release, dx, 0)));
        EXPECT_FLOAT_EQ(camera.LightAngleY, camera.CameraAngleY);
        EXPECT_FLOAT_EQ(camera.LightAngleX, camera.CameraAngleX);
    }
    // 40 + 5 - 50 = -5. The comparisons in the loop would also hold if the drags turned nothing.
    EXPECT_FLOAT_EQ(camera.LightAngleY, -5);
}

TEST(PreviewCamera, WheelZoomsWithinItsBounds)
{
    TPreviewCamera camera;
    camera.Wheel({0, 0, 120, {}});
    EXPECT_FLOAT_EQ(camera.CameraPosition[2], -4.25F);
    camera.Wheel({0, 0, 0, {}}); // no delta moves away
    EXPECT_FLOAT_EQ(camera.CameraPosition[2], -4.25F * 1.15F);

    TPreviewCamera closer;
    // Each step in multiplies the distance by 0.85; the eighth would reach about 1.36, so the
    // bound takes over there.
    for (int i = 0; i < 10; ++i)
        closer.Wheel({0, 0, 120, {}});
    EXPECT_EQ(closer.CameraPosition[2], -1.5F); // not closer
    TPreviewCamera away;
    for (int i = 0; i < 30; ++i)
        away.Wheel({0, 0, -120, {}});
    EXPECT_EQ(away.CameraPosition[2], -20);
    // Surplus steps at the bound are not remembered: the first step back gives 20 * 0.85 = 17.
    away.Wheel({0, 0, 120, {}});
    EXPECT_FLOAT_EQ(away.CameraPosition[2], -17);
}

TEST(SourcePlane, TurnedTowardTheSideAndPlacedByThePlacement)
{
    const std::array<std::array<float, 3>, 6> turns{{{0, 0, 0}, {0, -90, 0}, {90, 0, 0}, {0, 180, 0}, {0, 90, 0}, {-90, 0, 0}}};
    for (int side = 0; side < 6; ++side) {
        // x and y are the centre of the placement: -0.5 + 1.5 / 2 = 0.25 and -1 + 0.5 / 2 = -0.75.
        // The side changes only the rotation.
        const TSourcePlane plane = SourcePlaneOf(side, TSoRect{-0.5, -1, 1.5, 0.5});
        EXPECT_TRUE(plane.visible);
        EXPECT_EQ(plane.rotation, turns[static_cast<std::size_t>(side)]) << side;
        EXPECT_EQ(plane.x, 0.25F);
        EXPECT_EQ(plane.y, -0.75F);
        EXPECT_EQ(plane.width, 1.5F);
        EXPECT_EQ(plane.height, 0.5F);
    }
    EXPECT_EQ(SourcePlaneOf(0, TSoRect{-1, -1, 2, 2}), (TSourcePlane{true, {0, 0, 0}, 0, 0, 2, 2}));
}

} // namespace
} // namespace velura
