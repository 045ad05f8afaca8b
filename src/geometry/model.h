// The in-memory model: a list of objects, each a named list of independent triangles with
// their own corner positions, texture coordinates and normals (no shared vertex table).
// Conventions: z is up; texture v runs downward from the top row; face and corner normals
// point into the model; corners are compared only through SameDbl3D.
#pragma once

#include "geometry/dbl3d.h"

#include <cstdint>
#include <string>
#include <vector>

namespace velura {

using T3Dbl3D = std::array<TDbl3D, 3>;
using T3Dbl2D = std::array<TDbl2D, 3>;

// One triangle.
struct TObjFace {
    T3Dbl3D v{}; // corner positions
    T3Dbl2D t{}; // texture coordinate of each corner
    T3Dbl3D n{}; // corner normals
    TDbl3D np{}; // face normal
    friend bool operator==(const TObjFace&, const TObjFace&) = default;
};

// Texture placement of one object: scale about the image centre, then offset in images.
struct TUVProf {
    double ScaleX = 1, ScaleY = 1, OffsetX = 0, OffsetY = 0;
    friend bool operator==(const TUVProf&, const TUVProf&) = default;
};
using TUVProfs = std::vector<TUVProf>;

struct TOBJState {
    std::string name;
    std::int32_t c = 0;         // number of valid faces; f.size() == c once a reader has finished
    std::vector<TObjFace> f;
    TUVProf UVProf;
    friend bool operator==(const TOBJState&, const TOBJState&) = default;
};

struct TOBJStates {
    std::vector<TOBJState> CS; // the objects, in reader order
    std::int32_t Count = 0;    // == CS.size()
    friend bool operator==(const TOBJStates&, const TOBJStates&) = default;
};

// Which kind of model is loaded; it chooses the default source placements.
//   0 sculpt map with colour mapping A (tagged by this program, or any PNG/BMP sculpt map)
//   1 any other (TGA) sculpt map
//   2 mesh (OBJ, COLLADA) or the default sphere
using TModelKind = std::uint8_t;
inline constexpr TModelKind ModelKindMesh = 2;

} // namespace velura
