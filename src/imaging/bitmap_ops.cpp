// Pixel operations shared by the texture, the codecs and the bakes: layer drawing with alpha
// and opacity, alpha setting, edge padding, and turning or mirroring a source image.
//
// The float/double arithmetic below is kept exactly as the merge and the padding have always
// computed it, because saved textures must not change by a single byte. Rows are split over
// all cores; every pixel is computed on its own, so the result never depends on the threads.
#include "imaging/bitmap_ops.h"

#include "imaging/image_limits.h"
#include "imaging/resample.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace velura {
namespace {

constexpr int RowGrain = 8;

inline std::uint32_t Chan(TAlphaColor c, int shift) { return (c >> shift) & 0xFFu; }

// One channel of the blend: trunc((d * l + s * a) / 255) in double. Each product is its own
// statement so that no compiler fuses them into a multiply-add, which rounds differently.
inline TAlphaColor Blend(TAlphaColor d, TAlphaColor s, double a, double l, int shift)
{
    const double dl = static_cast<double>(Chan(d, shift)) * l;
    const double sa = static_cast<double>(Chan(s, shift)) * a;
    const double v = (dl + sa) / 255;
    return static_cast<TAlphaColor>(std::min(v, 255.0)) << shift;
}

// The columns c of a layer row whose pixel lands inside the destination: its column left + c
// inside the row and its word index rowStart + c inside the bitmap. Both hold for every pixel
// of a rectangle that lies inside the destination, so such a rectangle is drawn unchanged.
struct Span {
    int begin = 0, end = 0;
};

Span VisibleColumns(double left, int layerWidth, int dw, std::int64_t rowStart, std::int64_t words)
{
    double lo = std::max(0.0, std::ceil(-left));
    double hi = std::min(static_cast<double>(layerWidth), std::ceil(dw - left));
    lo = std::max(lo, static_cast<double>(-rowStart));
    hi = std::min(hi, static_cast<double>(words - rowStart));
    if (!(lo < hi))
        return {};
    return {static_cast<int>(lo), static_cast<int>(hi)};
}

} // namespace

void DrawLayer(Bitmap& destination, const Bitmap& source, TRectF rect, float opacity, int filter)
{
    const float rectWidth = rect.Right - rect.Left;
    const float rectHeight = rect.Bottom - rect.Top;
    // Also refuses NaN and sizes no bitmap may have.
    if (!(rectWidth >= 1 && rectHeight >= 1 && rectWidth <= MaxImageSide && rectHeight <= MaxImageSide))
        return;
    const int W = static_cast<int>(rectWidth);
    const int H = static_cast<int>(rectHeight);
    if (!ImageSizeAllowed(W, H) || source.IsEmpty() || destination.IsEmpty())
        return; // an empty source resizes to a transparent layer, which draws nothing

    Bitmap resized;
    const Bitmap* layer = &source;
    if (source.Width() != W || source.Height() != H) {
        resized.SetSize(W, H);
        ResizeTo(source, resized, W, H, filter);
        layer = &resized;
    }

    // Opacity outside 0..1 (or NaN) would push channels out of their byte.
    const float op = std::isnan(opacity) ? 0.0f : std::clamp(opacity, 0.0f, 1.0f);
    std::array<double, 256> alphaOf{}, restOf{};
    for (int sa = 0; sa < 256; ++sa) {
        const float a = static_cast<float>(sa) * op;
        const float l = 255.0f - a;
        alphaOf[sa] = a;
        restOf[sa] = l;
    }

    const int dw = destination.Width();
    const int dh = destination.Height();
    const std::int64_t words = static_cast<std::int64_t>(dw) * dh;
    const double left = rect.Left;
    const double top = rect.Top;
    TAlphaColor* dst = destination.Pixels().data();
    tbb::parallel_for(tbb::blocked_range<int>(0, H, RowGrain), [&](const tbb::blocked_range<int>& rows) {
        for (int r = rows.begin(); r != rows.end(); ++r) {
            const double y = r + top;
            if (!(y >= 0 && y < dh))
                continue;
            if (!(left > -W && left < dw))
                continue;
            const auto rowStart = static_cast<std::int64_t>(static_cast<double>(dw) * y + left);
            const Span span = VisibleColumns(left, W, dw, rowStart, words);
            if (span.begin == span.end)
                continue;
            // Offsets from the first drawn pixel, so that no pointer leaves the bitmap.
            const TAlphaColor* s = layer->Row(r) + span.begin;
            TAlphaColor* d = dst + (rowStart + span.begin);
            for (int c = 0; c < span.end - span.begin; ++c) {
                const TAlphaColor sp = s[c];
                const std::uint32_t sa = sp >> 24;
                if (sa == 0)
                    continue; // a = 0 leaves every channel exactly as it was
                const double a = alphaOf[sa];
                const double l = restOf[sa];
                const TAlphaColor dp = d[c];
                d[c] = (dp & 0xFF000000u) | Blend(dp, sp, a, l, 16) | Blend(dp, sp, a, l, 8) | Blend(dp, sp, a, l, 0);
            }
        }
    });
}

