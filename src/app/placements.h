// The default placement of each side's source for each kind of model.
#pragma once

#include "geometry/model.h"
#include "geometry/side_axes.h"

namespace velura {

// Sets the default placement of one side for the model kind. A sculpt map tagged by this
// program (kind 0) gets a rectangle one 128th smaller than the unit square, shifted by one
// 128th on the bottom and top sides; kinds 1 and 2 get -1, -1, 2, 2; any other kind leaves
// the placement unchanged.
void ResetPlacement(TSoRects& rects, TModelKind kind, int side);
void ResetAllPlacements(TSoRects& rects, TModelKind kind);

} // namespace velura
