// The Wavefront OBJ reader (its MTL material table is in geometry/mtl_reader.h). Faces are
// grouped into one object per texture file (or, without one, per material name); the file's
// normals only orient the triangles, the model's normals are computed afterwards by the caller.
#pragma once

#include "geometry/model.h"
#include "geometry/mtl_reader.h"
#include "platform/message_sink.h"
#include "platform/progress.h"

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace velura {

// The result codes of the readers.
inline constexpr int ReadResultOK = 2;
inline constexpr int ReadResultFailed = -1;

// The warning shown, followed directly by the offending line, when a read fails.
inline constexpr std::string_view OBJLineErrorMessage = "Following line can't be read. :";

// Largest file the readers accept.
inline constexpr std::size_t MaxModelFileBytes = std::size_t{4} << 30;
// A model of more faces fails on the face line that passes the limit: every face costs over
// 200 bytes, while a fan corner in the file may cost two.
inline constexpr std::size_t MaxOBJFaces = std::size_t{1} << 25;

struct TOBJReadOptions {
    // Line ranges parsed in parallel; any size gives the same model, only speed changes.
    // 0: chosen from the text's size and the number of threads (OBJRangeBytes).
    std::size_t chunkBytes = 0;
    std::size_t maxFaces = MaxOBJFaces;
};

// Reads OBJ text already in memory. A byte-order mark selects UTF-8 or UTF-16 (decoded to
// UTF-8); text without one is taken byte for byte. Lines end at CR LF, LF or CR; the words
// of a line end at its first NUL. A triangle is turned to face against the file's normals
// only when all three corners name a normal. A model whose entries and faces would take more
// than the memory budget is refused before they are allocated. Object and material names are
// cut to MaxNameBytes, with one warning. Returns ReadResultOK, or ReadResultFailed after
// showing the warning through messages; the model is then empty. An empty mtl source reads
// no MTL file. fileName (may be empty) is named in refusals and warnings.
int ReadOBJText(TOBJStates& model, std::string text, const TMTLSource& mtl, IMessageSink& messages,
                const TOBJReadOptions& options = {}, std::string_view fileName = {});

// Reads the OBJ file and the MTL file its last mtllib line that names an existing file
// gives; a file larger than the memory budget is refused before it is read. The progress indicator is accepted and not used.
int ReadOBJFile(TOBJStates& model, const std::filesystem::path& file, IProgress& progress,
                IMessageSink& messages);

} // namespace velura
