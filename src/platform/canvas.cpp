// The canvas on Qt's raster painter, which the Qt GUI module runs on the caller's buffer
// without a copy.
//
// Qt paints a non-premultiplied (Format_ARGB32) image through a slow generic path: a 2048-pixel
// texture grid took over 100 ms that way. So opaque lines, which replace pixels and read
// nothing, paint through a premultiplied view of the same words (an opaque word is the same in
// both forms), and the one-pixel axis-aligned lines of grids are filled directly, pixel for
// pixel as the painter covers them (the tests hold the two against each other); a canvas that
// draws only those never loads the module. Images are drawn in fixed bands of rows, one
// painter per band, so that callers can spread the bands over threads and still get the same
// bytes.
#include "platform/canvas.h"

#include "platform/qt_gui.h"

#include <algorithm>
#include <cmath>

namespace velura {

namespace {

bool IsWhole(float v) { return std::isfinite(v) && v == std::floor(v); }

} // namespace

struct Canvas::Impl {
    CanvasPixels target;
    bool empty = true;
    // Between BeginDrawing and EndDrawing; the painter on the premultiplied view, which opaque
    // lines share, is opened by the first line that needs it.
    bool drawing = false;
    std::unique_ptr<QtLinePainter> painter;
};

Canvas::Canvas(CanvasPixels target) : impl_(std::make_unique<Impl>())
{
    impl_->target = target;
    impl_->empty = target.pixels == nullptr || target.width <= 0 || target.height <= 0;
}

Canvas::~Canvas() { EndDrawing(); }

void Canvas::BeginDrawing()
{
    if (!impl_->empty)
        impl_->drawing = true;
}

void Canvas::EndDrawing()
{
    impl_->painter.reset();
    impl_->drawing = false;
}

void Canvas::DrawLine(CanvasPointF from, CanvasPointF to, float thickness, std::uint32_t argb)
{
    if (impl_->empty || !(thickness > 0) || !std::isfinite(from.x) || !std::isfinite(from.y)
        || !std::isfinite(to.x) || !std::isfinite(to.y))
        return;
    const CanvasPixels& t = impl_->target;
    const bool opaque = (argb >> 24) == 0xFF;

    if (opaque && thickness == 1 && IsWhole(from.x) && IsWhole(from.y) && IsWhole(to.x) && IsWhole(to.y)
        && (from.x == to.x || from.y == to.y)) {
        // The painter covers exactly the pixels from one end to the other, both included.
        const double x0 = std::max<double>(0, std::min(from.x, to.x));
        const double x1 = std::min<double>(t.width - 1, std::max(from.x, to.x));
        const double y0 = std::max<double>(0, std::min(from.y, to.y));
        const double y1 = std::min<double>(t.height - 1, std::max(from.y, to.y));
        if (x0 > x1 || y0 > y1)
            return;
        for (int y = static_cast<int>(y0); y <= static_cast<int>(y1); ++y) {
            std::uint32_t* row = t.pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(t.width);
            std::fill(row + static_cast<int>(x0), row + static_cast<int>(x1) + 1, argb);
        }
        return;
    }

    // An opaque line inside a drawing takes its painter; any other gets one of its own.
    const QtGui& qt = LoadedQtGui();
    if (opaque && impl_->drawing) {
        if (!impl_->painter)
            impl_->painter = qt.OpenLinePainter(t, true);
        impl_->painter->Line(from, to, thickness, argb);
        return;
    }
    qt.OpenLinePainter(t, opaque)->Line(from, to, thickness, argb);
}

int Canvas::ImageBandCount() const noexcept
{
    return impl_->empty ? 0 : (impl_->target.height + ImageBandRows - 1) / ImageBandRows;
}

void Canvas::DrawImage(CanvasConstPixels image, CanvasRectF destination, float opacity)
{
    for (int b = 0, n = ImageBandCount(); b < n; ++b)
        DrawImageBand(b, image, destination, opacity);
}

void Canvas::DrawImageBand(int band, CanvasConstPixels image, CanvasRectF destination, float opacity)
{
    const float op = std::isnan(opacity) ? 0.0f : std::clamp(opacity, 0.0f, 1.0f);
    if (band < 0 || band >= ImageBandCount() || image.pixels == nullptr || image.width <= 0 || image.height <= 0
        || op == 0)
        return;
    const CanvasRectF& r = destination;
    if (!std::isfinite(r.left) || !std::isfinite(r.top) || !std::isfinite(r.right) || !std::isfinite(r.bottom)
        || !(r.right > r.left) || !(r.bottom > r.top))
        return;
    const CanvasPixels& t = impl_->target;
    const int y0 = band * ImageBandRows;
    const int rows = std::min(ImageBandRows, t.height - y0);
    if (!(r.bottom > static_cast<float>(y0)) || !(r.top < static_cast<float>(y0 + rows)))
        return; // the rectangle misses the band

    CanvasPixels rowsOfBand{t.pixels + static_cast<std::size_t>(y0) * static_cast<std::size_t>(t.width), t.width, rows};
    LoadedQtGui().DrawImage(rowsOfBand, y0, image, r, op);
}

} // namespace velura
