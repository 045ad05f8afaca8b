// Pixel operations shared by the texture, the codecs and the bakes.
#pragma once

#include "imaging/bitmap.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace velura {

struct TRectF {
    float Left = 0, Top = 0, Right = 0, Bottom = 0;
};

// Draws source, resized to rect with the filter, over destination with alpha x opacity;
// the destination's alpha stays. Pixels of the rectangle that fall outside the destination
// are skipped. Opacity is taken within 0..1 (NaN as 0). A rectangle narrower or lower than
// one pixel, not finite, or larger than ImageSizeAllowed permits draws nothing.
void DrawLayer(Bitmap& destination, const Bitmap& source, TRectF rect, float opacity, int filter);
// Every pixel's alpha becomes value; colours stay.
void SetAlpha(Bitmap& bitmap, std::uint8_t value);
constexpr TAlphaColor MakeColor(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a)
{
    return (TAlphaColor{a} << 24) | (TAlphaColor{r} << 16) | (TAlphaColor{g} << 8) | TAlphaColor{b};
}
// Fills fully transparent pixels within two pixels of visible ones (wrapping at the edges)
// with the un-premultiplied mean of those neighbours.
void EdgePadding(Bitmap& bitmap);
// The same round of padding from one bitmap into another of its size (resized when it is
// not), every pixel of to written: two bitmaps used in turn pad twice without a copy.
void EdgePaddingInto(const Bitmap& from, Bitmap& to);
// That round into the listed rows of to only, each row as EdgePaddingInto writes it; the
// other rows of to stay as they are. Does nothing when to is not of from's size or a row
// lies outside it.
void EdgePaddingRowsInto(const Bitmap& from, Bitmap& to, std::span<const int> rows);
// Columns begin .. end - 1 of a row.
struct TColumnSpan {
    int begin = 0, end = 0;
    friend bool operator==(const TColumnSpan&, const TColumnSpan&) = default;
};
// That round into some columns of the listed rows of to only: row rows[k] in spans
// spanStart[k] .. spanStart[k + 1] - 1 (spanStart has one more entry than rows; each span
// inside the row and not empty), each pixel as EdgePaddingInto writes it. Does nothing when
// to is not of from's size or a row or span lies outside it.
void EdgePaddingSpansInto(const Bitmap& from, Bitmap& to, std::span<const int> rows, std::span<const std::size_t> spanStart,
                          std::span<const TColumnSpan> spans);
// Kind 0 turns the source a quarter clockwise, 1 mirrors it left to right, 2 top to bottom;
// then the preview is remade at 256 x 256 with the Box filter.
void TransformSourceImage(int kind, Bitmap& source, Bitmap& preview);

} // namespace velura
