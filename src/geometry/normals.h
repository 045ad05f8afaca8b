// Face normals and corner normals of a model.
#pragma once

#include "geometry/model.h"
#include "platform/progress.h"

namespace velura {

// np of every valid face: Normalize(Cross(Normalize(v2 - v0), Normalize(v1 - v0))).
void CalcFaceNormals(TOBJStates& model);
// np of degenerate faces from their corner normals (the mean is not normalised).
void FixDegenerateNormals(TOBJStates& model);
// CalcFaceNormals then FixDegenerateNormals; corner normals stay as read.
void CalcFaceAndFixNormals(TOBJStates& model);
// Face normals, then every corner normal from the faces of its object that share its
// position (SameDbl3D), then FixDegenerateNormals. Progress runs from 0 to Count x 20.
// Bit-identical to comparing every corner with every corner, in linear expected time.
void CalcSmoothNormals(TOBJStates& model, IProgress& progress);
// The face normals CalcSmoothNormals gives, bit for bit, with only the corner normals that
// a repair reads smoothed: those of the degenerate faces. The other corner normals stay as
// read. For a model whose corner normals nothing will shade by; no progress is reported.
void CalcSmoothFaceNormals(TOBJStates& model);

} // namespace velura
