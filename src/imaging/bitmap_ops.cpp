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

// One round of edge padding of the W x H pixels at from into to (rows of W pixels each),
// into the rows listed (count of them, each within 0 .. H - 1) or, for rows null, into every
// row. With copyVisible, those rows of to are written whole (visible pixels copied);
// without, to is expected to hold from's pixels already and only its transparent ones are
// written.
void PadInto(const TAlphaColor* from, TAlphaColor* to, int W, int H, bool copyVisible, const int* rowList = nullptr,
             std::size_t rowCount = 0)
{
    auto wrap = [](int v, int n) { return ((v % n) + n) % n; };
    // Wrapped neighbour columns, five per column, in window order.
    std::vector<int> nx(static_cast<std::size_t>(W) * 5);
    for (int x = 0; x < W; ++x)
        for (int dx = -2; dx <= 2; ++dx)
            nx[static_cast<std::size_t>(x) * 5 + (dx + 2)] = wrap(x + dx, W);
    const std::size_t rowLength = static_cast<std::size_t>(W);
    auto oldRow = [&](int y) -> const TAlphaColor* { return from + static_cast<std::size_t>(y) * rowLength; };
    const std::size_t total = rowList ? rowCount : static_cast<std::size_t>(H);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, total, RowGrain), [&](const tbb::blocked_range<std::size_t>& rows) {
        // near[x]: some pixel of column x within two rows is visible.
        std::vector<unsigned char> nearCol(W);
        for (std::size_t at = rows.begin(); at != rows.end(); ++at) {
            const int y = rowList ? rowList[at] : static_cast<int>(at);
            const TAlphaColor* rowsOf[5];
            for (int dy = -2; dy <= 2; ++dy)
                rowsOf[dy + 2] = oldRow(wrap(y + dy, H));
            for (int x = 0; x < W; ++x) {
                unsigned char any = 0;
                for (const TAlphaColor* row : rowsOf)
                    any |= (row[x] >> 24) != 0;
                nearCol[x] = any;
            }
            const TAlphaColor* self = rowsOf[2];
            TAlphaColor* out = to + static_cast<std::size_t>(y) * rowLength;
            for (int x = 0; x < W; ++x) {
                if ((self[x] >> 24) != 0) {
                    if (copyVisible)
                        out[x] = self[x];
                    continue; // a visible pixel keeps its value
                }
                const int* cols = nx.data() + static_cast<std::size_t>(x) * 5;
                if (!(nearCol[cols[0]] | nearCol[cols[1]] | nearCol[cols[2]] | nearCol[cols[3]] | nearCol[cols[4]])) {
                    out[x] = 0; // nothing visible in the window
                    continue;
                }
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
                        const double r = Chan(p, 16) / a * 255;
                        const double g = Chan(p, 8) / a * 255;
                        const double b = Chan(p, 0) / a * 255;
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
    PadInto(snapshot.get(), bitmap.Pixels().data(), W, H, false);
}

void EdgePaddingInto(const Bitmap& from, Bitmap& to)
{
    const int W = from.Width();
    const int H = from.Height();
    if (to.Width() != W || to.Height() != H)
        to.SetSize(W, H);
    if (W == 0 || H == 0)
        return;
    PadInto(from.Pixels().data(), to.Pixels().data(), W, H, true);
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
    PadInto(from.Pixels().data(), to.Pixels().data(), W, H, true, rows.data(), rows.size());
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
