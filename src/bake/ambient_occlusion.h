// Ambient occlusion from the light's depth map: per texel, the share of random points in a
// half-ball above the texel's surface point (toward the light) that lie in front of the map.
//
// Runs over all cores, rows of the texture in bands, each band walking the faces in order,
// and gives the same bits on any number of threads: every texel draws its samples from a
// generator keyed by the seed, the object and the texel. Cost: 3 x AOParticle samples per
// covered texel, most of them decided by the nearest and farthest depth of the 8 x 8 block
// of cells they fall in; memory: those bounds (16 bytes a block, 9.4 MB for the light's map
// of depth 2048), 8 bytes per face and one texel map for the smoothing.
#pragma once

#include "bake/depth_map.h"
#include "bake/depth_view.h"
#include "bake/occlusion_random.h"
#include "bake/stage_control.h"
#include "bake/texel_map.h"
#include "geometry/model.h"

#include <cstdint>

namespace velura {

struct TOcclusionSettings {
    int AOWidth = 25;    // radius in percent: AOWidth / 200 model units
    int AOParticle = 25; // 3 x AOParticle samples per texel
    std::uint64_t Seed = 0;
};

// AOParticle x 300 / 100 rounded half away from zero, at least 1 (the settings keep
// AOParticle at 1 or more; a caller that does not still gets a defined share).
int OcclusionSampleCount(int aoParticle) noexcept;

// The share (0 .. 1) of the samples around the depth-space point P that lie in front of
// depthMap; a sample beyond the map's inner cells (0 < x < limit, 0 <= y <= limit) counts as
// occluded, one over an empty cell as open. scale is the view's cells per model unit.
double SampleOcclusion(TDbl3D P, const TDepthMap& depthMap, double scale, const TOcclusionSettings& settings,
                       TOcclusionRandom& random) noexcept;

// Fills maps[i] (which should hold UnsetTexel) for every object i with the occlusion of its
// texels against depthMap built for view, every face taking part; each object's map is
// smoothed with fill 1 after its last face. A face-walking stage: 100 units per object from
// the status on entry, the stop tested before every face; false when stopped, the map in
// progress left unsmoothed and the later ones untouched.
bool AmbientOcclusionPass(const TOBJStates& model, const TDepthMap& depthMap, const TDepthView& view,
                          const TOcclusionSettings& settings, TTxShadowMaps& maps, IStageControl& control);

} // namespace velura
