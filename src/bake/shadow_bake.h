// The shadow bake: the light's depth map, the self-shadow and ambient-occlusion maps of
// every object, then the shading pass into layer 6 of every texture.
#pragma once

#include "bake/ambient_occlusion.h"
#include "bake/shade_texels.h"
#include "bake/stage_control.h"
#include "bake/sumi_edges.h"
#include "bake/worker.h"
#include "geometry/model.h"
#include "imaging/tx_class.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace velura {

// Everything the bake reads besides the model and the textures, copied when it starts.
struct TShadowBakeSettings {
    TShadeTexelsSettings Shade;
    TSumiSettings Sumi;     // shading type 3 ("Sumi", Aging Metal)
    int AOWidth = 25;
    int AOParticle = 25;
    int dpWidth = 1024;     // the light depth map: Scale dpWidth, Half 1.5 dpWidth
    std::uint64_t Seed = 0; // keys the occlusion samples
};

// The half-size of the light depth map: 1.5 dpWidth rounded half away from zero, so that the
// map covers the model's corners turned toward any light.
int LightDepthHalf(int dpWidth) noexcept;

// The progress maximum: 100 units per object for the depth map (when SelfShadow or AOValue
// is above 0), for the occlusion pass (when AOValue is above 0) and for the shading. The
// Aging Metal effect reads neither map, so with shading type 3 only its own pass runs.
int ShadowBakeMaxStatus(const TOBJStates& model, const TShadowBakeSettings& settings) noexcept;

// The whole bake on the calling thread, reporting to control. Light and Eye point from the
// light and the eye toward the model, in model coordinates. True, also when stopped (what a stop
// leaves is told by ShadeTexels: the stages after it return at their first face). textures
// must hold one texture per object. Shading type 3 runs SumiShade alone (a stop there leaves
// the grey image of the object in progress).
bool RunShadowBake(const TOBJStates& model, TDbl3D Light, TDbl3D Eye, std::vector<TTxClass>& textures,
                   const TShadowBakeSettings& settings, IStageControl& control);

class TTxCSShadeWorker final : public TWorkerThread {
public:
    // The model and the textures must outlive the worker and stay unchanged (but for what
    // the worker writes) while it runs.
    TTxCSShadeWorker(const TOBJStates& model, TDbl3D Light, TDbl3D Eye, std::vector<TTxClass>& textures,
                     const TShadowBakeSettings& settings);
    ~TTxCSShadeWorker() override;

protected:
    void Execute() override;

private:
    const TOBJStates& model_;
    TDbl3D light_;
    TDbl3D eye_;
    std::vector<TTxClass>& textures_;
    TShadowBakeSettings settings_;
};

} // namespace velura
