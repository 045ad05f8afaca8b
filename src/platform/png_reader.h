// The fast path of PNG reading: the most common files decoded in one piece with libdeflate.
#pragma once

#include "platform/image_codecs.h"
#include "platform/image_structure.h"

#include <cstdint>
#include <string_view>

namespace velura {

// Decodes 8-bit RGB and RGBA files, not interlaced and without a transparent colour (tRNS),
// as Qt's reader decodes them: the image data inflated in one piece, unfiltered, and handed
// over as ARGB words (RGB with alpha 255) through allocate, which is called only once the
// pixels are known good. bytes must have passed CheckPngChunks, which filled layout.
// False, before allocate is called, for every other file, for image data that does not
// inflate to exactly the rows the header declares or that holds an unknown filter, and
// when its working memory with otherBytes does not fit the memory budget: the caller then
// hands the file to Qt's reader, which gives its own verdict.
bool DecodePngDirect(std::string_view bytes, const PngLayout& layout, std::uint64_t otherBytes,
                     const PixelAllocator& allocate);

} // namespace velura
