// The PNG writer: 8-bit RGBA, as every reader takes it, made on all cores.
#pragma once

#include "platform/image_codecs.h"

#include <string>

namespace velura {

// The pixels as a PNG file: 8-bit RGBA, not interlaced, 100 dots per inch, rows filtered as
// libpng's default heuristic chooses (the filter with the least sum of absolute signed
// bytes). The image is cut into bands of rows, each read, filtered and deflated in one task
// on all cores, so that no copy of the whole image is made: a band of which nine tenths or
// more are zeros after filtering by the run coder (run_deflate.h), any other by libdeflate
// at level 4. Each
// band is a stream of its own, made to go on after its last block (deflate_join.h), so that
// the bands join into one zlib stream whose Adler-32 is combined from theirs. The bytes do
// not depend on the number of threads. The size must have passed the writers' checks.
std::string EncodePng(int width, int height, const PngRows& rows);
// The same of pixels in memory.
std::string EncodePng(PlatformPixels image);

} // namespace velura
