// Hit zones, drags, pans and key nudges of the side view's placement.
#include "app/placement_editor.h"

#include <algorithm>
#include <array>

namespace velura {

namespace {

// HitZone turns this reach into model units through the view, so it is measured on the screen and
// not in the placement's units.
constexpr float HandleReach = 3; // pixels either side of a handle's point
constexpr double OffsetLimit = 5;
constexpr double SizeLimit = 10;

// The low end is excluded and the high end included.
bool Near(double t, double low, double high) { return low < t && t <= high; }

TScreenPoint At(const TPointerEvent& event) { return {event.x, event.y}; }

// Takes the plus key itself or another key that typed the character.
bool IsPlus(const TKeyEvent& event)
{
    return event.key == TKey::Plus || (event.key == TKey::Other && event.character == U'+');
}

bool IsMinus(const TKeyEvent& event)
{
    return event.key == TKey::Minus || (event.key == TKey::Other && event.character == U'-');
}

} // namespace

// The corners are tested first, then the edge middles, then the inside, so a handle wins over the
// area it overlaps. In a placement of size 0 by 0 all handles share one point, and zone 0 is the
// one returned there.
int HitZone(const TSideViewTransform& view, const TSoRect& r, float x, float y)
{
    const TSidePoint p = view.ScreenToModel(x, y);
    const TSidePoint q = view.ScreenToModel(x - HandleReach, y - HandleReach);
    const TSidePoint s = view.ScreenToModel(x + HandleReach, y + HandleReach);
    const double left = r.XOffset, top = r.YOffset;
    const double right = left + r.XSize, bottom = top + r.YSize;
    const double midx = left + r.XSize / 2, midy = top + r.YSize / 2;
    const auto nearX = [&](double t) { return Near(t, q.u, s.u); };
    const auto nearY = [&](double t) { return Near(t, q.v, s.v); };
    if (nearX(left) && nearY(top))
        return 0;
    if (nearX(right) && nearY(top))
        return 1;
    if (nearX(left) && nearY(bottom))
        return 2;
    if (nearX(right) && nearY(bottom))
        return 3;
    if (nearX(left) && nearY(midy))
        return 4;
    if (nearX(right) && nearY(midy))
        return 5;
    if (nearX(midx) && nearY(top))
        return 6;
    if (nearX(midx) && nearY(bottom))
        return 7;
    // The border counts as inside, so a point on an edge but away from its handles grabs the whole
    // placement.
    if (left <= p.u && p.u <= right && top <= p.v && p.v <= bottom)
        return InsideZone;
    return NoZone;
}

TCursorKind CursorOfZone(int zone)
{
    switch (zone) {
    case 0:
    case 3: return TCursorKind::CrNWSE;
    case 1:
    case 2: return TCursorKind::CrNESW;
    case 4:
    case 5: return TCursorKind::CrEW;
    case 6:
    case 7: return TCursorKind::CrNS;
    case InsideZone: return TCursorKind::CrAll;
    default: return TCursorKind::ArrowW;
    }
}

// Each value is clamped by itself, so the far edge may lie as far out as 5 + 10 = 15.
void ClampPlacement(TSoRect& r)
{
    r.XOffset = std::clamp(r.XOffset, -OffsetLimit, OffsetLimit);
    r.YOffset = std::clamp(r.YOffset, -OffsetLimit, OffsetLimit);
    r.XSize = std::clamp(r.XSize, 0.0, SizeLimit);
    r.YSize = std::clamp(r.YSize, 0.0, SizeLimit);
}

// Shift is tested first and wins when both are held. Ctrl also makes Key resize instead of move,
// so Ctrl+Shift resizes by 0.01.
double ArrowStep(const TShiftState& shift)
{
    if (shift.shift)
        return 0.01;
    return shift.ctrl ? 0.0001 : 0.001;
}

TSideViewOutcome TPlacementEditor::Pointer(const TPointerEvent& event, TSoRect& placement, TSideViewTransform& view)
{
    switch (event.kind) {
    case TPointerEvent::Kind::Press: return Press(event, placement, view);
    case TPointerEvent::Kind::Move: return Move(event, placement, view);
    case TPointerEvent::Kind::Release: return Release(event, view);
    }
    return {};
}

// Only records the mode and its starting point; the placement and the view change in the moves
// that follow.
TSideViewOutcome TPlacementEditor::Press(const TPointerEvent& event, const TSoRect& placement,
                                         const TSideViewTransform& view)
{
    TSideViewOutcome out;
    // A second button while a drag or pan goes on changes nothing. The pop-up menu may have
    // swallowed its own release, so after it a press starts afresh.
    if (MouseDown != MouseNone && MouseDown != MouseMenu)
        return out;
    if (event.button == TMouseButton::Right) {
        MouseDown = MouseMenu;
        out.menuAt = At(event);
    } else if (event.button == TMouseButton::Left && event.shift.space) {
        MouseDown = MousePan;
        PanPoint = At(event);
        out.cursor = TCursorKind::HandClosed;
        out.redraw = true;
    } else if (event.button == TMouseButton::Left) {
        MouseDown = MouseDrag;
        // A press outside the placement gives NoZone yet still starts a drag. Drag then matches no
        // case, and the release reports placementDone all the same.
        GrabZone = HitZone(view, placement, event.x, event.y);
        // Drag works from this copy and not from the last result, so clamping on the way leaves no
        // trace: bringing the mouse back to the grab point restores the starting rectangle.
        GrabRect = placement;
        GrabPoint = view.ScreenToModel(event.x, event.y);
        out.cursor = CursorOfZone(GrabZone);
    } else {
        return out;
    }
    // Reached only when a mode was started; Release ends that mode for this button alone.
    pressed_ = event.button;
    return out;
}

TSideViewOutcome TPlacementEditor::Move(const TPointerEvent& event, TSoRect& placement, TSideViewTransform& view)
{
    TSideViewOutcome out;
    // The pop-up menu swallows its own release; a move with no button held shows it has
    // closed, and the hover cursor is back at once rather than at the next press.
    if (MouseDown == MouseMenu && event.button == TMouseButton::None) {
        MouseDown = MouseNone;
        pressed_ = TMouseButton::None;
    }
    // While the menu is open no case matches, so neither cursor nor placement changes.
    switch (MouseDown) {
    case MouseNone:
        out.cursor = event.shift.space ? TCursorKind::HandOpen : CursorOfZone(HitZone(view, placement, event.x, event.y));
        break;
    case MouseDrag:
        Drag(view.ScreenToModel(event.x, event.y), placement);
        // Must follow Drag, which can leave a negative size when a handle is pulled past the
        // opposite edge.
        ClampPlacement(placement);
        out.redraw = true;
        break;
    case MousePan:
        view.Pan(PanPoint, At(event));
        // Panning goes in steps, unlike dragging. Without moving the point on, each move would add
        // the earlier distance again: going from x 100 to 110 to 125 must pan by 10, then by 15.
        PanPoint = At(event);
        out.redraw = true;
        break;
    default: break;
    }
    return out;
}

TSideViewOutcome TPlacementEditor::Release(const TPointerEvent& event, TSideViewTransform& view)
{
    TSideViewOutcome out;
    // Releasing another button than the one that started the mode leaves it running.
    if (MouseDown == MouseNone || event.button != pressed_)
        return out;
    // The release position is not applied; the placement stays where the last move put it.
    if (MouseDown == MouseDrag) {
        GrabZone = NoZone;
        out.cursor = TCursorKind::ArrowW;
        out.placementDone = true;
    } else if (MouseDown == MousePan) {
        // Covers the stretch between the last move and the release, before the scroll bars are
        // synced to the final view.
        view.Pan(PanPoint, At(event));
        PanPoint = At(event);
        out.redraw = true;
        out.syncScrollBars = true;
        out.cursor = TCursorKind::ArrowW;
    }
    MouseDown = MouseNone;
    pressed_ = TMouseButton::None;
    return out;
}

// The first switch handles the horizontal part and the second the vertical, so corners act in both
// and edge middles in one. Grabbing zone 0 of -1, -1, 2, 2 and moving by 0.5, 0.25 gives -0.5,
// -0.75, 1.5, 1.75: the right and bottom edges stay at 1.
void TPlacementEditor::Drag(TSidePoint mouse, TSoRect& r) const
{
    const double du = mouse.u - GrabPoint.u, dv = mouse.v - GrabPoint.v;
    const TSoRect& g = GrabRect;
    switch (GrabZone) {
    case 0:
    case 2:
    case 4:
        r.XOffset = g.XOffset + du;
        r.XSize = g.XSize - du; // the right edge stays
        break;
    case 1:
    case 3:
    case 5: r.XSize = g.XSize + du; break;
    case InsideZone: r.XOffset = g.XOffset + du; break;
    default: break;
    }
    switch (GrabZone) {
    case 0:
    case 1:
    case 6:
        r.YOffset = g.YOffset + dv;
        r.YSize = g.YSize - dv; // the bottom edge stays
        break;
    case 2:
    case 3:
    case 7: r.YSize = g.YSize + dv; break;
    case InsideZone: r.YOffset = g.YOffset + dv; break;
    default: break;
    }
}

TSideViewOutcome TPlacementEditor::Key(const TKeyEvent& event, TSoRect& placement, TSideViewTransform& view,
                                       const Settings& settings) const
{
    TSideViewOutcome out;
    // A press changes nothing; the step is made when the key comes up.
    if (event.kind != TKeyEvent::Kind::Release)
        return out;
    // Tested before the arrows, since the switch below returns for every other key.
    if (event.shift.ctrl && (IsPlus(event) || IsMinus(event))) {
        view.ZoomStep(IsPlus(event) ? 1 : -1, 0, 0, settings);
        out.redraw = true;
        return out;
    }
    const double s = ArrowStep(event.shift);
    double du = 0, dv = 0;
    switch (event.key) {
    case TKey::Left: du = -s; break;
    case TKey::Right: du = s; break;
    case TKey::Up: dv = -s; break;
    case TKey::Down: dv = s; break;
    default: return out;
    }
    // With Ctrl the top-left corner stays and the size changes: Right widens and Up makes the
    // placement lower.
    if (event.shift.ctrl) {
        placement.XSize += du;
        placement.YSize += dv;
    } else {
        placement.XOffset += du;
        placement.YOffset += dv;
    }
    // Keeps repeated nudges within the limits: at an XOffset of 5, Right leaves it at 5.
    ClampPlacement(placement);
    out.redraw = true;
    return out;
}

} // namespace velura
