/*
 * Paints the expected side view in layers, each over the last: white ground, axis lines,
 * silhouette, source image, outline and handles. Two small functions turn model coordinates into
 * screen positions, and a third floors them where lines and handles need whole pixels. The canvas
 * works on the bitmap's own pixels, so its drawing and the direct pixel writes share one picture
 * and their order decides what is seen.
 */
#include "app/support/literal_side_view.h"

#include "platform/canvas.h"

#include <cmath>

namespace velura::testing {

Bitmap DrawLiteralSideView(const LiteralSideView& v, const Bitmap& silhouette, const Bitmap& source)
{
    Bitmap out(v.width, v.height);
    if (out.IsEmpty())
        return out;
    // 1. white
    for (int y = 0; y < v.height; ++y)
        for (int x = 0; x < v.width; ++x)
            out.SetPixel(x, y, 0xFFFFFFFFu);
    Canvas canvas({out.Pixels().data(), v.width, v.height});
    const double cx = v.width / 2.0, cy = v.height / 2.0;
    // With a width of 500, zoom 255 and no scroll, u = -1 gives -255 + 250 + 0.5 = -4.5 and u = 1
    // gives 505.5. A positive scroll moves the picture left.
    const auto screenX = [&](double u) { return static_cast<float>(u * v.zoom + cx - v.scrollX + 0.5); };
    const auto screenY = [&](double w) { return static_cast<float>(w * v.zoom + cy - v.scrollY + 0.5); };
    // Floors instead of casting, because a cast rounds towards zero: -4.5 must become -5, not -4.
    const auto pixel = [](float t) { return std::floor(t); };
    // 2. the axes: the point at +-5 on each model axis seen through the side's axes
    const TAlphaColor plus[3] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu};
    const TAlphaColor minus[3] = {0xFF990000u, 0xFF009900u, 0xFF000099u};
    const float ox = pixel(screenX(0)), oy = pixel(screenY(0));
    for (int axis = 0; axis < 3; ++axis) {
        for (int sign = 1; sign >= -1; sign -= 2) {
            double p[3] = {0, 0, 0};
            p[axis] = 5.0 * sign;
            // The axis the side looks along has 0 in both screen directions, so its line shrinks
            // to the origin's pixel.
            const float ex = pixel(screenX(p[v.axes.uAxis] * v.axes.uSign));
            const float ey = pixel(screenY(p[v.axes.vAxis] * v.axes.vSign));
            canvas.DrawLine({ox, oy}, {ex, ey}, 1, sign > 0 ? plus[axis] : minus[axis]);
        }
    }
    // 3. the silhouette over -1..1 at 0.8, 4. the source in its placement at 0.5
    if (!silhouette.IsEmpty())
        canvas.DrawImage({silhouette.Pixels().data(), silhouette.Width(), silhouette.Height()},
                         {screenX(-1), screenY(-1), screenX(1), screenY(1)}, 0.8f);
    const TSoRect& r = v.placement;
    const float x1 = screenX(r.XOffset), y1 = screenY(r.YOffset);
    const float x2 = screenX(r.XOffset + r.XSize), y2 = screenY(r.YOffset + r.YSize);
    const float xm = screenX(r.XOffset + r.XSize / 2), ym = screenY(r.YOffset + r.YSize / 2);
    if (!source.IsEmpty())
        canvas.DrawImage({source.Pixels().data(), source.Width(), source.Height()}, {x1, y1, x2, y2}, 0.5f);
    // 5. the black outline
    const auto box = [&](float l, float t, float rr, float b) {
        canvas.DrawLine({pixel(l), pixel(t)}, {pixel(rr), pixel(t)}, 1, 0xFF000000u);
        canvas.DrawLine({pixel(rr), pixel(t)}, {pixel(rr), pixel(b)}, 1, 0xFF000000u);
        canvas.DrawLine({pixel(rr), pixel(b)}, {pixel(l), pixel(b)}, 1, 0xFF000000u);
        canvas.DrawLine({pixel(l), pixel(b)}, {pixel(l), pixel(t)}, 1, 0xFF000000u);
    };
    box(x1, y1, x2, y2);
    // 6. the eight handles: white squares of 7 pixels with a black rim, pixel by pixel
    const float hx[8] = {x1, x2, x1, x2, x1, x2, xm, xm};
    const float hy[8] = {y1, y1, y2, y2, ym, ym, y1, y2};
    for (int h = 0; h < 8; ++h) {
        // For a centre of -4.5 the columns run from floor(-7.5) = -8 to floor(-1.5) = -2, which is
        // seven. Handles may lie partly or wholly outside the view, so each pixel is checked
        // against the bounds before it is set.
        const int l = static_cast<int>(pixel(hx[h] - 3)), t = static_cast<int>(pixel(hy[h] - 3));
        const int rr = static_cast<int>(pixel(hx[h] + 3)), b = static_cast<int>(pixel(hy[h] + 3));
        for (int y = t; y <= b; ++y)
            for (int x = l; x <= rr; ++x)
                if (x >= 0 && y >= 0 && x < v.width && y < v.height)
                    out.SetPixel(x, y, (x == l || x == rr || y == t || y == b) ? 0xFF000000u : 0xFFFFFFFFu);
    }
    return out;
}

} // namespace velura::testing
