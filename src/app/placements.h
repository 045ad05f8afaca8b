// Placement of each side's source in side-view units, and its default for each kind of model.
#pragma once

#include "geometry/model.h"

#include <array>

namespace velura {

struct TSoRect {
    double XOffset = -1, YOffset = -1, XSize = 2, YSize = 2;
    friend bool operator==(const TSoRect&, const TSoRect&) = default;
};
using TSoRects = std::array<TSoRect, 6>;

// Sets the default placement of one side for the model kind. A sculpt map tagged by this
// program (kind 0) gets a rectangle one 128th smaller than the unit square, shifted by one
// 128th on the bottom and top sides; kinds 1 and 2 get -1, -1, 2, 2; any other kind leaves
// the placement unchanged.
void ResetPlacement(TSoRects& rects, TModelKind kind, int side);
void ResetAllPlacements(TSoRects& rects, TModelKind kind);

} // namespace velura
