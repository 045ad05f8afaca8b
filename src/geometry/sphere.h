// The default sphere: radius 1 about the origin, 32 x 32 quads as 2048 triangles.
#pragma once

#include "geometry/model.h"
#include "platform/progress.h"

namespace velura {

// Fills one object with the sphere ("Sphere", 2048 faces, UV profile 1, 1, 0, 0).
void MakeSphere(TOBJState& object);
// The model becomes the one sphere object.
void SetDefaultSphere(TOBJStates& model);
// ModelKind 2, SetDefaultSphere, CalcSmoothNormals.
void LoadDefaultSphere(TOBJStates& model, TModelKind& modelKind, IProgress& progress);

} // namespace velura
