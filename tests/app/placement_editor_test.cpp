// The side view's placement editor: hit zones, handle drags with their clamp, pans, the
// right button, hover cursors and key nudges.
#include "app/placement_editor.h"

#include <gtest/gtest.h>

namespace velura {
namespace {

using Kind = TPointerEvent::Kind;

// A 500 x 500 view at 200 pixels per unit: the default placement -1..1 spans the screen
// from 50.5 to 450.5, its middle at 250.5.
TSideViewTransform View()
{
    // The scroll is left at its initial 0, which the pan test counts on when it expects -10 after
    // a move of 10 pixels.
    TSideViewTransform view;
    view.ViewZoomX = view.ViewZoomY = 200;
    view.TakeViewSize({500, 500});
    return view;
}

// For a move, the button is the one held down meanwhile. None means hovering, and the editor also
// takes it as a sign that a menu's release was lost, so a move within a drag has to name its
// button.
TPointerEvent Pointer(Kind kind, float x, float y, TMouseButton button = TMouseButton::Left, TShiftState shift = {})
{
    return TPointerEvent{kind, x, y, button, shift};
}

void ExpectRect(const TSoRect& actual, const TSoRect& expected)
{
    // Drags divide pixels by the zoom, and a result such as 20 / 200 = 0.1 has no exact binary
    // form, so the fields are compared within a tolerance.
    EXPECT_NEAR(actual.XOffset, expected.XOffset, 1e-12);
    EXPECT_NEAR(actual.YOffset, expected.YOffset, 1e-12);
    EXPECT_NEAR(actual.XSize, expected.XSize, 1e-12);
    EXPECT_NEAR(actual.YSize, expected.YSize, 1e-12);
}

TEST(PlacementEditor, HitZonesOfTheHandles)
{
    const TSideViewTransform view = View();
    const TSoRect rect{-1, -1, 2, 2};
    struct Case {
        float x, y;
        int zone;
        TCursorKind cursor;
    };
    // Zones 0 to 3 are the corners top-left, top-right, bottom-left and bottom-right, 4 and 5 the
    // left and right middles, 6 and 7 the top and bottom middles, 8 the inside and -1 the outside.
    // The boundary cases measure from 50 and 450, not from 50.5 and 450.5: 47 = 50 - 3 still hits
    // the corner, while 53 = 50 + 3 is already inside.
    const Case cases[] = {
        {50.5F, 50.5F, 0, TCursorKind::CrNWSE},   {450.5F, 50.5F, 1, TCursorKind::CrNESW},
        {50.5F, 450.5F, 2, TCursorKind::CrNESW},  {450.5F, 450.5F, 3, TCursorKind::CrNWSE},
        {50.5F, 250.5F, 4, TCursorKind::CrEW},    {450.5F, 250.5F, 5, TCursorKind::CrEW},
        {250.5F, 50.5F, 6, TCursorKind::CrNS},    {250.5F, 450.5F, 7, TCursorKind::CrNS},
        {300, 120, 8, TCursorKind::CrAll},        {20, 20, -1, TCursorKind::ArrowW},
        {480, 250, -1, TCursorKind::ArrowW},
        // A handle reaches from 3 pixels before its line (included) to 3 after (not).
        {47, 47, 0, TCursorKind::CrNWSE},         {53, 53, 8, TCursorKind::CrAll},
        {46.9F, 46.9F, -1, TCursorKind::ArrowW},  {447, 250.5F, 5, TCursorKind::CrEW},
        {453, 250.5F, -1, TCursorKind::ArrowW},
        {250.5F, 447.1F, 7, TCursorKind::CrNS},
    };
    for (const Case& c : cases) {
        const int zone = HitZone(view, rect, c.x, c.y);
        EXPECT_EQ(zone, c.zone) << c.x << ", " << c.y;
        EXPECT_EQ(CursorOfZone(zone), c.cursor) << c.x << ", " << c.y;
    }
    // Where handles coincide, the first zone wins: a placement of size 0 is its top-left.
    EXPECT_EQ(HitZone(view, TSoRect{0, 0, 0, 0}, 250.5F, 250.5F), 0);
    // A thin placement: the top-left corner wins over the bottom-left and the left middle.
    EXPECT_EQ(HitZone(view, TSoRect{-1, -1, 2, 0.02}, 50.5F, 52.5F), 0);
    // A height of 0.02 is 4 pixels, which puts the bottom edge at 54.5. At 55.5 the pointer is
    // past the reach of the top-left corner, so the bottom-left one gets its turn.
    EXPECT_EQ(HitZone(view, TSoRect{-1, -1, 2, 0.02}, 50.5F, 55.5F), 2);
}

TEST(PlacementEditor, DraggingHandlesMovesTheirEdges)
{
    struct Case {
        const char* what;
        float fromX, fromY, toX, toY;
        int zone;
        TSoRect result;
    };
    // 200 pixels make one unit. Dragging the top-left corner by 20 pixels adds 0.1 to both offsets
    // and takes 0.1 from both sizes, so the opposite corner stays put: -0.9 + 1.9 = 1. The right
    // and bottom handles change a size alone. Limits apply to each field by itself: the far
    // top-left drag asks for an offset near 13.7 and a size near -12.7, and gets 5 and 0, so there
    // the opposite corner does move.
    const Case cases[] = {
        {"top-left by +0.1, +0.1", 50.5F, 50.5F, 70.5F, 70.5F, 0, {-0.9, -0.9, 1.9, 1.9}},
        {"top-right", 450.5F, 50.5F, 470.5F, 30.5F, 1, {-1, -1.1, 2.1, 2.1}},
        {"bottom-left", 50.5F, 450.5F, 30.5F, 490.5F, 2, {-1.1, -1, 2.1, 2.2}},
        {"bottom-right", 450.5F, 450.5F, 470.5F, 490.5F, 3, {-1, -1, 2.1, 2.2}},
        {"left middle moves only x", 50.5F, 250.5F, 90.5F, 300, 4, {-0.8, -1, 1.8, 2}},
        {"right middle far left stops at size 0", 450.5F, 250.5F, -3000, 250.5F, 5, {-1, -1, 0, 2}},
        {"top middle moves only y", 250.5F, 50.5F, 300, 10.5F, 6, {-1, -1.2, 2, 2.2}},
        {"bottom middle", 250.5F, 450.5F, 200, 430.5F, 7, {-1, -1, 2, 1.9}},
        {"inside far right stops at offset 5", 300, 300, 5000, 320, 8, {5, -0.9, 2, 2}},
        {"inside far up stops at offset -5", 300, 300, 300, -5000, 8, {-1, -5, 2, 2}},
        {"top-left far down-right: sizes 0, offsets held at 5", 50.5F, 50.5F, 3000, 3000, 0, {5, 5, 0, 0}},
        {"outside changes nothing", 20, 20, 200, 200, -1, {-1, -1, 2, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TSideViewTransform view = View();
        // A new editor and placement for each case, so no grab or moved edge carries over to the
        // next one.
        TPlacementEditor editor;
        TSoRect rect{-1, -1, 2, 2};
        const TSideViewOutcome press = editor.Pointer(Pointer(Kind::Press, c.fromX, c.fromY), rect, view);
        // A press outside the placement starts a drag as well, with zone -1. It moves nothing, but
        // its moves still ask for a redraw and its release still reports the placement as done.
        EXPECT_EQ(editor.MouseDown, MouseDrag);
        EXPECT_EQ(editor.GrabZone, c.zone);
        EXPECT_EQ(press.cursor, CursorOfZone(c.zone));
        EXPECT_FALSE(press.redraw);
        // Moves are measured from the press, not from the last move.
        editor.Pointer(Pointer(Kind::Move, (c.fromX + c.toX) / 2, c.fromY, TMouseButton::Left), rect, view);
        const TSideViewOutcome move = editor.Pointer(Pointer(Kind::Move, c.toX, c.toY, TMouseButton::Left), rect, view);
        EXPECT_TRUE(move.redraw);
        ExpectRect(rect, c.result);
        const TSideViewOutcome release = editor.Pointer(Pointer(Kind::Release, c.toX, c.toY), rect, view);
        EXPECT_EQ(release.cursor, TCursorKind::ArrowW);
        EXPECT_TRUE(release.placementDone);
        EXPECT_EQ(editor.MouseDown, MouseNone);
        EXPECT_EQ(editor.GrabZone, NoZone);
        ExpectRect(rect, c.result); // the release itself does not move
    }
}

TEST(PlacementEditor, SpaceBarPansTheView)
{
    TSideViewTransform view = View();
    TPlacementEditor editor;
    TSoRect rect{-1, -1, 2, 2};
    // The flags are filled by position: shift comes first, ctrl second and the space bar last.
    const TShiftState space{false, false, false, true};
    // The point lies inside the placement, where a plain press would grab it; the space bar takes
    // precedence and pans.
    TSideViewOutcome out = editor.Pointer(Pointer(Kind::Press, 100, 100, TMouseButton::Left, space), rect, view);
    EXPECT_EQ(editor.MouseDown, MousePan);
    EXPECT_EQ(out.cursor, TCursorKind::HandClosed);
    EXPECT_TRUE(out.redraw);

    // The space bar may be let go during the pan.
    out = editor.Pointer(Pointer(Kind::Move, 110, 95, TMouseButton::Left), rect, view);
    EXPECT_TRUE(out.redraw);
    // The cursor is optional in an outcome. An empty one leaves the closed hand from the press in
    // place.
    EXPECT_FALSE(out.cursor);
    // The scroll runs against the pointer, measured from the press: 100 - 110 = -10 across and 100
    // - 95 = 5 down.
    EXPECT_EQ(view.ViewScrollX, -10);
    EXPECT_EQ(view.ViewScrollY, 5);
    out = editor.Pointer(Pointer(Kind::Release, 125, 95), rect, view);
    // The release applies its own position, 100 - 125 = -25, unlike the release of a handle drag,
    // which moves nothing.
    EXPECT_EQ(view.ViewScrollX, -25);
    EXPECT_EQ(view.ViewScrollY, 5);
    // The scroll bars are asked to follow when the pan ends.
    EXPECT_TRUE(out.redraw && out.syncScrollBars);
    EXPECT_EQ(out.cursor, TCursorKind::ArrowW);
    EXPECT_FALSE(out.placementDone);
    EXPECT_EQ(editor.MouseDown, MouseNone);
    EXPECT_EQ(rect, (TSoRect{-1, -1, 2, 2}));
}

TEST(PlacementEditor, RightButtonOpensTheMenuAndHoldsTheMouse)
{
    TSideViewTransform view = View();
    TPlacementEditor editor;
    TSoRect rect{-1, -1, 2, 2};
    TSideViewOutcome out = editor.Pointer(Pointer(Kind::Press, 300, 300, TMouseButton::Right), rect, view);
    EXPECT_EQ(editor.MouseDown, MouseMenu);
    EXPECT_EQ(out.menuAt, (TScreenPoint{300, 300}));
    // Meanwhile neither moves nor the release of another button change anything.
    out = editor.Pointer(Pointer(Kind::Move, 50.5F, 50.5F, TMouseButton::Right), rect, view);
    EXPECT_FALSE(out.cursor || out.redraw);
    // The state belongs to the button that began it, so a left release does not end the hold of
    // the right one.
    out = editor.Pointer(Pointer(Kind::Release, 300, 300, TMouseButton::Left), rect, view);
    EXPECT_EQ(editor.MouseDown, MouseMenu);
    out = editor.Pointer(Pointer(Kind::Release, 300, 300, TMouseButton::Right), rect, view);
    EXPECT_EQ(editor.MouseDown, MouseNone);
    EXPECT_FALSE(out.cursor || out.redraw || out.placementDone || out.menuAt);
    EXPECT_EQ(rect, (TSoRect{-1, -1, 2, 2}));

    // A menu that swallowed its release does not hold the mouse: the next move without a
    // button shows the hover cursor again, and the next press counts.
    editor.Pointer(Pointer(Kind::Press, 300, 300, TMouseButton::Right), rect, view);
    out = editor.Pointer(Pointer(Kind::Move, 50.5F, 50.5F, TMouseButton::None), rect, view);
    EXPECT_EQ(editor.MouseDown, MouseNone);
    EXPECT_EQ(out.cursor, TCursorKind::CrNWSE);
    editor.Pointer(Pointer(Kind::Press, 300, 300, TMouseButton::Right), rect, view);
    // No release of the right button comes in between: the left press replaces the menu state by a
    // drag, and (300, 300) lies in the inside zone.
    editor.Pointer(Pointer(Kind::Press, 300, 300, TMouseButton::Left), rect, view);
    EXPECT_EQ(editor.MouseDown, MouseDrag);
    EXPECT_EQ(editor.GrabZone, InsideZone);

    // During a drag another button changes nothing, not even its release.
    out = editor.Pointer(Pointer(Kind::Press, 10, 10, TMouseButton::Right), rect, view);
    // A second button pressed during a drag opens no menu, as that would leave the drag without
    // its release.
    EXPECT_FALSE(out.menuAt);
    editor.Pointer(Pointer(Kind::Release, 10, 10, TMouseButton::Right), rect, view);
    EXPECT_EQ(editor.MouseDown, MouseDrag);
    editor.Pointer(Pointer(Kind::Release, 300, 300, TMouseButton::Left), rect, view);
    EXPECT_EQ(editor.MouseDown, MouseNone);
}

TEST(PlacementEditor, HoverShowsTheCursorOfTheZone)
{
    TSideViewTransform view = View();
    TPlacementEditor editor;
    TSoRect rect{-1, -1, 2, 2};
    EXPECT_EQ(editor.Pointer(Pointer(Kind::Move, 450.5F, 50.5F, TMouseButton::None), rect, view).cursor,
              TCursorKind::CrNESW);
    EXPECT_EQ(editor.Pointer(Pointer(Kind::Move, 10, 10, TMouseButton::None), rect, view).cursor, TCursorKind::ArrowW);
    const TShiftState space{false, false, false, true};
    // The same point gave the corner's cursor above; with the space bar held, the open hand
    // announces a pan instead.
    EXPECT_EQ(editor.Pointer(Pointer(Kind::Move, 450.5F, 50.5F, TMouseButton::None, space), rect, view).cursor,
              TCursorKind::HandOpen);
    // Hovering changes the cursor only, so nothing has to be drawn again.
    EXPECT_FALSE(editor.Pointer(Pointer(Kind::Move, 300, 300, TMouseButton::None), rect, view).redraw);
    EXPECT_EQ(rect, (TSoRect{-1, -1, 2, 2}));
}

TEST(PlacementEditor, ArrowKeysNudgeOffsetOrSize)
{
    const Settings settings;
    const TShiftState none{}, shift{true, false, false, false}, ctrl{false, true, false, false}, both{true, true, false, false};
    struct Case {
        TKey key;
        TShiftState held;
        TSoRect result;
    };
    // With default settings an arrow moves the offset by 0.001, or by 0.01 with shift. Ctrl turns
    // the nudge to the size, by 0.0001, or by 0.01 with shift as well. Right and Down add, Left
    // and Up subtract. Keys that are not arrows leave the placement alone, with ctrl held too.
    const Case cases[] = {
        {TKey::Right, none, {-0.999, -1, 2, 2}},  {TKey::Right, shift, {-0.99, -1, 2, 2}},
        {TKey::Right, ctrl, {-1, -1, 2.0001, 2}}, {TKey::Right, both, {-1, -1, 2.01, 2}},
        {TKey::Left, none, {-1.001, -1, 2, 2}},   {TKey::Up, shift, {-1, -1.01, 2, 2}},
        {TKey::Down, none, {-1, -0.999, 2, 2}},   {TKey::Down, ctrl, {-1, -1, 2, 2.0001}},
        {TKey::Up, ctrl, {-1, -1, 2, 1.9999}},    {TKey::Other, none, {-1, -1, 2, 2}},
        {TKey::Enter, ctrl, {-1, -1, 2, 2}},
    };
    for (const Case& c : cases) {
        TSideViewTransform view = View();
        // The editor can be const because Key works on the placement and view passed in and keeps
        // no state between calls.
        const TPlacementEditor editor;
        TSoRect rect{-1, -1, 2, 2};
        const TSideViewOutcome out = editor.Key({TKeyEvent::Kind::Release, c.key, 0, c.held}, rect, view, settings);
        ExpectRect(rect, c.result);
        // A redraw is asked for only when the placement changed, so Other and Enter must not cause
        // one.
        EXPECT_EQ(out.redraw, (c.result != TSoRect{-1, -1, 2, 2})) << int(c.key);
        // Ctrl also serves the zoom keys; with an arrow it must leave the zoom alone.
        EXPECT_EQ(view.ViewZoomX, 200);
        // A key counts when released, never when pressed.
        TSoRect pressed{-1, -1, 2, 2};
        EXPECT_FALSE(editor.Key({TKeyEvent::Kind::Press, c.key, 0, c.held}, pressed, view, settings).redraw);
        EXPECT_EQ(pressed, (TSoRect{-1, -1, 2, 2}));
    }

    // Nudges are clamped too.
    TSideViewTransform view = View();
    const TPlacementEditor editor;
    // Each field sits on one of its limits, and each key below pushes one of them outwards: x
    // offset to 5.01, y offset to -5.01, width to -0.01 and height to 10.01. All four have to be
    // held.
    TSoRect edge{5, -5, 0, 10};
    editor.Key({TKeyEvent::Kind::Release, TKey::Right, 0, shift}, edge, view, settings);
    editor.Key({TKeyEvent::Kind::Release, TKey::Up, 0, shift}, edge, view, settings);
    editor.Key({TKeyEvent::Kind::Release, TKey::Left, 0, both}, edge, view, settings);
    editor.Key({TKeyEvent::Kind::Release, TKey::Down, 0, both}, edge, view, settings);
    EXPECT_EQ(edge, (TSoRect{5, -5, 0, 10}));
}

TEST(PlacementEditor, CtrlPlusAndMinusZoomAboutTheCentre)
{
    const Settings settings;
    const TShiftState ctrl{false, true, false, false};
    struct Case {
        TKey key;
        char32_t character;
        TShiftState held;
        double zoom;
    };
    // One step is a factor of 1.15: 200 * 1.15 = 230 in, 200 / 1.15, about 173.9, out. A plus or
    // minus that arrives only as a character, with the key given as Other, counts the same.
    // Without ctrl, or with another character, the zoom stays at 200.
    const Case cases[] = {
        {TKey::Plus, 0, ctrl, 230},        {TKey::Minus, 0, ctrl, 200 / 1.15},
        {TKey::Other, U'+', ctrl, 230},    {TKey::Other, U'-', ctrl, 200 / 1.15},
        {TKey::Plus, 0, {}, 200},          {TKey::Other, U'x', ctrl, 200},
    };
    for (const Case& c : cases) {
        TSideViewTransform view = View();
        // A scroll of 0 would stay 0 at any zoom and prove nothing. From 40, zooming in gives 40 *
        // 230 / 200 = 46, and zooming out gives about 34.8, rounded to 35.
        view.ViewScrollX = 40;
        const TPlacementEditor editor;
        TSoRect rect{-1, -1, 2, 2};
        const TSideViewOutcome out = editor.Key({TKeyEvent::Kind::Release, c.key, c.character, c.held}, rect, view, settings);
        EXPECT_DOUBLE_EQ(view.ViewZoomX, c.zoom) << int(c.key) << " " << int(c.character);
        EXPECT_EQ(out.redraw, c.zoom != 200);
        // About the centre: the scroll scales with the zoom.
        EXPECT_EQ(view.ViewScrollX, static_cast<float>(RoundHalfEven(40 * c.zoom / 200)));
        EXPECT_EQ(rect, (TSoRect{-1, -1, 2, 2}));
    }
}

TEST(ClampPlacement, HoldsOffsetsAndSizes)
{
    struct Case {
        TSoRect in, out;
    };
    // Offsets are held within -5 to 5 and sizes within 0 to 10, both ends included and each field
    // by itself. The first case breaks all four limits, the second sits exactly on them, and the
    // third shows that values within the limits are not rounded.
    const Case cases[] = {
        {{-6, 7, -1, 11}, {-5, 5, 0, 10}},
        {{5, -5, 0, 10}, {5, -5, 0, 10}},
        {{0.25, -0.5, 3, 0.001}, {0.25, -0.5, 3, 0.001}},
    };
    for (const Case& c : cases) {
        TSoRect r = c.in;
        ClampPlacement(r);
        // Exact comparison fits here: a clamped field is either the limit itself or the value that
        // came in.
        EXPECT_EQ(r, c.out);
    }
}

} // namespace
} // namespace velura
