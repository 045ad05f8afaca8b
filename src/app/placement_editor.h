// The placement editor of the side view: which handle of the current placement lies under
// the mouse, dragging a handle or the whole placement, panning with the space bar held, the
// arrow-key nudges and Ctrl +/- zoom, and the cursor each situation shows. It changes the
// placement and the transform it is handed and says what the view must do next.
#pragma once

#include "app/input.h"
#include "app/mouse_mode.h"
#include "app/settings.h"
#include "app/side_view_transform.h"
#include "geometry/side_axes.h"

#include <cstdint>
#include <optional>

namespace velura {

// Handles of a placement, as HitZone gives them: corners 0 top-left, 1 top-right,
// 2 bottom-left, 3 bottom-right; edge middles 4 left, 5 right, 6 top, 7 bottom; 8 inside.
inline constexpr int NoZone = -1;
inline constexpr int InsideZone = 8;

// What the side view must do after an event, in this order: show the cursor, redraw, sync
// the scroll bars, open its pop-up menu at menuAt; placementDone: a drag has ended.
struct TSideViewOutcome {
    std::optional<TCursorKind> cursor;
    bool redraw = false;
    bool syncScrollBars = false;
    std::optional<TScreenPoint> menuAt;
    bool placementDone = false;
};

// The handle of the placement under the screen point, or NoZone.
int HitZone(const TSideViewTransform& view, const TSoRect& placement, float x, float y);
TCursorKind CursorOfZone(int zone);
// Offsets within -5..5 and sizes within 0..10 side-view units.
void ClampPlacement(TSoRect& placement);
// The step of an arrow key: 0.01 with Shift, else 0.0001 with Ctrl, else 0.001.
double ArrowStep(const TShiftState& shift);

class TPlacementEditor {
public:
    // A press, move or release over the side view, on the current side's placement.
    TSideViewOutcome Pointer(const TPointerEvent& event, TSoRect& placement, TSideViewTransform& view);
    // A key released while the side view has the focus.
    TSideViewOutcome Key(const TKeyEvent& event, TSoRect& placement, TSideViewTransform& view,
                         const Settings& settings) const;

    std::int32_t MouseDown = MouseNone;
    std::int32_t GrabZone = NoZone;
    TSoRect GrabRect{};
    TSidePoint GrabPoint;
    TScreenPoint PanPoint;
    // A press or move is being handled; moves that arrive meanwhile are dropped.
    bool isDrawing = false;

private:
    TSideViewOutcome Press(const TPointerEvent& event, const TSoRect& placement, const TSideViewTransform& view);
    TSideViewOutcome Move(const TPointerEvent& event, TSoRect& placement, TSideViewTransform& view);
    TSideViewOutcome Release(const TPointerEvent& event, TSideViewTransform& view);
    void Drag(TSidePoint mouse, TSoRect& placement) const;

    TMouseButton pressed_ = TMouseButton::None;
};

} // namespace velura
