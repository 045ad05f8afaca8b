// The separable resampler with integer weights (filters 1 to 8) and the fast bilinear /
// averaging resampler (filter 9).
//
// Both passes of both resamplers run in bands of output rows on every core. Each output value
// is computed from the same integers in the same order whatever band it falls in, so the bytes
// never depend on the number of threads. Channels are handled as the four bytes of a pixel
// word: every channel goes through the same arithmetic, so byte order does not matter.
#include "imaging/resample.h"

#include "imaging/image_limits.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

namespace velura {
namespace {

using Byte = unsigned char;

// ---- weight functions, in double, written in the order their formulas are stated ----------

double Triangle(double x)
{
    const double a = std::abs(x);
    return a < 1 ? 1 - a : 0;
}

double Hermite(double x)
{
    const double a = std::abs(x);
    return a < 1 ? (2 * a - 3) * x * x + 1 : 0;
}

double Bell(double x)
{
    const double a = std::abs(x);
    if (a < 0.5)
        return 0.75 - x * x;
    if (a < 1.5)
        return 0.5 * (a - 1.5) * (a - 1.5);
    return 0;
}

double BSpline(double x)
{
    const double a = std::abs(x);
    if (a < 1)
        return 0.5 * a * a * a - x * x + 2.0 / 3.0;
    if (a < 2) {
        const double t = 2 - a;
        return t * t * t / 6;
    }
    return 0;
}

double Sinc(double t)
{
    if (t == 0)
        return 1;
    const double u = std::numbers::pi * t;
    return std::sin(u) / u;
}

double Lanczos3(double x) { return std::abs(x) < 3 ? Sinc(x) * Sinc(x / 3) : 0; }

double Mitchell(double x)
{
    const double a = std::abs(x);
    if (a < 1)
        return (7 * a * a * a - 12 * x * x + 16.0 / 3.0) / 6;
    if (a < 2)
        return (-(7.0 / 3.0) * a * a * a + 12 * x * x - 20 * a + 32.0 / 3.0) / 6;
    return 0;
}

// On the signed distance: the half-open interval keeps exactly one of two equidistant pixels.
double Box(double x) { return x > -0.5 && x <= 0.5 ? 1 : 0; }

double Linear(double x)
{
    if (x >= -1 && x < 0)
        return 1 + x;
    if (x >= 0 && x < 1)
        return 1 - x;
    return 0;
}

struct Filter {
    double support;
    double (*weight)(double);
};

// Indexed by filter number; 0 is no filter.
constexpr Filter Filters[] = {
    {0, nullptr},     {1.0, Triangle}, {1.0, Hermite}, {1.5, Bell},  {2.0, BSpline},
    {3.0, Lanczos3},  {2.0, Mitchell}, {1.0, Box},     {1.0, Linear},
};

// ---- contributor lists -----------------------------------------------------------------------

struct TContributor {
    std::int32_t pixel;
    std::int32_t weight;
};

// The contributor lists of every output column (or row) of one axis, packed into one array:
// list i is p[start[i]] .. p[start[i + 1] - 1]; wsum[i] is the sum of its weights.
struct TCLists {
    std::vector<TContributor> p;
    std::vector<std::int32_t> start;
    std::vector<std::int32_t> wsum;
};

// Corner pixels of source and destination are aligned, except along an axis of one pixel.
double Scale(int src, int dst)
{
    if (src == 1 || dst == 1)
        return static_cast<double>(dst) / src;
    return static_cast<double>(dst - 1) / (src - 1);
}

TCLists Contributors(int src, int dst, double scale, const Filter& filter)
{
    const bool shrinking = scale < 1;
    const double width = shrinking ? filter.support / scale : filter.support;
    const double fscale = shrinking ? 1 / scale : 1;
    // A list never holds more than this; a longer one would overrun its fixed-size store.
    const auto maxCount = static_cast<std::int64_t>(2 * width + 1);

    TCLists lists;
    lists.start.reserve(static_cast<std::size_t>(dst) + 1);
    lists.wsum.reserve(static_cast<std::size_t>(dst));
    for (int i = 0; i < dst; ++i) {
        lists.start.push_back(static_cast<std::int32_t>(lists.p.size()));
        const double centre = i / scale;
        const auto left = static_cast<std::int64_t>(std::floor(centre - width));
        const auto right = static_cast<std::int64_t>(std::ceil(centre + width));
        std::int64_t count = 0;
        std::int32_t sum = 0;
        for (std::int64_t j = left; j <= right && count < maxCount; ++j) {
            const double x = centre - static_cast<double>(j);
            const double w = shrinking ? filter.weight(x / fscale) * 256 / fscale : filter.weight(x) * 256;
            const auto weight = static_cast<std::int32_t>(std::nearbyint(w));
            if (weight == 0)
                continue;
            std::int64_t pixel = j < 0 ? -j : (j >= src ? 2 * std::int64_t{src} - j - 1 : j);
            pixel = std::clamp<std::int64_t>(pixel, 0, src - 1);
            lists.p.push_back({static_cast<std::int32_t>(pixel), weight});
            sum += weight;
            ++count;
        }
        lists.wsum.push_back(sum);
    }
    lists.start.push_back(static_cast<std::int32_t>(lists.p.size()));
    return lists;
}

// ---- the passes ------------------------------------------------------------------------------

// Division truncating toward zero, then clamped; a negative quotient clamps to 0 either way.
inline Byte DivClamp(std::int32_t sum, std::int32_t wsum)
{
    return static_cast<Byte>(std::clamp(sum / wsum, 0, 255));
}

// The zero-weight-sum rule of the vertical pass: the sum's bits as unsigned, over 256.
inline Byte ShiftClamp(std::int32_t sum)
{
    return static_cast<Byte>(std::min<std::uint32_t>(static_cast<std::uint32_t>(sum) >> 8, 255));
}

// Bands of rows small enough to keep every core busy and large enough to amortise a task.
constexpr int RowGrain = 4;

// The lists of one axis arranged for the passes: padded to an even length with a weight-0
// entry (adding 0 changes no sum), so that two contributors go into one 16-bit
// multiply-add; every |weight| is at most 256, every product and sum fits its lane exactly.
struct PairedLists {
    std::vector<std::int32_t> start;  // list i: pairs start[i] .. start[i + 1] - 1
    std::vector<std::int32_t> pixel;  // two per pair
    std::vector<std::uint32_t> wpair; // first weight in the low 16 bits, second in the high
    std::vector<std::int32_t> wsum;
    // Every sum of the list is below 2^24 in magnitude, so a float division truncates to
    // exactly the integer quotient (the nearest other integer is further than float rounding).
    std::vector<unsigned char> floatExact;
};

PairedLists Paired(const TCLists& c)
{
    PairedLists q;
    const std::size_t n = c.wsum.size();
    q.start.reserve(n + 1);
    q.wsum = c.wsum;
    q.floatExact.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        q.start.push_back(static_cast<std::int32_t>(q.wpair.size()));
        std::int64_t absSum = 0;
        for (std::int32_t k = c.start[i]; k < c.start[i + 1]; k += 2) {
            const TContributor a = c.p[k];
            const TContributor b = k + 1 < c.start[i + 1] ? c.p[k + 1] : TContributor{a.pixel, 0};
            q.pixel.push_back(a.pixel);
            q.pixel.push_back(b.pixel);
            q.wpair.push_back((static_cast<std::uint32_t>(a.weight) & 0xFFFFu) | (static_cast<std::uint32_t>(b.weight) << 16));
            absSum += std::abs(a.weight) + std::abs(b.weight);
        }
        q.floatExact[i] = 255 * absSum < (std::int64_t{1} << 24);
    }
    q.start.push_back(static_cast<std::int32_t>(q.wpair.size()));
    return q;
}

inline std::int32_t Lo16(std::uint32_t pair) { return static_cast<std::int16_t>(pair & 0xFFFFu); }
inline std::int32_t Hi16(std::uint32_t pair) { return static_cast<std::int16_t>(pair >> 16); }

#if defined(__SSE2__)

// clamp(trunc(sum / wsum), 0, 255) for four lanes of a float-exact list; the two saturating
// packs are the clamp.
inline __m128i Quotients(__m128i sum, __m128 wsum) { return _mm_cvttps_epi32(_mm_div_ps(_mm_cvtepi32_ps(sum), wsum)); }

inline std::uint32_t PackPixel(__m128i q)
{
    const __m128i w = _mm_packs_epi32(q, q);
    return static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(w, w)));
}

