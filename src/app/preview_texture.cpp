// Tiling of the merged texture for the 3D preview.
#include "app/preview_texture.h"

#include "imaging/resample.h"
#include "platform/canvas.h"

#include <tbb/parallel_for.h>

#include <algorithm>
#include <cmath>

namespace velura {

namespace {

// No profile the Property dialog allows needs more than 33 tiles a row; this bound only
// keeps a damaged profile from looping for long.
constexpr int MaxTileSteps = 4096;

struct TTileRange {
    int first = 0, last = -1;
};

// Tiles from the first one that starts at or before the image's edge to the last one that
// ends beyond the far edge.
TTileRange TileRange(float origin, int tile, int extent, double scale)
{
    TTileRange r;
    r.first = static_cast<int>(std::trunc(std::isfinite(scale) ? std::clamp(scale, -1e6, 1e6) : 0.0));
    for (int n = 0; n < MaxTileSteps && origin + static_cast<float>(tile) * static_cast<float>(r.first) > 0; ++n)
        --r.first;
    r.last = 0;
    for (int n = 0; n < MaxTileSteps && static_cast<float>(extent) > origin + static_cast<float>(tile) * static_cast<float>(r.last + 1); ++n)
        ++r.last;
    return r;
}

} // namespace

Bitmap BuildPreviewTexture(Bitmap merged, const TUVProf& profile)
{
    const int W = merged.Width(), H = merged.Height();
    if (merged.IsEmpty() || profile == TUVProf{1, 1, 0, 0})
        return merged;
    if (!(profile.ScaleX > 0) || !(profile.ScaleY > 0) || !std::isfinite(profile.OffsetX) || !std::isfinite(profile.OffsetY))
        return merged;

    const int tw = std::max(1, static_cast<int>(std::min(W / profile.ScaleX, double(W) * 64)));
    const int th = std::max(1, static_cast<int>(std::min(H / profile.ScaleY, double(H) * 64)));
    Bitmap tile;
    ResizeTo(merged, tile, tw, th, FilterFast);

    const float a = static_cast<float>((0.5 - (0.5 - profile.OffsetX) / profile.ScaleX) * W);
    const float b = static_cast<float>((0.5 - (0.5 - profile.OffsetY) / profile.ScaleY) * H);
    const TTileRange columns = TileRange(a, tw, W, profile.ScaleX);
    const TTileRange rows = TileRange(b, th, H, profile.ScaleY);

    Bitmap image(W, H);
    Canvas canvas(CanvasPixels{image.Pixels().data(), W, H});
    const CanvasConstPixels source{tile.Pixels().data(), tile.Width(), tile.Height()};
    // Each band of rows is drawn by one thread, tile after tile in the order below, so the
    // overlapping seams come out the same whatever the number of threads.
    tbb::parallel_for(0, canvas.ImageBandCount(), [&](int band) {
        for (int j = rows.first; j <= rows.last; ++j)
            for (int m = columns.first; m <= columns.last; ++m) {
                const float left = a + static_cast<float>(m) * static_cast<float>(tw);
                const float top = b + static_cast<float>(j) * static_cast<float>(th);
                // One pixel more on the right and bottom hides the seams between tiles.
                canvas.DrawImageBand(band, source,
                                     CanvasRectF{left, top, left + static_cast<float>(tw) + 1, top + static_cast<float>(th) + 1},
                                     1.0f);
            }
    });
    return image;
}

} // namespace velura
