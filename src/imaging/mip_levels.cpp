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
        out |= ((sum + n / 2) / n) << shift;
    }
    return out;
}

} // namespace

Bitmap HalveImage(const Bitmap& image)
{
    if (image.IsEmpty())
        return {};
    const int w = image.Width(), h = image.Height();
    const int hw = std::max(1, w / 2), hh = std::max(1, h / 2);
    const int stepX = w > 1 ? 2 : 1, stepY = h > 1 ? 2 : 1;
    Bitmap half(hw, hh);
    tbb::parallel_for(tbb::blocked_range<int>(0, hh, 16), [&](const tbb::blocked_range<int>& rows) {
        for (int y = rows.begin(); y != rows.end(); ++y) {
            const TAlphaColor* top = image.Row(y * stepY);
            const TAlphaColor* bottom = image.Row(y * stepY + stepY - 1);
            TAlphaColor* out = half.Row(y);
            for (int x = 0; x < hw; ++x) {
                const int x0 = x * stepX, x1 = x0 + stepX - 1;
                if (stepX == 2 && stepY == 2) {
                    const TAlphaColor four[4]{top[x0], top[x1], bottom[x0], bottom[x1]};
                    out[x] = Mean(four, 4);
                } else {
                    const TAlphaColor two[2]{top[x0], stepX == 2 ? top[x1] : bottom[x0]};
                    out[x] = Mean(two, 2);
                }
            }
        }
    });
    return half;
}

} // namespace velura
