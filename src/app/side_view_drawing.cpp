// The side view's picture on the canvas.
//
// The transform's screen points carry the half pixel already: pixel n spans n..n+1, so a line
// through a point is drawn on the pixel that holds it (the canvas takes the pixel's index) and
// the images take the points as their edges. A handle is the square of whole pixels from the
// one holding its point less 3 to the one holding it plus 3: white inside a black rim. The two images are drawn band by
// band on all cores; each band gets the silhouette before the source, so the bytes are those of
// drawing them one after the other.
#include "app/side_view_drawing.h"

#include "platform/canvas.h"

#include <tbb/parallel_for.h>

#include <array>
#include <cmath>

namespace velura {

namespace {

constexpr TAlphaColor White = 0xFFFFFFFFu;
constexpr TAlphaColor Black = 0xFF000000u;
constexpr std::array<TAlphaColor, 3> PlusAxisColour{0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu};
constexpr std::array<TAlphaColor, 3> MinusAxisColour{0xFF990000u, 0xFF009900u, 0xFF000099u};

CanvasPointF PixelOf(TScreenPoint p) { return {std::floor(p.x), std::floor(p.y)}; }

CanvasConstPixels PixelsOf(const Bitmap* b)
{
    if (!b || b->IsEmpty())
        return {};
    return {b->Pixels().data(), b->Width(), b->Height()};
}

// A one-pixel rectangle through the pixels that hold its corners.
void Outline(Canvas& canvas, TScreenPoint a, TScreenPoint b)
{
    const CanvasPointF p = PixelOf(a), q = PixelOf(b);
    canvas.DrawLine(p, {q.x, p.y}, 1, Black);
    canvas.DrawLine({q.x, p.y}, q, 1, Black);
    canvas.DrawLine(q, {p.x, q.y}, 1, Black);
    canvas.DrawLine({p.x, q.y}, p, 1, Black);
}

} // namespace

TScreenPoint SideViewPointOf(const TSideViewTransform& view, const TSideAxes& axes, double x, double y, double z)
{
    const std::array<double, 3> p{x, y, z};
    return view.ModelToScreen(p[static_cast<std::size_t>(axes.uAxis)] * axes.uSign,
                              p[static_cast<std::size_t>(axes.vAxis)] * axes.vSign);
}

const Bitmap& TSideViewDrawing::Draw(TViewSize size, const TSideViewTransform& view, const TSideViewScene& scene)
{
    const int width = std::max(size.width, 0), height = std::max(size.height, 0);
    if (width == 0 || height == 0) {
        if (!image_.IsEmpty())
            image_.SetSize(0, 0);
        return image_;
    }
    if (image_.Width() != width || image_.Height() != height)
        image_.SetSize(width, height);
    image_.Clear(White);
    Canvas canvas({image_.Pixels().data(), width, height});

    const TScreenPoint origin = SideViewPointOf(view, scene.axes, 0, 0, 0);
    for (int axis = 0; axis < 3; ++axis) {
        for (const int sign : {+1, -1}) {
            std::array<double, 3> end{0, 0, 0};
            end[static_cast<std::size_t>(axis)] = sign * SideAxisReach;
            const TScreenPoint to = SideViewPointOf(view, scene.axes, end[0], end[1], end[2]);
            canvas.DrawLine(PixelOf(origin), PixelOf(to), 1,
                            (sign > 0 ? PlusAxisColour : MinusAxisColour)[static_cast<std::size_t>(axis)]);
        }
    }

    const TSoRect& r = scene.placement;
    const TScreenPoint s1 = view.ModelToScreen(-1, -1), s2 = view.ModelToScreen(1, 1);
    const TScreenPoint p1 = view.ModelToScreen(r.XOffset, r.YOffset);
    const TScreenPoint p2 = view.ModelToScreen(r.XOffset + r.XSize, r.YOffset + r.YSize);
    const TScreenPoint pm = view.ModelToScreen(r.XOffset + r.XSize / 2, r.YOffset + r.YSize / 2);
    const CanvasConstPixels silhouette = PixelsOf(scene.silhouette);
    const CanvasConstPixels source = PixelsOf(scene.sourcePreview);
    const CanvasRectF silhouetteRect{s1.x, s1.y, s2.x, s2.y};
    const CanvasRectF sourceRect{p1.x, p1.y, p2.x, p2.y};
    tbb::parallel_for(0, canvas.ImageBandCount(), [&](int band) {
        canvas.DrawImageBand(band, silhouette, silhouetteRect, SilhouetteOpacity);
        canvas.DrawImageBand(band, source, sourceRect, SourcePreviewOpacity);
    });

    Outline(canvas, p1, p2);
    const std::array<TScreenPoint, 8> handles{{{p1.x, p1.y}, {p2.x, p1.y}, {p1.x, p2.y}, {p2.x, p2.y},
                                               {p1.x, pm.y}, {p2.x, pm.y}, {pm.x, p1.y}, {pm.x, p2.y}}};
    for (const TScreenPoint& h : handles) {
        const TScreenPoint a{h.x - HandleHalf, h.y - HandleHalf}, b{h.x + HandleHalf, h.y + HandleHalf};
        // Only handles that reach the bitmap: their pixels are then small whole numbers.
        if (!(b.x >= 0 && b.y >= 0 && a.x < static_cast<float>(width) && a.y < static_cast<float>(height)))
            continue;
        const CanvasPointF p = PixelOf(a), q = PixelOf(b);
        for (int row = static_cast<int>(p.y) + 1; row < static_cast<int>(q.y); ++row) {
            const auto y = static_cast<float>(row);
            canvas.DrawLine({p.x + 1, y}, {q.x - 1, y}, 1, White);
        }
        Outline(canvas, a, b);
    }
    return image_;
}

} // namespace velura
