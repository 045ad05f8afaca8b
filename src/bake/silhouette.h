// The silhouette of the model from one side: the template the side view draws under the
// placed source and that Source "Save ..." writes.
#pragma once

#include "bake/depth_map.h"
#include "geometry/model.h"
#include "imaging/bitmap.h"

namespace velura {

// A (2 * resolution - 1)-square bitmap of the model seen from side (0 to 5; any other value
// is seen as side 5): transparent black where no front-facing face covers a cell, elsewhere
// opaque grey, brighter for nearer surfaces (0 the farthest, 230 the nearest). The image's
// top row is the far end of the side's vertical axis, as the side view shows it.
// A resolution below 1 gives an empty bitmap. Uses its own depth map, so it may run while a
// bake runs on another thread.
Bitmap DrawSilhouette(const TOBJStates& model, int side, int resolution);

// What a silhouette is built with besides the image: the facing values, the depth map and
// the storage of its build. The side view keeps one and draws a silhouette at every redraw,
// so that a redraw allocates nothing large after the first.
struct TSilhouetteScratch {
    TDepthNormals normals;
    TDepthMap map;
    TDepthMapScratch build;
};
// The same silhouette into image, whose storage is kept while the size stays.
void DrawSilhouette(const TOBJStates& model, int side, int resolution, Bitmap& image, TSilhouetteScratch& scratch);

} // namespace velura
