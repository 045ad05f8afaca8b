// The side view's transform: zoom, scroll and centre, the mapping between the view's pixels
// and side-view units, the zoom step about a pivot, the scroll bars' positions and the wheel
// counter. Pure state and arithmetic; the Workspace decides when to redraw.
#pragma once

#include "app/input.h"
#include "app/settings.h"

#include <cstdint>

namespace velura {

// A point in the view's pixels, from its top-left corner.
struct TScreenPoint {
    float x = 0, y = 0;
    friend bool operator==(const TScreenPoint&, const TScreenPoint&) = default;
};

// A point in side-view units: u to the right, v downward; the model fills -1..1 in both.
struct TSidePoint {
    double u = 0, v = 0;
    friend bool operator==(const TSidePoint&, const TSidePoint&) = default;
};

// Positions of the two scroll bars, 0..100, 50 when the view is not scrolled.
struct TScrollBarPositions {
    int horizontal = 50;
    int vertical = 50;
    friend bool operator==(const TScrollBarPositions&, const TScrollBarPositions&) = default;
};

// Rounds to the nearest integer, halves to the even neighbour, whatever the rounding mode.
double RoundHalfEven(double value);

class TSideViewTransform {
public:
    TScreenPoint ModelToScreen(double u, double v) const;
    TSidePoint ScreenToModel(double x, double y) const;

    // One zoom step about a pivot given as the view centre minus the mouse position, in
    // pixels: direction <= 0 zooms out by EditScaleFactor (not below EditScaleMin), > 0 in
    // (not above EditScaleMax); the scroll moves so the point under the mouse stays.
    void ZoomStep(int direction, double pivotX, double pivotY, const Settings& settings);
    void ResetZoom(const Settings& settings);
    void ResetScroll();

    // A redraw takes the view's size: the centre becomes half of it and the scroll is held
    // within two zoom widths of the centre.
    void TakeViewSize(TViewSize size);

    // Counts a wheel event over a view of the given size; every third one zooms about the
    // mouse. True when it zoomed.
    bool Wheel(const TWheelEvent& event, TViewSize size, const Settings& settings);

    // The content follows the mouse: the scroll grows by from - to.
    void Pan(TScreenPoint from, TScreenPoint to);

    // A scroll bar moved to position 0..100: the scroll spans two zoom widths either way.
    void SetScrollFromBarX(int position);
    void SetScrollFromBarY(int position);
    TScrollBarPositions ScrollBarPositions() const;

    double ViewZoomX = 255, ViewZoomY = 255;
    float ViewScrollX = 0, ViewScrollY = 0;
    double ViewCentreX = 0, ViewCentreY = 0;
    std::int32_t WheelCount = 0;
    // False while the program itself moves the scroll bars, so their change does not scroll.
    bool isScrollBarChange = true;
};

} // namespace velura
