// The models several benchmarks share, made once per process.
#pragma once

#include "geometry/model.h"

namespace velura::bench {

// A torus of rings x segments quads with its texture wrapped once around each way; the last
// row and column of quads reach u = 1 and v = 1 rather than wrapping to 0. Face normals set.
TOBJStates UvTorus(int rings, int segments);
// UvTorus(250, 200): 100,000 faces.
const TOBJStates& Torus100k();
// The default sphere as the program loads it.
const TOBJStates& DefaultSphere();

} // namespace velura::bench