inline void Store16(Byte* out, __m128i q0, __m128i q1, __m128i q2, __m128i q3)
{
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(_mm_packs_epi32(q0, q1), _mm_packs_epi32(q2, q3)));
}

inline void StoreDivided(Byte* out, const __m128i acc[], int count, std::int32_t wsum)
{
    alignas(16) std::int32_t lanes[16];
    for (int n = 0; n < count; ++n)
        _mm_store_si128(reinterpret_cast<__m128i*>(lanes) + n, acc[n]);
    for (int n = 0; n < 4 * count; ++n)
        out[n] = DivClamp(lanes[n], wsum);
}

#endif

// Work (dw x sh) from the source rows; an empty list counts as weight 256 (all channels 0).
void HorizontalPass(const Bitmap& source, std::vector<TAlphaColor>& work, int dw, const PairedLists& c)
{
    const int sh = source.Height();
    tbb::parallel_for(tbb::blocked_range<int>(0, sh, RowGrain), [&](const tbb::blocked_range<int>& rows) {
        for (int y = rows.begin(); y != rows.end(); ++y) {
            const TAlphaColor* src = source.Row(y);
            TAlphaColor* out = work.data() + static_cast<std::size_t>(y) * dw;
            for (int i = 0; i < dw; ++i) {
                const std::int32_t wsum = c.wsum[i] == 0 ? 256 : c.wsum[i];
#if defined(__SSE2__)
                const __m128i zero = _mm_setzero_si128();
                __m128i acc = zero;
                for (std::int32_t k = c.start[i]; k < c.start[i + 1]; ++k) {
                    const __m128i a = _mm_cvtsi32_si128(static_cast<int>(src[c.pixel[2 * k]]));
                    const __m128i b = _mm_cvtsi32_si128(static_cast<int>(src[c.pixel[2 * k + 1]]));
                    const __m128i ab = _mm_unpacklo_epi8(_mm_unpacklo_epi8(a, b), zero);
                    acc = _mm_add_epi32(acc, _mm_madd_epi16(ab, _mm_set1_epi32(static_cast<int>(c.wpair[k]))));
                }
                if (c.floatExact[i])
                    out[i] = PackPixel(Quotients(acc, _mm_set1_ps(static_cast<float>(wsum))));
                else
                    StoreDivided(reinterpret_cast<Byte*>(out + i), &acc, 1, wsum);
#else
                std::int32_t acc[4] = {0, 0, 0, 0};
                for (std::int32_t k = c.start[i]; k < c.start[i + 1]; ++k) {
                    const Byte* a = reinterpret_cast<const Byte*>(src + c.pixel[2 * k]);
                    const Byte* b = reinterpret_cast<const Byte*>(src + c.pixel[2 * k + 1]);
                    for (int ch = 0; ch < 4; ++ch)
                        acc[ch] += a[ch] * Lo16(c.wpair[k]) + b[ch] * Hi16(c.wpair[k]);
                }
                Byte* px = reinterpret_cast<Byte*>(out + i);
                for (int ch = 0; ch < 4; ++ch)
                    px[ch] = DivClamp(acc[ch], wsum);
#endif
            }
        }
    });
}

