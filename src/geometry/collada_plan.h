// The first phase of a COLLADA read: while the file and its tree are in memory, the instances
// of the visual scenes are listed, materials resolved to texture names, and every primitive
// element turned into references to number arrays parsed once each. The plan that results
// holds no reference into the document.
#pragma once

#include "geometry/collada_message.h"
#include "geometry/collada_reader.h"
#include "geometry/dbl3d.h"
#include "geometry/text_words.h"
#include "platform/files.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velura::collada_detail {

enum class PrimitiveKind { Triangles, Polylist };

inline const char* ElementName(PrimitiveKind kind) { return kind == PrimitiveKind::Triangles ? "triangles" : "polylist"; }

// A float_array as parsed; its words count only when they number exactly its count.
struct FloatArray {
    bool counted = false;
    TNumberArray<double> values;
};

// What one primitive element yields, the same for every instance of its mesh.
struct Primitive {
    bool filled = false; // the index table could be read
    std::size_t count = 0;
    const TNumberArray<std::int32_t>* indices = nullptr; // count x 9 words of p
    std::array<std::size_t, 3> offsets{};               // position, normal, texture
    const TNumberArray<double>* positions = nullptr;     // (x, y, z) triples
    const TNumberArray<double>* normals = nullptr;       // file normals, negated on use
    const TNumberArray<double>* texcoords = nullptr;     // (u, v) pairs, v turned on use
    bool noVertexSource = false, noNormalSource = false, noUVMap = false;
    std::optional<std::string> error; // raised when this element is read
};

// One primitive element to build into an object, with its instance's transforms.
struct BuildStep {
    std::size_t object = 0;
    std::size_t base = 0;
    TDbl4x4 transform, linear;
    const Primitive* primitive = nullptr;
};

// What the second phase needs; it holds no reference into the document.
struct Plan {
    std::size_t namesCut = 0;
    std::vector<std::string> objectNames;
    std::vector<std::size_t> objectFaces;
    std::vector<BuildStep> steps;
    std::deque<FloatArray> floatArrays;
    std::deque<TNumberArray<std::int32_t>> indexTables;
    std::deque<Primitive> primitives;
};

// Phase one. Refuses a document over the memory budget before parsing it, parses bytes in
// place and walks the tree into plan, collecting message lines in the order they arise; an
// error that ends the read is thrown as ReadError. The bytes and the tree die here, before
// any face is built.
void PlanRead(std::string bytes, MessageText& message, Plan& plan, const TColladaLimits& limits,
              std::string_view fileName);
// The same for the bytes of a file read into a block of their own.
void PlanRead(TFileBytes bytes, MessageText& message, Plan& plan, const TColladaLimits& limits,
              std::string_view fileName);

} // namespace velura::collada_detail
