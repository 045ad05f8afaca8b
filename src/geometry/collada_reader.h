// The COLLADA reader: the geometry instances of the visual scenes with their matrices, each
// instance's material followed through its effect to a texture image, and one object per
// texture name holding the triangles of every instance that uses it.
#pragma once

#include "geometry/model.h"
#include "platform/message_sink.h"

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace velura {

// What a document may make the reader build. The faces of a model cost 216 bytes each and a
// small file can instance one mesh many times, so the total is bounded on its own; within
// it the memory budget decides.
struct TColladaLimits {
    std::size_t maxFaces = std::size_t{1} << 25;
};

// Largest file the reader takes in.
inline constexpr std::size_t ColladaMaxFileBytes = std::size_t{4} << 30;

// Reads a .dae file into model (emptied first). 1 on success: every object has its name,
// face count, positions, texture coordinates (v turned) and corner normals (negated and
// turned by the instance's matrix); face normals are left to the caller. A file, document
// tree (with its number arrays) or model that would take more than the memory budget is
// refused before it is read or built.
// Texture names are cut to MaxNameBytes, with one warning. -1 on failure, after showing
// "Collada Read Error: " ... once through messages; the model is then empty.
int ReadCOLLADAFile(TOBJStates& model, const std::filesystem::path& file, IMessageSink& messages);

// The same over the bytes of a document, which the XML parser works on in place; fileName
// (may be empty) is named in refusals and warnings.
int ReadCOLLADAData(TOBJStates& model, std::string bytes, IMessageSink& messages, const TColladaLimits& limits = {},
                    std::string_view fileName = {});

} // namespace velura
