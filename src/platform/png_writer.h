// The PNG writer: 8-bit RGBA, as every reader takes it, made on all cores.
#pragma once

#include "platform/image_codecs.h"

#include <string>

namespace velura {

// The pixels as a PNG file: 8-bit RGBA, not interlaced, 100 dots per inch, rows filtered as
// libpng's default heuristic chooses (the filter with the least sum of absolute signed
// bytes), then deflated at zlib's level 5, or by run-length matching where a band's rows are
// all runs. The image is cut into bands of rows, each read, filtered and deflated in one task
// on all cores, so that no copy of the whole image is made; each band's output ends on a
// byte boundary (a sync flush) and starts from the 32 KiB of filtered rows before it as its
// dictionary, so the bands join into one zlib stream whose Adler-32 is combined from theirs.
// The bytes do not depend on the number of threads. The size must have passed the writers'
// checks.
std::string EncodePng(int width, int height, const PngRows& rows);
// The same of pixels in memory.
std::string EncodePng(PlatformPixels image);

} // namespace velura
