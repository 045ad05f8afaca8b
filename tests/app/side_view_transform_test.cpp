// The side view's transform: pixels <-> side units, zoom steps, the scroll clamp, scroll-bar
// positions and wheel counting.
#include "app/side_view_transform.h"

#include <gtest/gtest.h>

#include <cmath>

namespace velura {
namespace {

// Gives a view at the starting zoom of 255 pixels per unit, unscrolled, with its centre at 250.
// Tests that compare screen positions or pass a pivot taken from 250 depend on that centre.
TSideViewTransform View500()
{
    TSideViewTransform view;
    view.TakeViewSize({500, 500});
    return view;
}

TEST(SideViewTransform, DefaultViewShowsTheUnitSquareCentred)
{
    const TSideViewTransform view = View500();
    EXPECT_EQ(view.ViewCentreX, 250);
    // ModelToScreen adds half a pixel after scaling: 250 - 255 + 0.5 = -4.5. ScreenToModel does
    // not take it off again, so pixel 250 itself maps to 0.
    EXPECT_EQ(view.ModelToScreen(-1, -1), (TScreenPoint{-4.5F, -4.5F}));
    EXPECT_EQ(view.ModelToScreen(1, 1), (TScreenPoint{505.5F, 505.5F})); // 510 pixels
    EXPECT_EQ(view.ScreenToModel(250, 250), (TSidePoint{0, 0}));
    EXPECT_EQ(view.ScreenToModel(505, -5), (TSidePoint{1, -1}));

    // An odd width keeps its half: 301 / 2 is 150.5, not cut to a whole pixel.
    TSideViewTransform odd;
    odd.TakeViewSize({301, 200});
    EXPECT_EQ(odd.ViewCentreX, 150.5);
    EXPECT_EQ(odd.ViewCentreY, 100);
}

TEST(SideViewTransform, ScreenAndModelAreInverseUpToTheHalfPixel)
{
    TSideViewTransform view = View500();
    view.ViewZoomX = view.ViewZoomY = 333.3;
    view.ViewScrollX = -41;
    view.ViewScrollY = 17;
    for (const TSidePoint p : {TSidePoint{0.25, -0.75}, TSidePoint{-3, 2.5}, TSidePoint{0, 0}}) {
        const TScreenPoint s = view.ModelToScreen(p.u, p.v);
        // The half pixel from ModelToScreen comes off by hand here. Left in, it would shift the
        // result by 0.5 / 333.3, about 0.0015 units, far beyond the tolerance.
        const TSidePoint back = view.ScreenToModel(s.x - 0.5, s.y - 0.5);
        EXPECT_NEAR(back.u, p.u, 1e-5);
        EXPECT_NEAR(back.v, p.v, 1e-5);
    }
}

TEST(SideViewTransform, RedrawHoldsTheScrollWithinTwoZoomWidths)
{
    struct Case {
        double zoom;
        float scroll, held;
    };
    const Case cases[] = {
        {255, 600, 510},   {255, -600, -510}, {255, 300, 300}, {255, 510, 510},
        {127.75, 300, 256}, // the bound 255.5 rounds to the even 256
        {127.25, 300, 254}, // and 254.5 to 254
        {127.25, -300, -254},
    };
    for (const Case& c : cases) {
        TSideViewTransform view;
        view.ViewZoomX = view.ViewZoomY = c.zoom;
        view.ViewScrollX = view.ViewScrollY = c.scroll;
        // TakeViewSize applies the clamp, so zoom and scroll must be set before it. The bound is
        // twice the zoom, rounded: at 255 it is 510, which cuts 600 to 510 and leaves 300 alone.
        view.TakeViewSize({500, 400});
        EXPECT_EQ(view.ViewScrollX, c.held) << c.zoom << " " << c.scroll;
        EXPECT_EQ(view.ViewScrollY, c.held) << c.zoom << " " << c.scroll;
    }
}

TEST(SideViewTransform, ZoomStepsStayWithinTheSettings)
{
    const Settings settings; // factor 1.15, 127.5 .. 2040
    struct Case {
        double zoom;
        int direction;
        double zoomed;
    };
    // A direction above 0 multiplies by the factor, the others divide, and the result is then held
    // in range: 130 / 1.15 is about 113 and becomes 127.5, 2000 * 1.15 = 2300 becomes 2040.
    const Case cases[] = {
        {255, 1, 255 * 1.15}, {255, -1, 255 / 1.15}, {255, 0, 255 / 1.15}, // 0 zooms out
        {130, -1, 127.5},     {127.5, -1, 127.5},    {2000, 1, 2040},        {2040, 120, 2040},
    };
    for (const Case& c : cases) {
        TSideViewTransform view;
        view.ViewZoomX = view.ViewZoomY = c.zoom;
        view.WheelCount = 2;
        view.ZoomStep(c.direction, 0, 0, settings);
        EXPECT_EQ(view.ViewZoomX, c.zoomed) << c.zoom << " " << c.direction;
        EXPECT_EQ(view.ViewZoomY, c.zoomed);
        // The count restarts even when the zoom was already at its bound and did not move.
        EXPECT_EQ(view.WheelCount, 0);
    }
}

TEST(SideViewTransform, ZoomKeepsThePointUnderTheMouse)
{
    const Settings settings;
    struct Case {
        float mouseX, mouseY, scrollX;
        int direction;
    };
    const Case cases[] = {{100, 400, 0, 1}, {100, 400, 0, -1}, {480, 20, -130, 1}, {250, 250, 77, -1}, {3, 497, 510, 1}};
    for (const Case& c : cases) {
        TSideViewTransform view = View500();
        view.ViewScrollX = c.scrollX;
        // Must be read before ZoomStep, which changes both the zoom and the scroll this depends
        // on.
        const TSidePoint under = view.ScreenToModel(c.mouseX, c.mouseY);
        // The pivot is the view's centre less the mouse. With factor f the new scroll is scroll *
        // f + pivot - pivot * f; for the mouse at 250 and scroll 77, zooming out gives 77 / 1.15 =
        // 66.96, rounded to 67.
        view.ZoomStep(c.direction, 250 - c.mouseX, 250 - c.mouseY, settings);
        const TSidePoint after = view.ScreenToModel(c.mouseX, c.mouseY);
        // The scroll is rounded to a whole pixel.
        EXPECT_NEAR(after.u, under.u, 0.5 / view.ViewZoomX + 1e-12) << c.mouseX;
        EXPECT_NEAR(after.v, under.v, 0.5 / view.ViewZoomY + 1e-12) << c.mouseY;
        EXPECT_EQ(view.ViewScrollX, std::round(view.ViewScrollX));
    }
}

TEST(SideViewTransform, ZoomRoundsTheScrollHalfToEven)
{
    Settings doubling;
    // A factor of 2 is exact in binary, so the pivots below land on true halves. The zoom goes
    // from 255 to 510, inside the limits, so the full factor applies.
    doubling.EditScaleFactor = 2;
    struct Case {
        double pivot;
        float scroll;
    };
    // scroll = 0 * 2 + b - 2b = -b
    const Case cases[] = {{0.5, 0}, {1.5, -2}, {2.5, -2}, {-2.5, 2}, {3.5, -4}};
    // Rounding halves away from zero would fail here: pivot 2.5 gives -2.5, which must become -2,
    // while 1.5 gives -1.5 and also becomes -2.
    for (const Case& c : cases) {
        TSideViewTransform view;
        view.ZoomStep(1, c.pivot, c.pivot, doubling);
        EXPECT_EQ(view.ViewScrollX, c.scroll) << c.pivot;
        EXPECT_EQ(view.ViewScrollY, c.scroll) << c.pivot;
    }
}

TEST(SideViewTransform, EveryThirdWheelEventZooms)
{
    const Settings settings;
    TSideViewTransform view = View500();
    const TWheelEvent toward{110, 250, 120, {}};
    const bool zoomed[] = {false, false, true, false, false, true, false};
    // Multiplied step by step like the view's own zoom, so both round alike and can be compared
    // exactly.
    double zoom = view.ViewZoomX;
    for (std::size_t i = 0; i < std::size(zoomed); ++i) {
        EXPECT_EQ(view.Wheel(toward, {500, 500}, settings), zoomed[i]) << i;
        if (zoomed[i])
            zoom *= 1.15;
        EXPECT_EQ(view.ViewZoomX, zoom) << i;
        EXPECT_EQ(view.WheelCount, zoomed[i] ? 0 : (i % 3) + 1) << i;
    }
    // The pivot is the centre less the mouse, 140 pixels: the scroll follows the mouse,
    // 140 - 140 * 1.15 = -21, then -21 * 1.15 - 21 = -45.15.
    EXPECT_EQ(view.ViewScrollX, -45);
    EXPECT_EQ(view.ViewScrollY, 0);

    // Away from the user zooms out.
    view.WheelCount = 2;
    // With the count set to 2, this event is the third and zooms at once.
    EXPECT_TRUE(view.Wheel({100, 250, -120, {}}, {500, 500}, settings));
    EXPECT_DOUBLE_EQ(view.ViewZoomX, zoom / 1.15);
}

TEST(SideViewTransform, ResetZoomAndScroll)
{
    Settings settings;
    settings.EditScaleMin = 100;
    TSideViewTransform view;
    view.ViewZoomX = view.ViewZoomY = 999;
    view.WheelCount = 2;
    view.ViewScrollX = 12;
    view.ViewScrollY = -3;
    view.ResetZoom(settings);
    // The reset zoom is twice EditScaleMin, here 2 * 100; the default minimum of 127.5 gives the
    // usual 255.
    EXPECT_EQ(view.ViewZoomX, 200);
    EXPECT_EQ(view.ViewZoomY, 200);
    EXPECT_EQ(view.WheelCount, 0);
    EXPECT_EQ(view.ViewScrollX, 12); // zoom and scroll reset apart
    view.ResetScroll();
    EXPECT_EQ(view.ViewScrollX, 0);
    EXPECT_EQ(view.ViewScrollY, 0);
}

TEST(SideViewTransform, ScrollBarsSpanTwoZoomWidthsEitherWay)
{
    struct Case {
        float scroll;
        int position;
    };
    // The position is 50 + 50 * scroll / (2 * zoom), rounded to the nearest: -122 gives 50 - 11.96
    // = 38.04, so 38, and the opposite scroll on the other axis gives 61.96, so 62.
    const Case cases[] = {{510, 100}, {0, 50}, {-510, 0}, {255, 75}, {-122, 38}};
    for (const Case& c : cases) {
        TSideViewTransform view;
        view.ViewScrollX = c.scroll;
        view.ViewScrollY = -c.scroll;
        EXPECT_EQ(view.ScrollBarPositions(), (TScrollBarPositions{c.position, 100 - c.position})) << c.scroll;
    }
    // Every position gives a scroll that shows at that position again.
    for (int position = 0; position <= 100; ++position) {
        TSideViewTransform view;
        // Different zooms show that each bar scales by its own axis: one position is 12 pixels of
        // scroll across and 5.2 down.
        view.ViewZoomX = 300;
        view.ViewZoomY = 130;
        view.SetScrollFromBarX(position);
        view.SetScrollFromBarY(100 - position);
        EXPECT_EQ(view.ScrollBarPositions(), (TScrollBarPositions{position, 100 - position}));
    }
    TSideViewTransform view;
    view.SetScrollFromBarX(100);
    view.SetScrollFromBarY(0);
    // The ends of the bar match the bounds to which TakeViewSize holds the scroll at this zoom.
    EXPECT_EQ(view.ViewScrollX, 510);
    EXPECT_EQ(view.ViewScrollY, -510);
}

TEST(SideViewTransform, PanMovesTheContentWithTheMouse)
{
    TSideViewTransform view;
    view.Pan({10, 10}, {15, 7});
    // The scroll is subtracted when drawing, so it moves against the mouse: 10 - 15 = -5 and 10 -
    // 7 = 3.
    EXPECT_EQ(view.ViewScrollX, -5);
    EXPECT_EQ(view.ViewScrollY, 3);
    // Content under (15, 7) now was under (10, 10) before.
    const TSidePoint p = view.ScreenToModel(15, 7);
    // Brings back the scroll from before the pan, so the next line looks up the old position.
    view.ResetScroll();
    EXPECT_EQ(p, view.ScreenToModel(10, 10));
}

} // namespace
} // namespace velura
