// The one entry through which a model file replaces the loaded model: the reader chosen by
// the extension, normals and texture placement completed, the default sphere on failure.
#pragma once

#include "geometry/model.h"
#include "platform/message_sink.h"
#include "platform/progress.h"

#include <filesystem>

namespace velura {

// What ReadModelFile made of the file.
enum class TModelRead {
    Read,        // the file's model
    DefaultSphere, // the file could not be read; the default sphere stands in
};

// Whether the normals are computed after reading: a caller that reads only the positions (a
// summary of the model) leaves them as the reader left them, and is spared the smoothing; one
// that never shades by corner normals (a bake from the sides) takes the face normals alone,
// every one as Computed makes it, and is spared the smoothing of the corners no repair reads.
enum class TModelNormals {
    Computed,
    Skipped,
    FacesOnly,
};

// Fills model from the file by its extension (.obj, .dae, and .tga/.png/.bmp sculpt maps,
// case-insensitive), or with the default sphere when no model could be read. modelKind tells
// which kind was loaded. Readers show their own warnings through messages. The default sphere
// always has its normals.
TModelRead ReadModelFile(TOBJStates& model, const std::filesystem::path& file, TModelKind& modelKind,
                         IProgress& progress, IMessageSink& messages,
                         TModelNormals normals = TModelNormals::Computed);

} // namespace velura