// Destination from Work, one output row at a time.
void VerticalPass(const std::vector<TAlphaColor>& work, Bitmap& destination, const PairedLists& c)
{
    const int dw = destination.Width();
    const int dh = destination.Height();
    const std::size_t lanes = 4 * static_cast<std::size_t>(dw);
    auto row = [&](std::int32_t m) { return reinterpret_cast<const Byte*>(work.data() + static_cast<std::size_t>(m) * dw); };
    tbb::parallel_for(tbb::blocked_range<int>(0, dh, RowGrain), [&](const tbb::blocked_range<int>& rows) {
        for (int k = rows.begin(); k != rows.end(); ++k) {
            Byte* out = reinterpret_cast<Byte*>(destination.Row(k));
            const std::int32_t first = c.start[k], last = c.start[k + 1];
            const std::int32_t wsum = c.wsum[k];
            std::size_t x = 0;
#if defined(__SSE2__)
            // Sixteen lanes (four pixels) at a time, the sums held in registers.
            const __m128i zero = _mm_setzero_si128();
            const __m128 divisor = _mm_set1_ps(static_cast<float>(wsum));
            for (; x + 16 <= lanes; x += 16) {
                __m128i acc[4] = {zero, zero, zero, zero};
                for (std::int32_t n = first; n < last; ++n) {
                    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row(c.pixel[2 * n]) + x));
                    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row(c.pixel[2 * n + 1]) + x));
                    const __m128i w = _mm_set1_epi32(static_cast<int>(c.wpair[n]));
                    const __m128i alo = _mm_unpacklo_epi8(a, zero), ahi = _mm_unpackhi_epi8(a, zero);
                    const __m128i blo = _mm_unpacklo_epi8(b, zero), bhi = _mm_unpackhi_epi8(b, zero);
                    acc[0] = _mm_add_epi32(acc[0], _mm_madd_epi16(_mm_unpacklo_epi16(alo, blo), w));
                    acc[1] = _mm_add_epi32(acc[1], _mm_madd_epi16(_mm_unpackhi_epi16(alo, blo), w));
                    acc[2] = _mm_add_epi32(acc[2], _mm_madd_epi16(_mm_unpacklo_epi16(ahi, bhi), w));
                    acc[3] = _mm_add_epi32(acc[3], _mm_madd_epi16(_mm_unpackhi_epi16(ahi, bhi), w));
                }
                if (wsum == 0)
                    Store16(out + x, _mm_srli_epi32(acc[0], 8), _mm_srli_epi32(acc[1], 8), _mm_srli_epi32(acc[2], 8),
                            _mm_srli_epi32(acc[3], 8));
                else if (c.floatExact[k])
                    Store16(out + x, Quotients(acc[0], divisor), Quotients(acc[1], divisor), Quotients(acc[2], divisor),
                            Quotients(acc[3], divisor));
                else
                    StoreDivided(out + x, acc, 4, wsum);
            }
