// Sculpt maps: images whose red, green and blue encode the positions of a grid of surface
// points, made into one object of 2048 triangles.
#pragma once

#include "geometry/model.h"
#include "imaging/bitmap.h"

#include <filesystem>

namespace velura {

// Reads the image file as a sculpt map into object: 2 on success, -1 when the file is no
// usable sculpt map (nothing is then written to the object). modelKind becomes 0 for an
// image tagged by this program (every PNG or BMP) and 1 for any other TGA, as soon as the
// image has loaded.
int ReadSculptMap(TOBJState& object, const std::filesystem::path& file, TModelKind& modelKind);

// The same on an image already loaded, with its tag (1 this program's, 0 another's).
int SculptMapFromImage(TOBJState& object, const Bitmap& image, int tag, TModelKind& modelKind);

} // namespace velura
