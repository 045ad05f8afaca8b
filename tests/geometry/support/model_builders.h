// Small models for the geometry tests, and a comparison of models bit for bit (NaN included).
#pragma once

#include "geometry/model.h"

#include <string>
#include <vector>

namespace velura::test {

TObjFace Face(TDbl3D a, TDbl3D b, TDbl3D c);
TOBJState Object(std::string name, std::vector<TObjFace> faces);
TOBJStates Model(std::vector<TOBJState> objects);

// Twelve triangles on the surface of the box lo..hi.
std::vector<TObjFace> BoxFaces(TDbl3D lo, TDbl3D hi);

// A closed torus of rings x segments quads (2 rings segments triangles) whose neighbouring
// quads share their corner positions exactly.
TOBJState Torus(int rings, int segments);

// The largest double above x0 that SameDbl3D still takes for x0 on one axis; the next double
// up is the first it refuses.
double LargestWithinTolerance(double x0);

// "" when both models hold the same bits in every face, else where they first differ.
std::string FirstBitDifference(const TOBJStates& a, const TOBJStates& b);

} // namespace velura::test
