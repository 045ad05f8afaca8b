// The image an object shows in the 3D preview: its merged texture repeated and shifted by
// the object's UV profile, as the texture repeats on its faces in the virtual world.
#pragma once

#include "geometry/model.h"
#include "imaging/bitmap.h"

namespace velura {

// A new image of the merged image's size holding the tiles of the merged image scaled by
// ScaleX, ScaleY about the centre and shifted by OffsetX, OffsetY whole images. The profile
// 1, 1, 0, 0 gives the merged image itself, handed back without a copy when it is moved in.
Bitmap BuildPreviewTexture(Bitmap merged, const TUVProf& profile);

} // namespace velura
