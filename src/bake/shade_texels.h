// The shading pass: every covered texel of every object lit by the chosen normal and
// lighting functions, its light factor from the self-shadow and occlusion maps, stored in
// the shadow layer as black of the texel's darkness under white of its highlight.
//
// Runs over all cores, rows of the texture in bands, each band walking the faces in order;
// the bytes do not depend on the number of threads. Memory: three texel maps (grey, alpha
// and the smoothing's second map), 24 N^2 bytes, and 8 bytes per face of an object.
#pragma once

#include "bake/lighting_models.h"
#include "bake/stage_control.h"
#include "bake/texel_map.h"
#include "geometry/model.h"
#include "imaging/tx_class.h"

#include <vector>

namespace velura {

struct TShadeTexelsSettings {
    TShadeValues K;
    int ShadingType = 2;
    int LightingType = 1;
    int SelfShadow = 100; // percent
    int AOValue = 0;      // percent
    int TxWidth = 512;
};

// The light factor of a texel: min(sh, ao) with sh = S SelfShadow / 100 + (100 - SelfShadow)
// / 100 and ao likewise from Q and AOValue.
double LightFactor(double S, double Q, int selfShadow, int aoValue) noexcept;

// The grey (share of white) and alpha of a texel from its lighting values: shade = 1 - d and
// spec = s, each kept within 0 .. 1, an undefined one taken as 1; grey = spec / (shade +
// spec) (0 when both are 0), alpha = spec + shade (1 - spec).
struct TShadePair {
    double grey, alpha;
};
TShadePair ShadeOf(TLightValue value) noexcept;

// The pass. Light and Eye point from the light and the eye toward the model (normalised
// here). selfShadow and occlusion hold one map per object (TxWidth square; a missing map
// reads as 1). For each object, layer 6 is cleared and made visible, every covered texel
// shaded (a later face wins a shared texel), the alpha and grey maps smoothed with fill 1,
// and the layer written as MakeColor(g, g, g, a). A face-walking stage: 100 units per
// object from the status on entry, the stop tested before every face; false when stopped,
// which leaves the object in progress with a cleared, visible layer 6 and later objects
// unchanged. textures must hold one texture per object (objects beyond them are skipped).
bool ShadeTexels(const TOBJStates& model, TDbl3D Light, TDbl3D Eye, const TShadeTexelsSettings& settings,
                 const TTxShadowMaps& selfShadow, const TTxShadowMaps& occlusion, std::vector<TTxClass>& textures,
                 IStageControl& control);

} // namespace velura
