// The models several benchmarks share, made once per process.
#pragma once

#include "geometry/model.h"
#include "imaging/bitmap.h"

#include <functional>

namespace velura::bench {

// A torus of rings x segments quads, two faces each, with the corner of ring r and segment s
// at point(r, s) for r in 0 .. rings and s in 0 .. segments, its texture at (r / rings,
// s / segments). Face normals set.
TOBJStates TorusMesh(int rings, int segments, const std::function<TDbl3D(int r, int s)>& point);
// A torus of rings x segments quads with its texture wrapped once around each way; the last
// row and column of quads reach u = 1 and v = 1 rather than wrapping to 0. Face normals set.
TOBJStates UvTorus(int rings, int segments);
// UvTorus(250, 200): 100,000 faces.
const TOBJStates& Torus100k();
// A 512 x 512 opaque source of two gradients, the bakes' benchmarks' source.
Bitmap GradientSource();
// The default sphere as the program loads it.
const TOBJStates& DefaultSphere();

} // namespace velura::bench
