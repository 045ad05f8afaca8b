// The oracle of the Aging Metal effect: every step as the rules read, all pairs compared,
// the whole model rescanned for every smooth edge and every relabelling, the rings found by
// walking the region's faces again for every ring. Quadratic; for small models only.
#pragma once

#include "bake/sumi_edges.h"
#include "geometry/model.h"
#include "imaging/tx_class.h"

#include <cstdint>
#include <vector>

namespace velura::test {

float LiteralSumiEdgeValue(const TOBJStates& model, TDbl3D A, TDbl3D B, TDbl3D n, float SumiEdge);
TSumi LiteralSumiClassifyEdges(const TOBJStates& model, float SumiEdge);
std::int32_t LiteralSumiLabelRegions(const TOBJStates& model, TSumi& sumi);

// Maps [x][y] as x * N + y.
void LiteralSumiDrawEdgeLines(const TOBJState& object, const std::vector<TSumiFace>& sumiObject, int N,
                              std::vector<double>& Dm);
void LiteralSumiDistance(std::int32_t K, const TOBJState& object, const std::vector<TSumiFace>& sumiObject, int N,
                         std::vector<double>& Dm);

// The whole pass (lines on the same canvas as the program's); stop: the stop is found set at
// face stopAtFace of object stopAtObject (none when negative).
void LiteralSumiShade(const TOBJStates& model, const TSumiSettings& s, int N, std::vector<TTxClass>& textures,
                      int stopAtObject = -1, int stopAtFace = -1);

} // namespace velura::test
