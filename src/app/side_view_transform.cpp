// Side-view zoom, scroll and the pixel <-> side-unit mapping.
#include "app/side_view_transform.h"

#include <algorithm>
#include <cmath>

namespace velura {

namespace {

constexpr int WheelEventsPerStep = 3;
constexpr int ScrollBarMiddle = 50;
constexpr int ScrollBarMax = 100;

// The scroll ranges over two zoom widths either way, the bound a whole pixel.
float ClampScroll(float scroll, double zoom)
{
    // Zooms need not be whole, so the product is rounded: at zoom 293.25 the scroll may run from
    // -586 to 586.
    const double bound = RoundHalfEven(2 * zoom);
    return static_cast<float>(std::clamp(static_cast<double>(scroll), -bound, bound));
}

float ScrollFromBar(int position, double zoom)
{
    // The middle is cast to double because an integer division would leave only whole steps. At
    // zoom 255, position 75 gives 25 / 50 * 2 * 255 = 255, and one bar position is worth 10.2
    // pixels.
    return static_cast<float>((position - ScrollBarMiddle) / double(ScrollBarMiddle) * 2 * zoom);
}

int BarFromScroll(float scroll, double zoom)
{
    // Written as a negation so that a NaN zoom also lands in the middle instead of reaching the
    // division.
    if (!(zoom > 0))
        return ScrollBarMiddle;
    // Inverse of ScrollFromBar: scroll 255 at zoom 255 gives (0.5 + 1) * 50 = 75. The clamp is
    // needed because Pan can carry the scroll past its range before TakeViewSize pulls it back.
    const double position = (scroll / (2 * zoom) + 1) * ScrollBarMiddle;
    return static_cast<int>(std::clamp(std::lround(position), 0L, long{ScrollBarMax}));
}

} // namespace

double RoundHalfEven(double value) { return value - std::remainder(value, 1.0); }

TScreenPoint TSideViewTransform::ModelToScreen(double u, double v) const
{
    return {static_cast<float>(u * ViewZoomX + ViewCentreX - ViewScrollX + 0.5),
            static_cast<float>(v * ViewZoomY + ViewCentreY - ViewScrollY + 0.5)};
}

// Leaves out the half pixel that ModelToScreen adds, so a whole pixel index n converted to units
// and back comes out as n + 0.5, the middle of that pixel.
TSidePoint TSideViewTransform::ScreenToModel(double x, double y) const
{
    return {(x - ViewCentreX + ViewScrollX) / ViewZoomX, (y - ViewCentreY + ViewScrollY) / ViewZoomY};
}

void TSideViewTransform::ZoomStep(int direction, double pivotX, double pivotY, const Settings& settings)
{
    // Kept because the scroll must follow the ratio really applied: at a zoom limit that ratio
    // shrinks towards 1, whatever EditScaleFactor says.
    const double zx0 = ViewZoomX, zy0 = ViewZoomY;
    if (direction <= 0) {
        ViewZoomX = std::max(ViewZoomX / settings.EditScaleFactor, settings.EditScaleMin);
        ViewZoomY = std::max(ViewZoomY / settings.EditScaleFactor, settings.EditScaleMin);
    } else {
        ViewZoomX = std::min(ViewZoomX * settings.EditScaleFactor, settings.EditScaleMax);
        ViewZoomY = std::min(ViewZoomY * settings.EditScaleFactor, settings.EditScaleMax);
    }
    const auto follow = [](float scroll, double pivot, double k) {
        // With scroll 0, pivot 100 and a ratio of 1.15 the new scroll is 100 - 115 = -15. Rounding
        // to a whole pixel can shift the point under the mouse by up to half a pixel.
        return static_cast<float>(RoundHalfEven(scroll * k + pivot - pivot * k));
    };
    ViewScrollX = follow(ViewScrollX, pivotX, ViewZoomX / zx0);
    ViewScrollY = follow(ViewScrollY, pivotY, ViewZoomY / zy0);
    WheelCount = 0;
}

void TSideViewTransform::ResetZoom(const Settings& settings)
{
    WheelCount = 0;
    ViewZoomX = ViewZoomY = 2 * settings.EditScaleMin;
}

void TSideViewTransform::ResetScroll() { ViewScrollX = ViewScrollY = 0; }

void TSideViewTransform::TakeViewSize(TViewSize size)
{
    ViewCentreX = size.width / 2.0;
    ViewCentreY = size.height / 2.0;
    ViewScrollX = ClampScroll(ViewScrollX, ViewZoomX);
    ViewScrollY = ClampScroll(ViewScrollY, ViewZoomY);
}

bool TSideViewTransform::Wheel(const TWheelEvent& event, TViewSize size, const Settings& settings)
{
    ++WheelCount;
    // Events count whatever their direction, and the third one's delta alone decides: up, up, down
    // zooms out. ZoomStep sets the counter back to 0.
    if (WheelCount < WheelEventsPerStep)
        return false;
    ZoomStep(event.delta, RoundHalfEven(size.width / 2.0 - event.x), RoundHalfEven(size.height / 2.0 - event.y),
             settings);
    return true;
}

void TSideViewTransform::Pan(TScreenPoint from, TScreenPoint to)
{
    // Not clamped here; the next TakeViewSize does that. ModelToScreen subtracts the scroll, so a
    // drag 10 pixels to the right lowers it by 10 and moves the content right by 10.
    ViewScrollX += from.x - to.x;
    ViewScrollY += from.y - to.y;
}

void TSideViewTransform::SetScrollFromBarX(int position) { ViewScrollX = ScrollFromBar(position, ViewZoomX); }

void TSideViewTransform::SetScrollFromBarY(int position) { ViewScrollY = ScrollFromBar(position, ViewZoomY); }

TScrollBarPositions TSideViewTransform::ScrollBarPositions() const
{
    return {BarFromScroll(ViewScrollX, ViewZoomX), BarFromScroll(ViewScrollY, ViewZoomY)};
}

} // namespace velura
