// Plain single-threaded versions of the weighted resampler, the fast resampler, layer drawing
// and edge padding, written step by step with no tuning, for the optimised code to be
// compared with byte for byte.
#pragma once

#include "imaging/bitmap.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace velura::oracle {

// Computes reference pixels one 8-bit channel at a time, unpacking words with Ch and repacking
// them with Pack. Lists uses Weight and Support to turn a filter number into weighted source
// pixels for each output position; Resample applies those lists to columns first, then to rows of
// the intermediate bitmap. ResampleFast makes the same two passes with interpolation or plain
// averages instead of lists, while DrawLayer and EdgePadding work on their bitmap in place.
// Results depend on the exact truncation, rounding and pass order, so rearranging the arithmetic
// can change bytes.
inline int Ch(TAlphaColor c, int i) { return static_cast<int>((c >> (8 * i)) & 0xFF); } // 0 b, 1 g, 2 r, 3 a
// Nothing is masked here, so each value must already lie in 0 to 255; 256 in v[0] would set the
// lowest bit of green.
inline TAlphaColor Pack(const int v[4])
{
    return static_cast<TAlphaColor>(v[0]) | static_cast<TAlphaColor>(v[1]) << 8 | static_cast<TAlphaColor>(v[2]) << 16
           | static_cast<TAlphaColor>(v[3]) << 24;
}

inline double Weight(int filter, double x)
{
    const double ax = std::fabs(x);
    auto sinc = [](double t) { return t == 0 ? 1.0 : std::sin(std::numbers::pi * t) / (std::numbers::pi * t); };
    switch (filter) {
    case 1: return ax < 1 ? 1 - ax : 0;
    case 2: return ax < 1 ? (2 * ax - 3) * x * x + 1 : 0;
    case 3: return ax < 0.5 ? 0.75 - x * x : ax < 1.5 ? 0.5 * (ax - 1.5) * (ax - 1.5) : 0;
    case 4: return ax < 1 ? 0.5 * ax * ax * ax - x * x + 2.0 / 3.0 : ax < 2 ? (2 - ax) * (2 - ax) * (2 - ax) / 6 : 0;
    case 5: return ax < 3 ? sinc(x) * sinc(x / 3) : 0;
    case 6:
        return ax < 1   ? (7 * ax * ax * ax - 12 * x * x + 16.0 / 3.0) / 6
               : ax < 2 ? (-(7.0 / 3.0) * ax * ax * ax + 12 * x * x - 20 * ax + 32.0 / 3.0) / 6
                        : 0;
    // The interval is half open so that a centre midway between two pixels takes just one: at 2.5,
    // pixel 2 gives x = 0.5 and counts, pixel 3 gives -0.5 and does not.
    case 7: return (x > -0.5 && x <= 0.5) ? 1 : 0;
    case 8: return (x >= -1 && x < 0) ? 1 + x : (x >= 0 && x < 1) ? 1 - x : 0;
    }
    return 0;
}

inline double Support(int filter)
{
    // Indexed directly, so filter must be 0 to 8. Filter 0 has no case in Weight, which leaves
    // every contributor list empty.
    static constexpr double s[] = {0, 1, 1, 1.5, 2, 3, 2, 1, 1};
    return s[filter];
}

struct Contributor {
    int pixel, weight;
};

inline std::vector<std::vector<Contributor>> Lists(int src, int dst, int filter)
{
    // Maps first pixel to first and last to last: 5 to 3 pixels gives 2/4 = 0.5, so the centres
    // fall on 0, 2 and 4. A side of one pixel would make this zero or divide by zero, hence the
    // plain ratio.
    const double scale = (src == 1 || dst == 1) ? double(dst) / src : double(dst - 1) / (src - 1);
    const double S = Support(filter);
    std::vector<std::vector<Contributor>> lists(dst);
    for (int i = 0; i < dst; ++i) {
        double width, fscale = 1;
        if (scale < 1) {
            width = S / scale;
            fscale = 1 / scale;
        } else
            width = S;
        // Caps the list length; zero weights are skipped before the cap is tested and use up no
        // place.
        const int maxN = static_cast<int>(std::trunc(2 * width + 1));
        const double centre = i / scale;
        const int left = static_cast<int>(std::floor(centre - width));
        const int right = static_cast<int>(std::ceil(centre + width));
        for (int j = left; j <= right; ++j) {
            // When shrinking, the filter is stretched by fscale and its height divided by the same
            // factor, which keeps the weights adding up to about 256. For 5 to 3 pixels with
            // filter 1, output 0 gets 64, 128 and 64 from j = -1, 0 and 1.
            const double v = scale < 1 ? Weight(filter, (centre - j) / fscale) * 256 / fscale : Weight(filter, centre - j) * 256;
            const int w = static_cast<int>(std::nearbyint(v));
            if (w == 0)
                continue;
            // The two edges mirror differently: -1 becomes 1, skipping the edge pixel, but with
            // src = 5 position 5 becomes 4, repeating it.
            int p = j < 0 ? -j : j >= src ? 2 * src - j - 1 : j;
            // A wide filter on a tiny source can mirror past the opposite edge: with src = 2, j =
            // -3 becomes 3 and is held at 1.
            p = std::clamp(p, 0, src - 1);
            if (static_cast<int>(lists[i].size()) < maxN)
                lists[i].push_back({p, w});
        }
    }
    return lists;
}

