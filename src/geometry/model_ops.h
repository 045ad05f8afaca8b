// Whole-model operations: clearing, normalising into the cube -1..1, copying and turning by
// the three rotation angles of the settings (degrees, applied about x, then y, then z).
#pragma once

#include "geometry/model.h"

#include <cstddef>

namespace velura {

struct TRotation {
    double X = 0, Y = 0, Z = 0; // degrees
};

// The faces an operation may touch: c, but never more than f holds and never negative.
std::size_t ValidFaceCount(const TOBJState& object) noexcept;

// Frees every object's faces, Count 0.
void ClearModel(TOBJStates& model);
// Centres the bounding box on the origin and scales its longest side to run from -1 to 1.
// Does nothing for a model without objects, faces or extent.
void NormalizeModel(TOBJStates& model);
// Destination becomes a copy of source (objects, names, face counts, UV profiles), turned.
void CopyModel(const TOBJStates& source, TOBJStates& destination, TRotation rotation);
// The model becomes what CopyModel would make of it, in place: no second model is made.
void TurnModel(TOBJStates& model, TRotation rotation);
// Copies v, t, n, np of every face from source into destination (of the same shape) and
// turns positions and normals; texture coordinates are not turned, nothing is normalised.
void RotateModelCopy(const TOBJStates& source, TOBJStates& destination, TRotation rotation);

} // namespace velura