void SetAlpha(Bitmap& bitmap, std::uint8_t value)
{
    const TAlphaColor alpha = TAlphaColor{value} << 24;
    TAlphaColor* pixels = bitmap.Pixels().data();
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, bitmap.Pixels().size(), std::size_t{1} << 16),
                      [&](const tbb::blocked_range<std::size_t>& r) {
                          for (std::size_t i = r.begin(); i != r.end(); ++i)
                              pixels[i] = (pixels[i] & 0x00FFFFFFu) | alpha;
                      });
}

namespace {

// c / a * 255 for every channel value c and alpha a of 1 to 255, computed as the padding
// computes it, so that a look-up gives the very same double: [a * 256 + c].
const double* UnpremultipliedChannels()
{
    static const std::vector<double> table = [] {
        std::vector<double> t(256 * 256, 0.0);
        for (std::uint32_t A = 1; A < 256; ++A) {
            const double a = A;
            for (std::uint32_t c = 0; c < 256; ++c)
                t[A * 256 + c] = c / a * 255;
        }
        return t;
    }();
    return table.data();
}

// One round of edge padding of the W x H pixels at from into to (rows of W pixels each, not
// overlapping from's), into the rows listed (count of them, each within 0 .. H - 1) or, for
// rowList null, into every row. Each of those rows of to is written whole, or, with spans,
// row rowList[k] in spans[spanStart[k]] .. spans[spanStart[k + 1]] - 1 only (each within the
// row, not empty).
void PadInto(const TAlphaColor* from, TAlphaColor* to, int W, int H, const int* rowList = nullptr, std::size_t rowCount = 0,
             const std::size_t* spanStart = nullptr, const TColumnSpan* spans = nullptr)
{
    auto wrap = [](int v, int n) { return ((v % n) + n) % n; };
    // Wrapped neighbour columns, five per column, in window order.
    std::vector<int> nx(static_cast<std::size_t>(W) * 5);
    for (int x = 0; x < W; ++x)
        for (int dx = -2; dx <= 2; ++dx)
            nx[static_cast<std::size_t>(x) * 5 + (dx + 2)] = wrap(x + dx, W);
    const double* unpremultiplied = UnpremultipliedChannels();
    const std::size_t rowLength = static_cast<std::size_t>(W);
    auto oldRow = [&](int y) -> const TAlphaColor* { return from + static_cast<std::size_t>(y) * rowLength; };
    const std::size_t total = rowList ? rowCount : static_cast<std::size_t>(H);
    const TColumnSpan wholeRow{0, W};
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, total, RowGrain), [&](const tbb::blocked_range<std::size_t>& rows) {
        // nearCol[i]: some pixel of column x0 - 2 + i (wrapped) within two rows is visible;
        // window[i]: pixel x0 + i is transparent and some pixel of its window is visible.
        std::vector<unsigned char> nearCol(rowLength + 4), nearWindow(rowLength);
        for (std::size_t at = rows.begin(); at != rows.end(); ++at) {
            const int y = rowList ? rowList[at] : static_cast<int>(at);
            const TAlphaColor* rowsOf[5];
            for (int dy = -2; dy <= 2; ++dy)
                rowsOf[dy + 2] = oldRow(wrap(y + dy, H));
            const TAlphaColor* __restrict r0 = rowsOf[0];
            const TAlphaColor* __restrict r1 = rowsOf[1];
            const TAlphaColor* __restrict r2 = rowsOf[2];
            const TAlphaColor* __restrict r3 = rowsOf[3];
            const TAlphaColor* __restrict r4 = rowsOf[4];
            TAlphaColor* __restrict out = to + static_cast<std::size_t>(y) * rowLength;
            const TColumnSpan* first = spans ? spans + spanStart[at] : &wholeRow;
            const TColumnSpan* last = spans ? spans + spanStart[at + 1] : &wholeRow + 1;
            for (const TColumnSpan* span = first; span != last; ++span) {
                const int x0 = span->begin, x1 = span->end;
                const auto n = static_cast<std::size_t>(x1 - x0);
                // Columns x0 - 2 .. x1 + 1, those outside the row wrapped around.
                unsigned char* __restrict columns = nearCol.data();
                TAlphaColor anyNear = 0;
                const auto column = [&](int c) {
                    const auto x = static_cast<std::size_t>(c);
                    return (r0[x] | r1[x] | r2[x] | r3[x] | r4[x]) >> 24;
                };
                const int inFirst = std::max(x0 - 2, 0), inEnd = std::min(x1 + 2, W);
                for (int c = x0 - 2; c < inFirst; ++c)
                    anyNear |= columns[c - (x0 - 2)] = column(wrap(c, W)) != 0;
                for (int c = inFirst; c < inEnd; ++c) {
                    const TAlphaColor alphas = column(c);
                    columns[static_cast<std::size_t>(c - (x0 - 2))] = alphas != 0;
                    anyNear |= alphas;
                }
                for (int c = inEnd; c < x1 + 2; ++c)
                    anyNear |= columns[c - (x0 - 2)] = column(wrap(c, W)) != 0;
                // A visible pixel keeps its value, a transparent one is 0 unless its window
                // holds a visible pixel: those few are worked out below.
                for (std::size_t i = 0; i < n; ++i) {
                    const TAlphaColor p = r2[static_cast<std::size_t>(x0) + i];
                    out[static_cast<std::size_t>(x0) + i] = (p >> 24) != 0 ? p : 0;
                }
                if (anyNear == 0)
                    continue; // nothing visible within two rows
                unsigned char* __restrict window = nearWindow.data();
                for (std::size_t i = 0; i < n; ++i)
                    window[i] = static_cast<unsigned char>(
                        (columns[i] | columns[i + 1] | columns[i + 2] | columns[i + 3] | columns[i + 4]) &
                        ((r2[static_cast<std::size_t>(x0) + i] >> 24) == 0));
                for (std::size_t i = 0; i < n; ++i) {
                    if (!window[i])
                        continue;
                    const std::size_t x = static_cast<std::size_t>(x0) + i;
                    const int* cols = nx.data() + x * 5;
                    double sr = 0, sg = 0, sb = 0, sa = 0;
                    int count = 0;
                    for (const TAlphaColor* row : rowsOf)
                        for (int k = 0; k < 5; ++k) {
                            const TAlphaColor p = row[cols[k]];
                            const std::uint32_t A = p >> 24;
                            if (A == 0)
                                continue;
                            // separate statements: no multiply-add fusing, same rounding everywhere
                            const double a = A;
                            const double* of = unpremultiplied + A * 256;
                            const double r = of[Chan(p, 16)];
                            const double g = of[Chan(p, 8)];
                            const double b = of[Chan(p, 0)];
                            sr += r;
                            sg += g;
                            sb += b;
                            sa += a;
                            ++count;
                        }
                    auto channel = [count](double sum) {
                        const double v = std::clamp(sum / count, 0.0, 255.0);
                        return static_cast<std::uint8_t>(std::trunc(v + 0.5));
                    };
                    out[x] = MakeColor(channel(sr), channel(sg), channel(sb), channel(sa));
                }
            }
        }
    });
}

} // namespace

