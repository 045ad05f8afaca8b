// Bitmap storage.
#include "imaging/bitmap.h"

#include <algorithm>

namespace velura {

void Bitmap::SetSize(int width, int height)
{
    width_ = std::max(width, 0);
    height_ = std::max(height, 0);
    // Always a fresh list: zero from its allocation, where one reused would have to be cleared.
    TPixelList fresh(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_));
    pixels_.swap(fresh);
}

void Bitmap::Clear(TAlphaColor color) { std::fill(pixels_.begin(), pixels_.end(), color); }

} // namespace velura
