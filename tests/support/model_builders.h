// Models the tests build: faces, objects and models from their parts, the default sphere,
// random triangles, a box and a torus, and a comparison of models bit for bit (NaN
// included). Every builder returns a fresh value; none holds state.
#pragma once

#include "geometry/model.h"

#include <cstdint>
#include <string>
#include <vector>

namespace velura::test {

// A face with the given corners and texture coordinates (by default (0, 0), (1, 0), (0, 1));
// normals unset.
TObjFace Face(TDbl3D a, TDbl3D b, TDbl3D c);
TObjFace Face(TDbl3D a, TDbl3D b, TDbl3D c, TDbl2D ta, TDbl2D tb, TDbl2D tc);
// An object of the faces, c = their count; the second is named "Object".
TOBJState Object(std::string name, std::vector<TObjFace> faces);
TOBJState Object(std::vector<TObjFace> faces);
// The objects as a model, Count = their count; faces kept as they are.
TOBJStates Model(std::vector<TOBJState> objects);
// The same with every object's c set to its face count and the face normals computed
// (CalcFaceNormals), as the bakes expect a read model.
TOBJStates ModelWithFaceNormals(std::vector<TOBJState> objects);

// The default sphere with its normals, as the program shows it without a model file.
TOBJStates SphereModel();

// count random triangles inside the cube -1..1, texture coordinates drawn from uvLo..uvHi
// (beyond 0..1 they wrap), a few of them collinear in texture space; normals unset.
TOBJState RandomTriangles(std::uint32_t seed, int count, double uvLo, double uvHi);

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
