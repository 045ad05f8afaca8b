// The canvas's drawings on Qt's raster painter, over the caller's words without a copy.
#include "qtgui/qt_parts.h"

#include <QImage>
#include <QPainter>
#include <QPen>

namespace velura::qtgui {

namespace {

QImage Wrap(std::uint32_t* pixels, int width, int height, QImage::Format format)
{
    return QImage(reinterpret_cast<uchar*>(pixels), width, height, static_cast<qsizetype>(width) * 4, format);
}

class TLinePainter final : public QtLinePainter {
public:
    TLinePainter(CanvasPixels target, bool premultiplied)
        : image_(Wrap(target.pixels, target.width, target.height,
                      premultiplied ? QImage::Format_ARGB32_Premultiplied : QImage::Format_ARGB32)),
          painter_(&image_)
    {
        painter_.setRenderHint(QPainter::Antialiasing, false);
    }

    void Line(CanvasPointF from, CanvasPointF to, float thickness, std::uint32_t argb) override
    {
        if (from.x == to.x && from.y == to.y) {
            // The painter puts a line without length off by a pixel; it is the square of its cap.
            const double half = thickness / 2.0;
            painter_.fillRect(QRectF(from.x + 0.5 - half, from.y + 0.5 - half, thickness, thickness),
                              QColor::fromRgba(argb));
            return;
        }
        QPen pen(QColor::fromRgba(argb));
        pen.setWidthF(thickness);
        // Square caps reach half the stroke past each end, so both end pixels are covered.
        pen.setCapStyle(Qt::SquareCap);
        painter_.setPen(pen);
        // Pixel n spans n..n+1: a stroke centred on n + 0.5 covers that pixel and no other.
        painter_.drawLine(QPointF(from.x + 0.5, from.y + 0.5), QPointF(to.x + 0.5, to.y + 0.5));
    }

private:
    QImage image_;
    QPainter painter_; // after the image: it ends before the image it paints on
};

} // namespace

std::unique_ptr<QtLinePainter> OpenLinePainter(CanvasPixels target, bool premultiplied)
{
    return std::make_unique<TLinePainter>(target, premultiplied);
}

void DrawImage(CanvasPixels band, int top, CanvasConstPixels image, CanvasRectF destination, float opacity)
{
    // Each band reads the source through its own handle and paints through its own painter,
    // so that bands can be drawn side by side.
    const QImage source(reinterpret_cast<const uchar*>(image.pixels), image.width, image.height,
                        static_cast<qsizetype>(image.width) * 4, QImage::Format_ARGB32);
    QImage target = Wrap(band.pixels, band.width, band.height, QImage::Format_ARGB32);
    QPainter painter(&target);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.setOpacity(opacity);
    painter.translate(0, -top);
    const CanvasRectF& r = destination;
    painter.drawImage(QRectF(r.left, r.top, static_cast<double>(r.right) - r.left, static_cast<double>(r.bottom) - r.top),
                      source, QRectF(0, 0, image.width, image.height));
}

} // namespace velura::qtgui