#endif
            for (; x < lanes; ++x) {
                std::int32_t sum = 0;
                for (std::int32_t n = first; n < last; ++n)
                    sum += row(c.pixel[2 * n])[x] * Lo16(c.wpair[n]) + row(c.pixel[2 * n + 1])[x] * Hi16(c.wpair[n]);
                out[x] = wsum != 0 ? DivClamp(sum, wsum) : ShiftClamp(sum);
            }
        }
    });
}

// ---- the fast resampler ----------------------------------------------------------------------

constexpr std::int32_t FracOne = 131072; // 17-bit fixed-point fractions
constexpr int FracBits = 17;

// a + floor((b - a) * frac / 131072); the shift of a negative value floors.
inline Byte Lerp(std::int32_t a, std::int32_t b, std::int32_t frac)
{
    return static_cast<Byte>(a + (((b - a) * frac) >> FracBits));
}

// Where output column (or row) i reads: first source pixel e, the fraction towards the next
// one, and the last pixel of its averaging window.
struct FastAxis {
    std::vector<std::int32_t> e, frac, end;
};

// endBias: the columns add 1e-10 to the end of a window, the rows add nothing.
FastAxis FastPositions(int src, int dst, double s, double endBias)
{
    FastAxis a;
    a.e.resize(dst);
    a.frac.resize(dst);
    a.end.resize(dst);
    for (int i = 0; i < dst; ++i) {
        const double pos = i / s;
        const auto e = static_cast<std::int32_t>(pos);
        a.e[i] = std::min(e, src - 1);
        a.frac[i] = static_cast<std::int32_t>((pos - e) * FracOne);
        const auto end = static_cast<std::int32_t>(std::min(i + 1, dst - 1) / s + endBias);
        a.end[i] = std::clamp(end, a.e[i], src - 1);
    }
    return a;
}

