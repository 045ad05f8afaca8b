// The oracle of the projection bake: the literal depth map, visibility and texel pass, one
// thread, no cancellation; it shares with the engine only the source sampling and the
// bitmap operations (tested on their own).
#pragma once

#include "bake/projection_bake.h"
#include "geometry/model.h"
#include "imaging/bitmap.h"
#include "imaging/tx_class.h"

#include <vector>

namespace velura::test {

void LiteralProjectionBake(const TOBJStates& model, const Bitmap& source, std::vector<TTxClass>& textures,
                           const TProjectionBakeSettings& settings);

} // namespace velura::test