void EdgePadding(Bitmap& bitmap)
{
    const int W = bitmap.Width();
    const int H = bitmap.Height();
    if (W == 0 || H == 0)
        return;
    // The pass reads a snapshot and writes the bitmap in place: the snapshot is taken
    // uninitialised and copied over all cores, where a fresh zeroed result would be filled
    // (and its pages touched) on one thread.
    const std::size_t rowLength = static_cast<std::size_t>(W);
    const auto snapshot = std::make_unique_for_overwrite<TAlphaColor[]>(rowLength * static_cast<std::size_t>(H));
    tbb::parallel_for(tbb::blocked_range<int>(0, H, RowGrain), [&](const tbb::blocked_range<int>& rows) {
        for (int y = rows.begin(); y != rows.end(); ++y)
            std::copy_n(bitmap.Row(y), W, snapshot.get() + static_cast<std::size_t>(y) * rowLength);
    });
    PadInto(snapshot.get(), bitmap.Pixels().data(), W, H);
}

void EdgePaddingInto(const Bitmap& from, Bitmap& to)
{
    const int W = from.Width();
    const int H = from.Height();
    if (to.Width() != W || to.Height() != H)
        to.SetSize(W, H);
    if (W == 0 || H == 0)
        return;
    PadInto(from.Pixels().data(), to.Pixels().data(), W, H);
}