void FastHorizontal(const Bitmap& source, std::vector<TAlphaColor>& temp, int dw, double sx)
{
    const int sw = source.Width();
    const int sh = source.Height();
    const FastAxis cols = FastPositions(sw, dw, sx, 1e-10);
    const bool interpolate = sx > 1;
    tbb::parallel_for(tbb::blocked_range<int>(0, sh, RowGrain), [&](const tbb::blocked_range<int>& rows) {
        for (int y = rows.begin(); y != rows.end(); ++y) {
            const Byte* src = reinterpret_cast<const Byte*>(source.Row(y));
            Byte* out = reinterpret_cast<Byte*>(temp.data() + static_cast<std::size_t>(y) * dw);
            for (int i = 0; i < dw; ++i) {
                const int e = cols.e[i];
                if (interpolate) {
                    const Byte* a = src + 4 * static_cast<std::size_t>(e);
                    const Byte* b = src + 4 * static_cast<std::size_t>(std::min(e + 1, sw - 1));
                    for (int ch = 0; ch < 4; ++ch)
                        out[4 * i + ch] = Lerp(a[ch], b[ch], cols.frac[i]);
                } else {
                    std::int32_t acc[4] = {0, 0, 0, 0};
                    for (int j = e; j <= cols.end[i]; ++j)
                        for (int ch = 0; ch < 4; ++ch)
                            acc[ch] += src[4 * static_cast<std::size_t>(j) + ch];
                    const std::int32_t count = cols.end[i] - e + 1;
                    for (int ch = 0; ch < 4; ++ch)
                        out[4 * i + ch] = static_cast<Byte>(acc[ch] / count);
                }
            }
        }
    });
}

void FastVertical(const std::vector<TAlphaColor>& temp, int sh, Bitmap& destination, double sy)
{
    const int dw = destination.Width();
    const int dh = destination.Height();
    const FastAxis rowsOf = FastPositions(sh, dh, sy, 0);
    const bool interpolate = sy > 1;
    const std::size_t lanes = 4 * static_cast<std::size_t>(dw);
    auto row = [&](int m) { return reinterpret_cast<const Byte*>(temp.data() + static_cast<std::size_t>(m) * dw); };
    tbb::parallel_for(tbb::blocked_range<int>(0, dh, RowGrain), [&](const tbb::blocked_range<int>& rows) {
        std::vector<std::int32_t> acc(interpolate ? 0 : lanes);
        for (int k = rows.begin(); k != rows.end(); ++k) {
            Byte* out = reinterpret_cast<Byte*>(destination.Row(k));
            const int m = rowsOf.e[k];
            if (interpolate) {
                const Byte* a = row(m);
                const Byte* b = row(m + 1 < sh ? m + 1 : m);
                const std::int32_t f = rowsOf.frac[k];
                for (std::size_t x = 0; x < lanes; ++x)
                    out[x] = Lerp(a[x], b[x], f);
            } else {
                std::fill(acc.begin(), acc.end(), 0);
                for (int j = m; j <= rowsOf.end[k]; ++j) {
                    const Byte* in = row(j);
                    for (std::size_t x = 0; x < lanes; ++x)
                        acc[x] += in[x];
                }
                const std::int32_t count = rowsOf.end[k] - m + 1;
                for (std::size_t x = 0; x < lanes; ++x)
                    out[x] = static_cast<Byte>(acc[x] / count);
            }
        }
    });
}

