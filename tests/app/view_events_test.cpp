// The Workspace driven by the side view's and the preview's events, as the widgets will send
// them: what it changes and what it tells the views.
#include "app/support/fake_views.h"
#include "app/workspace.h"
#include "bake/silhouette.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace velura {
namespace {

using testing::CallLog;
using testing::FakeMainView;
using testing::FakePreview;
using testing::FakeSideView;
using testing::TempDir;
using Kind = TPointerEvent::Kind;
using Calls = std::vector<std::string>;

constexpr TShiftState Space{false, false, false, true};

class ViewEventsTest : public ::testing::Test {
protected:
    ViewEventsTest()
    {
        ws.AttachMainView(&view);
        ws.AttachSideView(&side);
        ws.AttachPreview(&preview);
        ws.FormCreate(); // 500 x 500 view at 255 pixels per unit: -1..1 spans -4.5 .. 505.5
        ws.IdleUpdate();
        log.calls.clear();
    }
    void Pointer(Kind kind, float x, float y, TMouseButton button = TMouseButton::Left, TShiftState shift = {})
    {
        ws.SideViewPointer({kind, x, y, button, shift});
    }

    TempDir settings;
    CallLog log;
    FakeMainView view{log};
    FakeSideView side{log};
    FakePreview preview{log};
    Workspace ws{settings.path()};
};

TEST_F(ViewEventsTest, DraggingThePlacementRedrawsAndThePlaneFollowsTheRelease)
{
    Pointer(Kind::Press, 250, 250);
    EXPECT_EQ(ws.MouseDown(), MouseDrag);
    EXPECT_EQ(side.cursor, TCursorKind::CrAll);
    EXPECT_TRUE(log.calls.empty());

    Pointer(Kind::Move, 275.5F, 199);
    EXPECT_EQ(log.calls, (Calls{"side view", "boxes"}));
    const TSoRect moved{-0.9, -1.2, 2, 2};
    EXPECT_NEAR(ws.SoRect[0].XOffset, moved.XOffset, 1e-12);
    EXPECT_NEAR(ws.SoRect[0].YOffset, moved.YOffset, 1e-12);
    EXPECT_EQ(view.boxes, ws.SoRect[0]);
    EXPECT_EQ(ws.SoRect[1], (TSoRect{-1, -1, 2, 2})); // only the current side's placement

    // The plane is not moved during the drag, only after it.
    ws.isModPlane = false;
    log.calls.clear();
    ws.IdleUpdate();
    EXPECT_TRUE(log.calls.empty());
    Pointer(Kind::Release, 275.5F, 199);
    EXPECT_EQ(ws.MouseDown(), MouseNone);
    EXPECT_EQ(side.cursor, TCursorKind::ArrowW);
    EXPECT_TRUE(ws.isModPlane);
    ws.IdleUpdate();
    EXPECT_EQ(log.calls, (Calls{"plane"}));
    EXPECT_EQ(preview.plane, SourcePlaneOf(0, ws.SoRect[0]));
}

TEST_F(ViewEventsTest, MovesArrivingDuringARedrawAreDropped)
{
    Pointer(Kind::Press, 250, 250);
    int nested = 0;
    side.onDraw = [&] {
        ++nested;
        Pointer(Kind::Move, 400, 400); // the view handling events while it paints
    };
    Pointer(Kind::Move, 275.5F, 250);
    side.onDraw = nullptr;
    EXPECT_EQ(nested, 1);
    EXPECT_NEAR(ws.SoRect[0].XOffset, -0.9, 1e-12);
    EXPECT_NEAR(ws.SoRect[0].YOffset, -1, 1e-12);
    EXPECT_FALSE(ws.PlacementEditor.isDrawing);
    // The next move after the redraw counts again.
    Pointer(Kind::Move, 301, 250);
    EXPECT_NEAR(ws.SoRect[0].XOffset, -0.8, 1e-12);
}

TEST_F(ViewEventsTest, DragStepsDrawTheSilhouetteTheyHaveUntilTheModelOrSideChanges)
{
    const Bitmap front = ws.SilhouetteBmp;
    ASSERT_EQ(front, DrawSilhouette(ws.CS, 0, 128));
    // A drag step only draws: faces taken away behind the Workspace's back are not looked at.
    const TOBJStates model = ws.CS;
    for (TOBJState& object : ws.CS.CS)
        object.f.clear();
    Pointer(Kind::Press, 250, 250);
    Pointer(Kind::Move, 260, 250);
    EXPECT_EQ(ws.SilhouetteBmp, front);
    Pointer(Kind::Release, 260, 250);
    ws.CS = model;

    // A turn of the model raises the redraw for the idle pass; a drag step before it draws the
    // turned model already, and so do the wheel and the keys after it. Half a sphere, so
    // that the turn shows.
    TOBJState& half = ws.CSOrg.CS[0];
    half.f.resize(half.f.size() / 2);
    half.c = static_cast<std::int32_t>(half.f.size());
    ws.Settings.RotateX = 90;
    ws.ApplyRotation();
    Pointer(Kind::Press, 250, 250);
    Pointer(Kind::Move, 240, 250);
    Pointer(Kind::Release, 240, 250);
    const Bitmap turned = DrawSilhouette(ws.CS, 0, 128);
    EXPECT_EQ(ws.SilhouetteBmp, turned);
    EXPECT_NE(turned, front);
    ws.IdleUpdate();
    ws.SideViewWheel({100, 100, 120, {}});
    EXPECT_EQ(ws.SilhouetteBmp, turned);

    // Another side shows its own silhouette from the first redraw on.
    ws.FormShow();
    ws.SelectSide(2);
    ws.SideViewKey({TKeyEvent::Kind::Release, TKey::Left, 0, {}});
    EXPECT_EQ(ws.SilhouetteBmp, DrawSilhouette(ws.CS, 2, 128));
    // And the side's drawing is the one a full redraw makes.
    const Bitmap drawn = side.drawing;
    ws.RefreshSideView();
    EXPECT_EQ(side.drawing, drawn);
}

TEST_F(ViewEventsTest, PanScrollsAndSyncsTheBarsOnRelease)
{
    Pointer(Kind::Press, 100, 100, TMouseButton::Left, Space);
    EXPECT_EQ(ws.MouseDown(), MousePan);
    EXPECT_EQ(side.cursor, TCursorKind::HandClosed);
    Pointer(Kind::Move, 50, 100, TMouseButton::Left);
    EXPECT_EQ(ws.ViewTransform.ViewScrollX, 50);
    EXPECT_EQ(log.calls, (Calls{"side view", "boxes", "side view", "boxes"}));
    log.calls.clear();
    Pointer(Kind::Release, -155, 100);
    EXPECT_EQ(ws.ViewTransform.ViewScrollX, 255);
    EXPECT_EQ(log.calls, (Calls{"side view", "boxes", "scroll bars"}));
    EXPECT_EQ(side.scrollBars, (TScrollBarPositions{75, 50}));
    EXPECT_EQ(side.cursor, TCursorKind::ArrowW);
    EXPECT_EQ(ws.SoRect[0], (TSoRect{-1, -1, 2, 2}));

    // Panning far away is held at two zoom widths by the next redraw.
    Pointer(Kind::Press, 0, 0, TMouseButton::Left, Space);
    Pointer(Kind::Release, -5000, 0);
    EXPECT_EQ(ws.ViewTransform.ViewScrollX, 510);
    EXPECT_EQ(side.scrollBars.horizontal, 100);
}

TEST_F(ViewEventsTest, RightButtonOpensTheMenu)
{
    Pointer(Kind::Press, 123, 45, TMouseButton::Right);
    EXPECT_EQ(ws.MouseDown(), MouseMenu);
    EXPECT_EQ(log.calls, (Calls{"menu"}));
    EXPECT_EQ(side.menuAt, (TScreenPoint{123, 45}));
    Pointer(Kind::Move, 200, 200, TMouseButton::Right);
    Pointer(Kind::Release, 200, 200, TMouseButton::Right);
    EXPECT_EQ(ws.MouseDown(), MouseNone);
    EXPECT_EQ(log.calls, (Calls{"menu"}));
}

TEST_F(ViewEventsTest, EveryThirdWheelEventZoomsAndEachRedraws)
{
    const TSidePoint under = ws.ViewTransform.ScreenToModel(400, 100);
    for (int i = 1; i <= 3; ++i) {
        log.calls.clear();
        ws.SideViewWheel({400, 100, 120, {}});
        EXPECT_EQ(log.calls, (Calls{"side view", "boxes", "scroll bars"})) << i;
        EXPECT_EQ(ws.ViewTransform.ViewZoomX, i < 3 ? 255 : 255 * 1.15) << i;
    }
    EXPECT_EQ(ws.ViewTransform.WheelCount, 0);
    const TSidePoint after = ws.ViewTransform.ScreenToModel(400, 100);
    // Up to the scroll's rounding to a whole pixel.
    EXPECT_NEAR(after.u, under.u, 0.5 / ws.ViewTransform.ViewZoomX + 1e-12);
    EXPECT_NEAR(after.v, under.v, 0.5 / ws.ViewTransform.ViewZoomY + 1e-12);
    EXPECT_EQ(side.scrollBars, ws.ViewTransform.ScrollBarPositions());
}

TEST_F(ViewEventsTest, ScrollBarsScrollButNotWhenTheProgramMovesThem)
{
    ws.SideViewScrollBarX(100);
    EXPECT_EQ(ws.ViewTransform.ViewScrollX, 510);
    ws.SideViewScrollBarY(25);
    EXPECT_EQ(ws.ViewTransform.ViewScrollY, -255);
    EXPECT_EQ(log.calls, (Calls{"side view", "boxes", "side view", "boxes"}));

    // A real scroll bar reports the position the program gives it; that must not scroll.
    side.onScrollBars = [&](TScrollBarPositions p) {
        ws.SideViewScrollBarX(p.horizontal + 7);
        ws.SideViewScrollBarY(p.vertical + 7);
    };
    log.calls.clear();
    ws.SideViewResized();
    EXPECT_EQ(log.calls, (Calls{"side view", "boxes", "scroll bars"}));
    EXPECT_EQ(side.scrollBars, (TScrollBarPositions{100, 25}));
    EXPECT_EQ(ws.ViewTransform.ViewScrollX, 510);
    EXPECT_TRUE(ws.ViewTransform.isScrollBarChange);

    // A smaller view has a new centre.
    side.size = {300, 200};
    ws.SideViewResized();
    EXPECT_EQ(ws.ViewTransform.ViewCentreX, 150);
    EXPECT_EQ(ws.ViewTransform.ViewCentreY, 100);
}

TEST_F(ViewEventsTest, KeysCountAfterTheFirstShowOnly)
{
    const TKeyEvent right{TKeyEvent::Kind::Release, TKey::Right, 0, {true, false, false, false}};
    ws.SideViewKey(right);
    EXPECT_EQ(ws.SoRect[0], (TSoRect{-1, -1, 2, 2}));
    EXPECT_TRUE(log.calls.empty());

    ws.FormShow();
    ws.SelectSide(2);
    log.calls.clear();
    ws.SideViewKey(right);
    EXPECT_NEAR(ws.SoRect[2].XOffset, -0.99, 1e-12);
    EXPECT_EQ(log.calls, (Calls{"side view", "boxes"}));
    ws.SideViewKey({TKeyEvent::Kind::Release, TKey::Plus, 0, {false, true, false, false}});
    EXPECT_DOUBLE_EQ(ws.ViewTransform.ViewZoomX, 255 * 1.15);
}

TEST_F(ViewEventsTest, HoverCursorsFollowTheZones)
{
    const struct {
        float x, y;
        TShiftState shift;
        TCursorKind cursor;
    } cases[] = {
        {-4.5F, -4.5F, {}, TCursorKind::CrNWSE},
        {505.5F, 250.5F, {}, TCursorKind::CrEW},
        {250, 250, {}, TCursorKind::CrAll},
        {250, 250, Space, TCursorKind::HandOpen},
        {600, 600, {}, TCursorKind::ArrowW},
    };
    for (const auto& c : cases) {
        ws.SideViewPointer({Kind::Move, c.x, c.y, TMouseButton::None, c.shift});
        EXPECT_EQ(side.cursor, c.cursor) << c.x << ", " << c.y;
    }
    EXPECT_TRUE(log.calls.empty()); // hovering never redraws
}

TEST_F(ViewEventsTest, PreviewDragsAndWheelMoveTheCamera)
{
    ws.PreviewPointer({Kind::Press, 10, 10, TMouseButton::Right, {}});
    EXPECT_EQ(ws.MouseDown(), MousePreview);
    EXPECT_TRUE(log.calls.empty());
    ws.PreviewPointer({Kind::Move, 100, 10, TMouseButton::Right, {}});
    EXPECT_EQ(log.calls, (Calls{"camera"}));
    EXPECT_FLOAT_EQ(preview.camera.CameraAngleY, 90);
    ws.PreviewPointer({Kind::Release, 100, 10, TMouseButton::Right, {}});
    EXPECT_EQ(ws.MouseDown(), MouseNone);
    EXPECT_EQ(log.calls, (Calls{"camera"})); // Lens Light is off
    EXPECT_EQ(preview.camera.LightAngleY, 0);

    ws.PreviewWheel({0, 0, 120, {}});
    EXPECT_FLOAT_EQ(preview.camera.CameraPosition[2], -4.25F);

    // Ticking Lens Light points the light at once, and after every drag.
    ws.LensLightChanged(true);
    EXPECT_FLOAT_EQ(preview.camera.LightAngleY, 90);
    ws.PreviewPointer({Kind::Press, 0, 0, TMouseButton::Left, {}});
    ws.PreviewPointer({Kind::Move, 0, 20, TMouseButton::Left, {}});
    log.calls.clear();
    ws.PreviewPointer({Kind::Release, 0, 20, TMouseButton::Left, {}});
    EXPECT_EQ(log.calls, (Calls{"camera"}));
    EXPECT_FLOAT_EQ(preview.camera.LightAngleX, -20);
    ws.LensLightChanged(false);
    ws.PreviewLight();
    EXPECT_FLOAT_EQ(preview.camera.LightAngleX, -20);
}

TEST_F(ViewEventsTest, ThePreviewNeedNotBeThere)
{
    // Every event works with the null parts alone.
    Workspace bare{settings.path()};
    bare.FormCreate();
    bare.IdleUpdate();
    bare.FormShow();
    bare.SideViewPointer({Kind::Press, 0, 0, TMouseButton::Left, {}});
    bare.SideViewPointer({Kind::Move, 10, 10, TMouseButton::Left, {}});
    bare.SideViewPointer({Kind::Release, 10, 10, TMouseButton::Left, {}});
    bare.SideViewWheel({0, 0, 120, {}});
    bare.SideViewKey({TKeyEvent::Kind::Release, TKey::Left, 0, {}});
    bare.PreviewPointer({Kind::Press, 0, 0, TMouseButton::Left, {}});
    bare.PreviewWheel({0, 0, -120, {}});
    bare.IdleUpdate();
    EXPECT_EQ(bare.MouseDown(), MousePreview);
    // A view of no size has its centre at 0, 0: the press was inside the placement.
    EXPECT_NEAR(bare.SoRect[0].XOffset, -1 + 10 / 255.0 - 0.001, 1e-12);
    EXPECT_EQ(bare.StatusText[0], "Model: "); // texts kept whole without a status bar
}

} // namespace
} // namespace velura
