// The picture of the side view: the white ground, the six axis lines, the model's silhouette,
// the current side's source in its placement with the outline and the eight handles. Drawn
// headless through the platform canvas, so the bytes of a drawing can be held against a test.
#pragma once

#include "app/input.h"
#include "app/placements.h"
#include "app/side_view_transform.h"
#include "geometry/side_axes.h"
#include "imaging/bitmap.h"

namespace velura {

inline constexpr float SilhouetteOpacity = 0.8f;
inline constexpr float SourcePreviewOpacity = 0.5f;
// Pixels from a handle's point to each side of its square.
inline constexpr float HandleHalf = 3;
inline constexpr int SideAxisReach = 5; // the axis lines run to coordinate +-5

// The screen point (in the view's pixels, edges at whole numbers) of a model point seen
// from a side.
TScreenPoint SideViewPointOf(const TSideViewTransform& view, const TSideAxes& axes, double x, double y, double z);

// What one drawing shows. The bitmaps are borrowed for the call.
struct TSideViewScene {
    const Bitmap* silhouette = nullptr;
    const Bitmap* sourcePreview = nullptr;
    TSoRect placement{};
    TSideAxes axes = SideAxes[0];
};

class TSideViewDrawing {
public:
    // Draws the scene at the view's size with the transform as it is (its centre and scroll
    // already taken from that size). The bitmap is kept and reused while the size stays, so
    // a redraw allocates nothing. A size of 0 or less on either side gives an empty drawing.
    const Bitmap& Draw(TViewSize size, const TSideViewTransform& view, const TSideViewScene& scene);
    const Bitmap& Image() const noexcept { return image_; }

private:
    Bitmap image_;
};

} // namespace velura
