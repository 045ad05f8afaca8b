// The side view's picture drawn step by step, plainly, on a fresh bitmap: the oracle the
// drawing's reused bitmap and banded, threaded images are held against.
#pragma once

#include "app/placements.h"
#include "geometry/side_axes.h"
#include "imaging/bitmap.h"

namespace velura::testing {

struct LiteralSideView {
    int width = 0, height = 0;
    double zoom = 255;
    double scrollX = 0, scrollY = 0;
    TSideAxes axes = SideAxes[0];
    TSoRect placement{};
};

Bitmap DrawLiteralSideView(const LiteralSideView& view, const Bitmap& silhouette, const Bitmap& source);

} // namespace velura::testing