bool SameSize(const Bitmap& a, const Bitmap& b) { return a.Width() == b.Width() && a.Height() == b.Height(); }

} // namespace

void ResizeTo(const Bitmap& source, Bitmap& destination, int w, int h, int filter)
{
    const std::int64_t sw = source.Width();
    const std::int64_t sh = source.Height();
    if (sw == 0 || sh == 0 || (w < 0 && h < 0))
        return;
    std::int64_t width = w == -1 ? std::int64_t{h} * sw / sh : (w == 0 ? sw : std::abs(std::int64_t{w}));
    if (width <= 0)
        width = 1;
    std::int64_t height = h == -1 ? width * sh / sw : (h == 0 ? sh : std::abs(std::int64_t{h}));
    if (height <= 0)
        height = 1;
    if (!ImageSizeAllowed(width, height))
        throw std::length_error("image size " + std::to_string(width) + " x " + std::to_string(height) + " is beyond the limit");
    if (&source == &destination) {
        const Bitmap copy = source;
        destination.SetSize(static_cast<int>(width), static_cast<int>(height));
        CopyResized(copy, destination, filter);
        return;
    }
    destination.SetSize(static_cast<int>(width), static_cast<int>(height));
    CopyResized(source, destination, filter);
}

void CopyResized(const Bitmap& source, Bitmap& destination, int filter)
{
    if (SameSize(source, destination))
        destination.Pixels() = source.Pixels();
    else if (filter == FilterFast)
        ResampleFast(source, destination);
    else
        Resample(source, destination, filter);
}

void Resample(const Bitmap& source, Bitmap& destination, int filter)
{
    if (filter == FilterFast) {
        ResampleFast(source, destination);
        return;
    }
    if (filter < 1 || filter > 8)
        return;
    const int sw = source.Width();
    const int sh = source.Height();
    const int dw = destination.Width();
    const int dh = destination.Height();
    if (sw == 0 || sh == 0 || (sw < 2 && sh < 2) || dw == 0 || dh == 0)
        return;
    if (&source == &destination) {
        const Bitmap copy = source; // the passes read the source while writing the destination
        Resample(copy, destination, filter);
        return;
    }

    const Filter& f = Filters[filter];
    const TCLists columns = Contributors(sw, dw, Scale(sw, dw), f);
    std::vector<TAlphaColor> work(static_cast<std::size_t>(dw) * static_cast<std::size_t>(sh));
    HorizontalPass(source, work, dw, Paired(columns));
    const TCLists rows = Contributors(sh, dh, Scale(sh, dh), f);
    VerticalPass(work, destination, Paired(rows));
}

void ResampleFast(const Bitmap& source, Bitmap& destination)
{
    const int sw = source.Width();
    const int sh = source.Height();
    const int dw = destination.Width();
    const int dh = destination.Height();
    if (sw == 0 || sh == 0 || dw == 0 || dh == 0)
        return;
    const double sx = static_cast<double>(dw) / sw;
    const double sy = static_cast<double>(dh) / sh;
    if (sx == 1 && sy == 1) {
        if (&source != &destination)
            destination.Pixels() = source.Pixels();
        return;
    }
    std::vector<TAlphaColor> temp(static_cast<std::size_t>(dw) * static_cast<std::size_t>(sh));
    FastHorizontal(source, temp, dw, sx);
    FastVertical(temp, sh, destination, sy);
}

} // namespace velura