void EdgePaddingSpansInto(const Bitmap& from, Bitmap& to, std::span<const int> rows, std::span<const std::size_t> spanStart,
                          std::span<const TColumnSpan> spans)
{
    const int W = from.Width();
    const int H = from.Height();
    if (to.Width() != W || to.Height() != H || W == 0 || H == 0 || spanStart.size() != rows.size() + 1 ||
        (!rows.empty() && spanStart.back() > spans.size()))
        return;
    for (std::size_t k = 0; k < rows.size(); ++k) {
        if (rows[k] < 0 || rows[k] >= H || spanStart[k] > spanStart[k + 1])
            return;
        for (std::size_t at = spanStart[k]; at != spanStart[k + 1]; ++at)
            if (!(0 <= spans[at].begin && spans[at].begin < spans[at].end && spans[at].end <= W))
                return;
    }
    PadInto(from.Pixels().data(), to.Pixels().data(), W, H, rows.data(), rows.size(), spanStart.data(), spans.data());
}

void EdgePaddingRowsInto(const Bitmap& from, Bitmap& to, std::span<const int> rows)
{
    const int W = from.Width();
    const int H = from.Height();
    if (to.Width() != W || to.Height() != H || W == 0 || H == 0)
        return;
    for (const int y : rows)
        if (y < 0 || y >= H)
            return;
    PadInto(from.Pixels().data(), to.Pixels().data(), W, H, rows.data(), rows.size());
}

void TransformSourceImage(int kind, Bitmap& source, Bitmap& preview)
{
    const int W = source.Width();
    const int H = source.Height();
    if (kind == 0) {
        // A quarter turn clockwise: the old left column, read upward, becomes the top row.
        Bitmap turned(H, W);
        for (int y = 0; y < W; ++y) {
            TAlphaColor* out = turned.Row(y);
            for (int x = 0; x < H; ++x)
                out[x] = source.Pixel(y, H - 1 - x);
        }
        source = std::move(turned);
    } else if (kind == 1) {
        for (int y = 0; y < H; ++y)
            std::reverse(source.Row(y), source.Row(y) + W);
    } else if (kind == 2) {
        for (int y = 0; y < H / 2; ++y)
            std::swap_ranges(source.Row(y), source.Row(y) + W, source.Row(H - 1 - y));
    }
    ResizeTo(source, preview, 256, 256, FilterBox);
}

} // namespace velura
