// Aging Metal, second step: faces grouped into regions across their smooth edges and
// numbered in order of their first face, the degenerate faces one region of their own.
//
// The numbers are those of the step-by-step relabelling (fresh numbers in face order, a
// neighbour's whole region taking the face's number, then the two renumbering sweeps),
// reproduced with union-find in time linear in the model: the neighbour pairs come from the
// corner table (in parallel), the sweeps are simulated region by region. One quirk of the
// second sweep is kept: when every number below the largest survives the first pass and
// degenerate faces exist, the last region met is renumbered once per face it has, so its
// number (and K) lie above the count of regions; the region is still the last one.
#pragma once

#include "bake/sumi_edges.h"

#include <cstdint>

namespace velura {

// Sets Region of every face of sumi (as SumiClassifyEdges left it) and returns K: regions are
// numbered 0 .. K - 1, some numbers possibly unused (see above). sumi must be the
// classification of the model corners was made from.
std::int32_t SumiLabelRegions(const TSumiCorners& corners, TSumi& sumi);

} // namespace velura
