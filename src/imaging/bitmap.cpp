// Bitmap storage.
#include "imaging/bitmap.h"

#include <algorithm>

namespace velura {

void Bitmap::SetSize(int width, int height)
{
    width_ = std::max(width, 0);
    height_ = std::max(height, 0);
    pixels_.assign(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_), 0u);
}

void Bitmap::Clear(TAlphaColor color) { std::fill(pixels_.begin(), pixels_.end(), color); }

} // namespace velura
