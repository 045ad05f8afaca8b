// What an OBJ read may build: the face limit and the memory its model and entry lists take,
// weighed before anything is allocated for them.
#pragma once

#include "geometry/dbl3d.h"
#include "geometry/model_budget.h"
#include "geometry/obj_passes.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace velura::obj_detail {

// Where the face count first passes the limit: the offset of that face line, or NoLine.
std::size_t LineOverFaceLimit(std::string_view text, const std::vector<TRange>& ranges, std::uint64_t maxFaces);

// A few bytes of text can ask for far more: a fan corner of two bytes makes a face of 216
// and an entry line of three an entry of 24. What loading a model of these faces and entries
// takes.
constexpr std::uint64_t OBJLoadBytes(std::uint64_t faces, std::size_t positions, std::size_t texCoords,
                                     std::size_t normals) noexcept
{
    const std::uint64_t entryBytes = std::uint64_t{positions} * sizeof(TDbl3D) + std::uint64_t{texCoords} * sizeof(TDbl2D)
                                     + std::uint64_t{normals} * sizeof(TDbl3D);
    return ModelLoadBytes(faces, entryBytes);
}

} // namespace velura::obj_detail
