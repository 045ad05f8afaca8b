// The visibility of every texel of an object from the view of a depth map: 1 where the
// texel's surface point is what the map sees (or lies within VisibilityTolerance behind
// it, or on an empty cell), 0 where a nearer face hides it, then smoothed.
//
// Runs over all cores, rows of the texture in bands, and gives the same bits on any number
// of threads. The model, the facing values and the depth map are only read, so several
// objects' maps may be computed from one depth map, one call at a time per texel map. It
// has no cancellation test: it runs to its end. Temporary memory: 8 bytes per face and one
// more texel map for the smoothing.
#pragma once

#include "bake/depth_map.h"
#include "bake/depth_view.h"
#include "bake/texel_map.h"
#include "geometry/model.h"

#include <cstddef>

namespace velura {

// Depth-space units by which a texel may lie behind the surface in its cell and still count
// as seen.
inline constexpr double VisibilityTolerance = 0.1;

// The visibility of the texels of object j (1 seen, 0 hidden) from view, against depthMap
// (built for the same view and normals), written over map (which should hold UnsetTexel),
// then smoothed with fill 0. Faces whose facing value is < 0 write nothing, nor does any
// face when depthMap is not view.Width() cells wide. j beyond the model does nothing.
void ComputeObjectVisibility(const TOBJStates& model, std::size_t j, const TDepthNormals& normals,
                             const TDepthMap& depthMap, const TDepthView& view, TTxShadowMap& map);
// The same for every object into maps[j] (one map per object).
void ComputeVisibility(const TOBJStates& model, const TDepthNormals& normals, const TDepthMap& depthMap,
                       const TDepthView& view, TTxShadowMaps& maps);

} // namespace velura
