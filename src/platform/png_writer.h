// The PNG writer: 8-bit RGBA, as every reader takes it, made on all cores.
#pragma once

#include "platform/image_codecs.h"

#include <string>

namespace velura {

// The pixels as a PNG file: 8-bit RGBA, not interlaced, 100 dots per inch, rows filtered as libpng's default
// heuristic chooses (the filter with the least sum of absolute signed bytes) and deflated at
// zlib's default level. The rows are filtered on all cores, then their bytes are cut into
// bands deflated on all cores; each band's output ends on a byte boundary (a sync flush) and
// starts from the 32 KiB before it as its dictionary, so the bands join into one zlib stream
// whose Adler-32 is combined from theirs. The image must have passed the writers' checks.
std::string EncodePng(PlatformPixels image);

} // namespace velura
