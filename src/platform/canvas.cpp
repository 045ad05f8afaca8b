// The canvas on Qt's raster painter, wrapping the caller's buffer in a QImage without a copy.
//
// Qt paints a non-premultiplied (Format_ARGB32) image through a slow generic path: a 2048-pixel
// texture grid took over 100 ms that way. So opaque lines, which replace pixels and read
// nothing, paint through a premultiplied view of the same words (an opaque word is the same in
// both forms), and the one-pixel axis-aligned lines of grids are filled directly, pixel for
// pixel as the painter covers them (the tests hold the two against each other). Images are
// drawn in fixed bands of rows, one painter per band, so that callers can spread the bands
// over threads and still get the same bytes.
#include "platform/canvas.h"

#include <QImage>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <optional>

namespace velura {

namespace {

bool IsWhole(float v) { return std::isfinite(v) && v == std::floor(v); }

QImage Wrap(std::uint32_t* pixels, int width, int height, QImage::Format format)
{
    return QImage(reinterpret_cast<uchar*>(pixels), width, height, static_cast<qsizetype>(width) * 4, format);
}

} // namespace

struct Canvas::Impl {
    CanvasPixels target;
    bool empty = true;
    // Between BeginDrawing and EndDrawing: the premultiplied view and its painter, which
    // opaque lines share (the painter goes before the image it paints on).
    std::optional<QImage> image;
    std::optional<QPainter> painter;
};

Canvas::Canvas(CanvasPixels target) : impl_(std::make_unique<Impl>())
{
    impl_->target = target;
    impl_->empty = target.pixels == nullptr || target.width <= 0 || target.height <= 0;
}

Canvas::~Canvas() { EndDrawing(); }

void Canvas::BeginDrawing()
{
    if (impl_->empty || impl_->painter)
        return;
    const CanvasPixels& t = impl_->target;
    impl_->image.emplace(Wrap(t.pixels, t.width, t.height, QImage::Format_ARGB32_Premultiplied));
    impl_->painter.emplace(&*impl_->image);
    impl_->painter->setRenderHint(QPainter::Antialiasing, false);
}

void Canvas::EndDrawing()
{
    impl_->painter.reset();
    impl_->image.reset();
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
    std::optional<QImage> ownImage;
    std::optional<QPainter> ownPainter;
    QPainter* painter = opaque && impl_->painter ? &*impl_->painter : nullptr;
    if (!painter) {
        ownImage.emplace(Wrap(t.pixels, t.width, t.height,
                              opaque ? QImage::Format_ARGB32_Premultiplied : QImage::Format_ARGB32));
        ownPainter.emplace(&*ownImage);
        ownPainter->setRenderHint(QPainter::Antialiasing, false);
        painter = &*ownPainter;
    }
    if (from.x == to.x && from.y == to.y) {
        // The painter puts a line without length off by a pixel; it is the square of its cap.
        const double half = thickness / 2.0;
        painter->fillRect(QRectF(from.x + 0.5 - half, from.y + 0.5 - half, thickness, thickness), QColor::fromRgba(argb));
        return;
    }
    QPen pen(QColor::fromRgba(argb));
    pen.setWidthF(thickness);
    // Square caps reach half the stroke past each end, so both end pixels are covered.
    pen.setCapStyle(Qt::SquareCap);
    painter->setPen(pen);
    // Pixel n spans n..n+1: a stroke centred on n + 0.5 covers that pixel and no other.
    painter->drawLine(QPointF(from.x + 0.5, from.y + 0.5), QPointF(to.x + 0.5, to.y + 0.5));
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

    // Each band reads the source through its own handle and paints through its own painter,
    // so that bands can be drawn side by side.
    const QImage source(reinterpret_cast<const uchar*>(image.pixels), image.width, image.height,
                        static_cast<qsizetype>(image.width) * 4, QImage::Format_ARGB32);
    QImage target = Wrap(t.pixels + static_cast<std::size_t>(y0) * static_cast<std::size_t>(t.width), t.width, rows,
                         QImage::Format_ARGB32);
    QPainter painter(&target);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.setOpacity(op);
    painter.translate(0, -y0);
    painter.drawImage(QRectF(r.left, r.top, static_cast<double>(r.right) - r.left, static_cast<double>(r.bottom) - r.top),
                      source, QRectF(0, 0, image.width, image.height));
}

} // namespace velura