inline void Resample(const Bitmap& source, Bitmap& dest, int filter)
{
    const int sw = source.Width(), sh = source.Height(), dw = dest.Width(), dh = dest.Height();
    // An empty or 1 by 1 source leaves dest untouched.
    if (sw == 0 || sh == 0 || (sw < 2 && sh < 2))
        return;
    const Bitmap src = source;
    const auto cols = Lists(sw, dw, filter);
    Bitmap work(dw, sh);
    for (int y = 0; y < sh; ++y)
        for (int i = 0; i < dw; ++i) {
            int wsum = 0;
            std::int32_t sum[4] = {0, 0, 0, 0};
            for (const Contributor& c : cols[i]) {
                wsum += c.weight;
                for (int k = 0; k < 4; ++k)
                    sum[k] += Ch(src.Pixel(c.pixel, y), k) * c.weight;
            }
            if (wsum == 0)
                wsum = 256;
            int v[4];
            // Dividing by the actual sum keeps flat areas exact although rounded weights may not
            // total 256. The clamp is needed because filters 5 and 6 have negative weights.
            for (int k = 0; k < 4; ++k)
                v[k] = std::clamp(sum[k] / wsum, 0, 255);
            work.SetPixel(i, y, Pack(v));
        }
    const auto rows = Lists(sh, dh, filter);
    for (int k = 0; k < dh; ++k)
        for (int x = 0; x < dw; ++x) {
            int wsum = 0;
            std::int32_t sum[4] = {0, 0, 0, 0};
            for (const Contributor& c : rows[k]) {
                wsum += c.weight;
                for (int n = 0; n < 4; ++n)
                    sum[n] += Ch(work.Pixel(x, std::clamp(c.pixel, 0, sh - 1)), n) * c.weight;
            }
            int v[4];
            // With a zero weight sum this pass differs from the horizontal one: a negative sum
            // wraps to a large unsigned value and ends as 255, not 0.
            for (int n = 0; n < 4; ++n)
                v[n] = wsum != 0 ? std::clamp(sum[n] / wsum, 0, 255)
                                 : static_cast<int>(std::min<std::uint32_t>(static_cast<std::uint32_t>(sum[n]) >> 8, 255));
            dest.SetPixel(x, k, Pack(v));
        }
}

