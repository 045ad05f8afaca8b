// Changing the size of bitmaps: the separable resampler with integer weights (filters 1 to 8:
// 1 Triangle, 2 Hermite, 3 Bell, 4 B-spline, 5 Lanczos3, 6 Mitchell, 7 Box, 8 Linear) and
// the fast bilinear/averaging resampler (filter 9). Results never depend on the number of
// threads used.
#pragma once

#include "imaging/bitmap.h"

namespace velura {

inline constexpr int FilterLanczos3 = 5;
inline constexpr int FilterBox = 7;
inline constexpr int FilterFast = 9;

// Sizes destination to w x h (-1: keep the aspect ratio from the other side; 0: the source's
// own size) and fills it from source with the filter. Does nothing for an empty source or
// when both w and h are negative. A size that ImageSizeAllowed refuses throws
// std::length_error before anything is allocated; the destination stays as it was.
// Source and destination may be the same bitmap.
void ResizeTo(const Bitmap& source, Bitmap& destination, int w, int h, int filter);
// An exact copy when the sizes are equal, otherwise Resample (or ResampleFast for filter 9).
void CopyResized(const Bitmap& source, Bitmap& destination, int filter);
// Fills the already sized destination with filter 1..8 (9 goes to ResampleFast). Any other
// filter number (0, 10 and 11 included: nothing uses them) leaves the destination as it was,
// as does a source of one pixel or none.
void Resample(const Bitmap& source, Bitmap& destination, int filter);
// Fills the already sized destination with the fast resampler.
void ResampleFast(const Bitmap& source, Bitmap& destination);

} // namespace velura
