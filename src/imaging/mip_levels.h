// The smaller images of a texture's mipmap chain, made on all cores: a software GL makes
// them on one thread and takes several times as long as the upload itself.
#pragma once

#include "imaging/bitmap.h"

#include <span>
#include <vector>

namespace velura {

// The next level of a mipmap chain: max(1, w / 2) x max(1, h / 2) pixels, each the rounded
// mean of the 2 x 2 pixels it covers (channel by channel; of 1 x 2 or 2 x 1 along a side
// of one pixel). An odd last column or row is left out, as the levels' sizes leave it. An
// empty image gives an empty one.
Bitmap HalveImage(const Bitmap& image);
// The rows of the next level that rows (ascending) of an image height rows high go into,
// ascending, each once.
std::vector<int> HalvedRows(std::span<const int> rows, int height);
// The listed rows (ascending) of half, the next level of image, made again as HalveImage
// makes them; nothing happens when half is not of that level's size or a row lies outside.
void HalveImageRows(const Bitmap& image, Bitmap& half, std::span<const int> rows);

} // namespace velura