inline void ResampleFast(const Bitmap& src, Bitmap& dest)
{
    const int sw = src.Width(), sh = src.Height(), dw = dest.Width(), dh = dest.Height();
    if (sw == 0 || sh == 0 || dw == 0 || dh == 0)
        return;
    const double sx = double(dw) / sw, sy = double(dh) / sh;
    if (sx == 1 && sy == 1) {
        dest = src;
        return;
    }
    // The fraction is in units of 1/131072, and floor rounds falling values down too: 20 to 15 at
    // 65536 gives 20 - 3 = 17.
    auto lerp = [](int a, int b, int f) { return a + static_cast<int>(std::floor((b - a) * static_cast<double>(f) / 131072)); };
    Bitmap temp(dw, sh);
    for (int y = 0; y < sh; ++y)
        for (int i = 0; i < dw; ++i) {
            const int e = static_cast<int>(std::trunc(i / sx));
            const int frac = static_cast<int>(std::trunc((i / sx - e) * 131072));
            // The small addend keeps a quotient that lands just under a whole number from losing a
            // pixel; the vertical pass has none.
            const int end = static_cast<int>(std::trunc(std::min(i + 1, dw - 1) / sx + 1e-10));
            int v[4];
            for (int k = 0; k < 4; ++k) {
                if (sx > 1)
                    v[k] = lerp(Ch(src.Pixel(e, y), k), Ch(src.Pixel(std::min(e + 1, sw - 1), y), k), frac);
                else {
                    // Both ends are included, so neighbouring outputs can share a pixel: 4 to 2
                    // averages pixels 0 to 2, then pixel 2 alone. A width that stays the same
                    // while the height changes also comes here.
                    int sum = 0;
                    for (int j = e; j <= end; ++j)
                        sum += Ch(src.Pixel(j, y), k);
                    v[k] = sum / (end - e + 1);
                }
            }
            temp.SetPixel(i, y, Pack(v));
        }
    for (int k = 0; k < dh; ++k)
        for (int x = 0; x < dw; ++x) {
            int v[4];
            const int m = static_cast<int>(std::trunc(k / sy));
            for (int n = 0; n < 4; ++n) {
                if (sy > 1) {
                    const int m2 = m + 1 < sh ? m + 1 : m;
                    const int f = static_cast<int>(std::trunc((k / sy - m) * 131072));
                    v[n] = lerp(Ch(temp.Pixel(x, m), n), Ch(temp.Pixel(x, m2), n), f);
                } else {
                    const int last = static_cast<int>(std::trunc(std::min(k + 1, dh - 1) / sy));
                    int sum = 0;
                    for (int j = m; j <= last; ++j)
                        sum += Ch(temp.Pixel(x, j), n);
                    v[n] = sum / (last - m + 1);
                }
            }
            dest.SetPixel(x, k, Pack(v));
        }
}

// Layer drawing for a rectangle inside the destination; layer is the source already resized.
inline void DrawLayer(Bitmap& dest, const Bitmap& layer, float left, float top, float opacity)
{
    TAlphaColor* words = dest.Pixels().data();
    for (int r = 0; r < layer.Height(); ++r) {
        // The offset is truncated once, as a word index, so a fractional top moves the start along
        // the row: 100 words per row, top 2.5 and left 3 give 253, row 2 column 53.
        const auto start = static_cast<long long>(std::trunc((double(dest.Pitch()) / 4) * (r + double(top)) + double(left)));
        for (int c = 0; c < layer.Width(); ++c) {
            TAlphaColor& d = words[start + c];
            const TAlphaColor s = layer.Pixel(c, r);
            const float a = static_cast<float>(Ch(s, 3)) * opacity;
            const float l = 255 - a;
            // The destination keeps its own alpha; only the colours are blended.
            int v[4] = {0, 0, 0, Ch(d, 3)};
            for (int k = 0; k < 3; ++k)
                v[k] = static_cast<int>(std::trunc((Ch(d, k) * double(l) + Ch(s, k) * double(a)) / 255));
            d = Pack(v);
        }
    }
}

inline void EdgePadding(Bitmap& bmp)
{
    const int W = bmp.Width(), H = bmp.Height();
    // Filled pixels go to a separate bitmap so that they never feed their neighbours, which limits
    // the padding to two pixels.
    Bitmap result(W, H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const TAlphaColor p = bmp.Pixel(x, y);
            if (Ch(p, 3) > 0) {
                result.SetPixel(x, y, p);
                continue;
            }
            double s[4] = {0, 0, 0, 0}; // r, g, b, a
            int count = 0;
            for (int dy = -2; dy <= 2; ++dy)
                for (int dx = -2; dx <= 2; ++dx) {
                    // Neighbours wrap round to the opposite edge; the second modulo handles a
                    // negative remainder, as for W = 1 and dx = -2.
                    const TAlphaColor q = bmp.Pixel(((x + dx + W) % W + W) % W, ((y + dy + H) % H + H) % H);
                    const int A = Ch(q, 3);
                    if (A > 0) {
                        // Colour is scaled up by its alpha: 64 at alpha 128 adds 127.5.
                        s[0] += double(Ch(q, 2)) / A * 255;
                        s[1] += double(Ch(q, 1)) / A * 255;
                        s[2] += double(Ch(q, 0)) / A * 255;
                        s[3] += A;
                        ++count;
                    }
                }
            if (count == 0)
                continue;
            int v[4];
            // Only visible neighbours are in count, so transparent ones do not dilute colour or
            // alpha. Halves round up.
            for (int k = 0; k < 4; ++k)
                v[k] = static_cast<int>(std::trunc(std::clamp(s[k] / count, 0.0, 255.0) + 0.5));
            const int bgra[4] = {v[2], v[1], v[0], v[3]};
            result.SetPixel(x, y, Pack(bgra));
        }
    bmp = result;
}

} // namespace velura::oracle
