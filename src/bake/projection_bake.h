// The projection bake: the source image placed on a side painted onto layer SoDir of every
// object's texture, only where that side sees the surface ("Sunrays") or straight through
// the model ("X-ray").
#pragma once

#include "bake/stage_control.h"
#include "bake/visibility_mask.h"
#include "bake/worker.h"
#include "geometry/model.h"
#include "geometry/side_axes.h"
#include "imaging/bitmap.h"
#include "imaging/tx_class.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace velura {

// Everything the bake reads besides the model, the source and the textures, copied when the
// bake starts so that nothing the window does meanwhile can change it.
struct TProjectionBakeSettings {
    int SoDir = 0;
    TSideAxes CurSideAxes = SideAxes[0];
    TSoRect Placement;    // SoRect[SoDir]
    int BakeType = 0;     // 0 "Sunrays", 1 "X-ray"
    int TxWidth = 512;
    int dpWidth = 1024;   // depth-map resolution parameter
};

// Per object, the texels the texel pass may paint (TTexelMask): 1 where the smoothed
// visibility exceeds 0.9. An empty list lets every texel be painted ("X-ray").
using TTexelMasks = std::vector<TTexelMask>;

// Told the number of each object whose new layer is in its texture, once per object and in
// object order, on a core of the bake's while the next object is painted: from then on the
// bake does not touch that texture again. It must not throw, nor write any texture.
using TObjectBaked = std::function<void(std::size_t object)>;

class TVELURAAeraWorker final : public TWorkerThread {
public:
    // The model, the source and the textures must outlive the worker and stay unchanged
    // (but for what the worker writes) while it runs. Progress maximum: 200 units per object
    // for "Sunrays", 100 for "X-ray". With masks (ProjectionMasks of the same model and
    // settings, made beforehand) the worker starts at the texel pass, its status at the
    // masks' 100 units per object.
    TVELURAAeraWorker(const TOBJStates& model, const Bitmap& source, std::vector<TTxClass>& textures,
                      const TProjectionBakeSettings& settings, const TTexelMasks* masks = nullptr,
                      TObjectBaked objectBaked = {});
    ~TVELURAAeraWorker() override;

protected:
    void Execute() override;

private:
    const TOBJStates& model_;
    const Bitmap& source_;
    std::vector<TTxClass>& textures_;
    TProjectionBakeSettings settings_;
    const TTexelMasks* masks_;
    TObjectBaked objectBaked_;
};

// The progress maximum of a projection bake: 100 units per object and stage (the depth map
// for "Sunrays", then the texel pass).
int ProjectionBakeMaxStatus(const TOBJStates& model, int bakeType) noexcept;

// The whole bake as the worker runs it, on the calling thread, reporting to control:
// "Sunrays" builds the depth map of side SoDir (stoppable), the visibility of every texel
// (runs to its end), then the texel pass (stoppable); "X-ray" only the texel pass. A stop
// leaves the objects finished before it with their new layer, the object in progress with
// its layer's alpha 0 over the old colours (visible), the later objects unchanged.
// textures must hold one texture per object, each layer TxWidth square.
void RunProjectionBake(const TOBJStates& model, const Bitmap& source, std::vector<TTxClass>& textures,
                       const TProjectionBakeSettings& settings, IStageControl& control);

// The first part of the bake: for "Sunrays" (and TxWidth >= 1) the depth map of side SoDir
// and from it every object's mask; for "X-ray" none (an empty list). Progress 100 units
// for the depth map; a stop ends the depth map early, the masks are still made.
TTexelMasks ProjectionMasks(const TOBJStates& model, const TProjectionBakeSettings& settings, IStageControl& control);
// The texel pass: layer SoDir of every object made visible and painted with the source
// where masks allow it, the rest transparent, then bled outward twice. Progress from the
// status found on entry, 100 units per object. False when stopped. objectBaked, when given,
// hears of every object finished.
bool BakeProjection(const TOBJStates& model, const Bitmap& source, std::vector<TTxClass>& textures,
                    const TProjectionBakeSettings& settings, const TTexelMasks& masks, IStageControl& control,
                    const TObjectBaked& objectBaked = {});

// The colour of the placed source at side-view point (sx, sy); transparent black outside
// the placement, for a source of size 0, for a placement of size 0 and for a point that is
// not finite. The placement's corner (XOffset, YOffset) samples the centre of the top-left
// pixel, the opposite corner that of the bottom-right pixel; between them the four channels
// are interpolated bilinearly and rounded half away from zero.
TAlphaColor SampleSource(const Bitmap& source, const TSoRect& placement, double sx, double sy);

} // namespace velura
