// Texel visibility against a depth map as a map of doubles, smoothed.
#include "bake/visibility.h"

#include "bake/visibility_walk.h"

namespace velura {

// Records the walk's verdicts in the object's own texel map as 1.0 or 0.0, then smooths that map;
// the whole-model version repeats this one object at a time.
void ComputeObjectVisibility(const TOBJStates& model, std::size_t j, const TDepthNormals& normals,
                             const TDepthMap& depthMap, const TDepthView& view, TTxShadowMap& map)
{
    const int N = map.N();
    // The walk divides by N when it wraps texels, so an empty map has to leave here.
    if (j >= model.CS.size() || N == 0)
        return;
    WalkObjectVisibility(model, j, normals, depthMap, view, N,
                         [&](int tx, int ty, bool seen) { map(tx, ty) = seen ? 1.0 : 0.0; });
    SmoothTexelMap(map, 0);
}

void ComputeVisibility(const TOBJStates& model, const TDepthNormals& normals, const TDepthMap& depthMap,
                       const TDepthView& view, TTxShadowMaps& maps)
{
    // Stops at the shorter of the two lists.
    for (std::size_t j = 0; j < model.CS.size() && j < maps.size(); ++j)
        ComputeObjectVisibility(model, j, normals, depthMap, view, maps[j]);
}

} // namespace velura
