// A 2D canvas over a caller's pixel buffer: straight lines of a stroke width and colour, and
// images drawn stretched into a rectangle with smooth interpolation at an opacity. It draws
// with Qt's raster painter straight into the buffer, without a copy; the painter's module
// (platform/qt_gui.h) is loaded by the first drawing that needs it, and a drawing throws
// std::runtime_error when it cannot be loaded. One-pixel opaque lines along the axes between
// whole pixels, as grids draw them, never need it.
#pragma once

#include <cstdint>
#include <memory>

namespace velura {

// Non-premultiplied ARGB words (alpha in bits 24-31, then red, green, blue), rows from top to
// bottom, width x height of them with no gap between rows.
struct CanvasPixels {
    std::uint32_t* pixels = nullptr;
    int width = 0;
    int height = 0;
};

struct CanvasConstPixels {
    const std::uint32_t* pixels = nullptr;
    int width = 0;
    int height = 0;
};

struct CanvasPointF {
    float x = 0, y = 0;
};

// Canvas coordinates: pixel edges lie at whole numbers, so pixel (x, y) spans x..x+1, y..y+1.
struct CanvasRectF {
    float left = 0, top = 0, right = 0, bottom = 0;
};

class Canvas {
public:
    // The buffer must outlive the canvas. An empty buffer (no pixels, or a side of 0 or less)
    // gives a canvas on which every drawing does nothing. Each drawing is in the buffer when
    // the call returns. Words stay non-premultiplied: a pixel that nothing draws on keeps its
    // colour even where it is fully transparent.
    explicit Canvas(CanvasPixels target);
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    // A solid line from the pixel at `from` to the pixel at `to`, both included, drawn over
    // what is there (a colour with alpha 255 replaces the pixels; a lower alpha blends).
    // Lines are not smoothed: a line of thickness 1 with from.x == to.x == n covers exactly
    // pixel column n between the two rows, one with from.y == to.y == n exactly row n. A
    // thicker line grows evenly about the pixel centres. Parts outside the buffer are cut off.
    void DrawLine(CanvasPointF from, CanvasPointF to, float thickness, std::uint32_t argb);

    // Opaque lines drawn between BeginDrawing and EndDrawing share one painter instead of
    // setting one up per line: the same pixels, far less work for thousands of lines. The
    // buffer must not be read or written by anything else meanwhile; the destructor ends a
    // drawing left open. Images are drawn as they are outside a drawing.
    void BeginDrawing();
    void EndDrawing();

    // The whole image, stretched into the rectangle with smooth (bilinear) interpolation,
    // drawn over what is there at the opacity (0 to 1; outside or NaN is clamped, NaN as 0).
    // The rectangle's edges are not smoothed: a pixel is covered when its centre lies inside.
    // Alpha is composed as "source over", in premultiplied form inside the rectangle, so a
    // pixel there that stays fully transparent may lose its colour. Parts outside the buffer
    // are cut off; an empty image or an empty rectangle draws nothing.
    void DrawImage(CanvasConstPixels image, CanvasRectF destination, float opacity);

    // DrawImage works through the buffer in bands of ImageBandRows rows. DrawImageBand draws
    // only the rows of one band, 0 to ImageBandCount() - 1; different bands may be drawn at
    // the same time from different threads (with nothing else drawing meanwhile), and all of
    // them together give exactly the bytes of DrawImage, whatever the order.
    static constexpr int ImageBandRows = 64;
    int ImageBandCount() const noexcept;
    void DrawImageBand(int band, CanvasConstPixels image, CanvasRectF destination, float opacity);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace velura
