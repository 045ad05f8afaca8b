// Mipmap levels by a box filter.
#include "imaging/mip_levels.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>

namespace velura {

namespace {

// The rounded mean of n pixels (n = 1, 2 or 4) channel by channel.
TAlphaColor Mean(const TAlphaColor* pixels, unsigned n)
{
    TAlphaColor out = 0;
    for (unsigned shift = 0; shift < 32; shift += 8) {
        unsigned sum = 0;
        for (unsigned i = 0; i < n; ++i)
            sum += (pixels[i] >> shift) & 0xFFu;
        // Adding n / 2 rounds halves up: 0, 0, 1, 1 gives (2 + 2) / 4 = 1. The largest case, (1020
        // + 2) / 4 = 255, still fits its byte, so no channel spills into the next.
        out |= ((sum + n / 2) / n) << shift;
    }
    return out;
}

// Row y of the next level of image into half.
void HalveRow(const Bitmap& image, Bitmap& half, int y)
{
    const int w = image.Width(), h = image.Height();
    const int hw = half.Width();
    // A side of one pixel has no second pixel to pair with. Step 1 makes both positions of the
    // pair coincide there, which keeps the reads inside the image.
    const int stepX = w > 1 ? 2 : 1, stepY = h > 1 ? 2 : 1;
    const TAlphaColor* top = image.Row(y * stepY);
    const TAlphaColor* bottom = image.Row(y * stepY + stepY - 1);
    TAlphaColor* out = half.Row(y);
    for (int x = 0; x < hw; ++x) {
        const int x0 = x * stepX, x1 = x0 + stepX - 1;
        if (stepX == 2 && stepY == 2) {
            const TAlphaColor four[4]{top[x0], top[x1], bottom[x0], bottom[x1]};
            out[x] = Mean(four, 4);
        } else {
            // At least one side is a single pixel here. For a 1 x 1 image both entries are the
            // same pixel, and its mean is that pixel again.
            const TAlphaColor two[2]{top[x0], stepX == 2 ? top[x1] : bottom[x0]};
            out[x] = Mean(two, 2);
        }
    }
}

} // namespace

Bitmap HalveImage(const Bitmap& image)
{
    if (image.IsEmpty())
        return {};
    Bitmap half(std::max(1, image.Width() / 2), std::max(1, image.Height() / 2));
    // Each task writes its own rows of half and only reads image, so no locking is needed.
    tbb::parallel_for(tbb::blocked_range<int>(0, half.Height(), 16), [&](const tbb::blocked_range<int>& rows) {
        for (int y = rows.begin(); y != rows.end(); ++y)
            HalveRow(image, half, y);
    });
    return half;
}

std::vector<int> HalvedRows(std::span<const int> rows, int height)
{
    std::vector<int> halved;
    const int last = std::max(1, height / 2) - 1;
    for (const int y : rows) {
        const int at = height > 1 ? y / 2 : y;
        if (at > last)
            continue; // the odd last row is left out
        // Ascending input puts equal results next to each other, so comparing with the last one
        // removes duplicates. With height 7, rows 1, 2, 3, 6 map to 0, 1, 1, 3; 3 lies past last =
        // 2, which leaves 0, 1.
        if (halved.empty() || halved.back() != at)
            halved.push_back(at);
    }
    return halved;
}

void HalveImageRows(const Bitmap& image, Bitmap& half, std::span<const int> rows)
{
    if (image.IsEmpty() || half.Width() != std::max(1, image.Width() / 2) || half.Height() != std::max(1, image.Height() / 2))
        return;
    // Every row is checked before the first is written, so a bad list leaves half unchanged.
    for (const int y : rows)
        if (y < 0 || y >= half.Height())
            return;
    // The rows must be distinct, as HalvedRows returns them: a repeated row could be written by
    // two threads at once.
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, rows.size(), 16), [&](const tbb::blocked_range<std::size_t>& r) {
        for (std::size_t k = r.begin(); k != r.end(); ++k)
            HalveRow(image, half, rows[k]);
    });
}

} // namespace velura
