// The rows of a texture's merged image, made where they are needed: a save encodes them band
// by band as they come, without the whole merged image in memory.
#pragma once

#include "imaging/bitmap.h"

#include <cstddef>
#include <vector>

namespace velura {

class TTxClass;

// The texture's merged image without the grid, as MeargedBitmap32 makes it: the background,
// then every visible layer that holds pixels drawn over it in index order with its alpha,
// the background's alpha kept. A layer of another size than side x side is resampled with
// Lanczos3 once, when this is made; the others are read where they are, so the texture must
// stay as it is while this is in use. Rows may be asked for on several threads at once.
class TMergedRows {
public:
    TMergedRows(const TTxClass& texture, int side);

    int Side() const noexcept { return side_; }
    // Rows first .. end - 1 of the merged image into out, Side() words a row.
    void Rows(int first, int end, TAlphaColor* out) const;

private:
    int side_ = 0;
    TAlphaColor background_ = 0;
    std::vector<Bitmap> resized_;
    std::vector<const TAlphaColor*> layers_;
};

// n pixels of a layer drawn over d at opacity 1: each colour channel becomes
// trunc((d * (255 - a) + s * a) / 255), d's alpha stays.
void BlendRow(TAlphaColor* d, const TAlphaColor* s, std::size_t n);

} // namespace velura
