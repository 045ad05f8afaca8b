// The layered texture of one object and the texture grid.
#include "imaging/tx_class.h"
#include "platform/files.h"

#include "imaging/bitmap_ex.h"
#include "imaging/merged_rows.h"
#include "imaging/resample.h"
#include "platform/canvas.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdint>
#include <exception>
#include <memory>
#include <numeric>
#include <stdexcept>
#include <utility>
#include <vector>

namespace velura {

namespace {

// Large textures are filled by all cores, so that the background is no bottleneck of merging.
void ParallelFill(Bitmap& bitmap, TAlphaColor color)
{
    TAlphaColor* pixels = bitmap.Pixels().data();
    const std::size_t width = static_cast<std::size_t>(bitmap.Width());
    tbb::parallel_for(tbb::blocked_range<int>(0, bitmap.Height(), 64), [&](const tbb::blocked_range<int>& rows) {
        std::fill(pixels + rows.begin() * width, pixels + rows.end() * width, color);
    });
}

void CheckLayer(int i)
{
    if (i < 0 || i >= TxLayerCount)
        throw std::out_of_range("texture layer " + std::to_string(i) + " does not exist");
}

bool IsPSD(const std::filesystem::path& fn)
{
    return LowerExtension(fn) == ".psd";
}

} // namespace

TTxClass::TTxClass(TAlphaColor c, int txWidth) : BkColor(c), side_(std::max(txWidth, 0)) {}

bool TTxClass::IsCleared(int i) const
{
    return LayerPixels(i) == nullptr;
}

const Bitmap* TTxClass::LayerPixels(int i) const
{
    CheckLayer(i);
    return Tx[static_cast<std::size_t>(i)].pixels_.get();
}

void TTxClass::ShowInLayer(int i, std::shared_ptr<Bitmap> pixels)
{
    CheckLayer(i);
    TTxLayer& layer = Tx[static_cast<std::size_t>(i)];
    layer.pixels_ = std::move(pixels);
    layer.isVisible = true;
}

void TTxClass::SetLayerPixels(int i, Bitmap pixels)
{
    CheckLayer(i);
    Tx[static_cast<std::size_t>(i)].pixels_ = std::make_shared<Bitmap>(std::move(pixels));
}

Bitmap& TTxClass::WritableLayer(int i)
{
    CheckLayer(i);
    std::shared_ptr<Bitmap>& pixels = Tx[static_cast<std::size_t>(i)].pixels_;
    if (!pixels) {
        pixels = std::make_shared<Bitmap>(side_, side_);
        ParallelFill(*pixels, ClearedLayerColor);
    } else if (pixels.use_count() > 1) {
        pixels = std::make_shared<Bitmap>(*pixels);
    } else {
        // A copy that shared these pixels may have let go of them on another thread; what it
        // read of them comes before what is written now.
        std::atomic_thread_fence(std::memory_order_acquire);
    }
    return *pixels;
}

Bitmap TTxClass::LayerCopy(int i) const
{
    if (const Bitmap* pixels = LayerPixels(i))
        return *pixels;
    Bitmap cleared(side_, side_);
    ParallelFill(cleared, ClearedLayerColor);
    return cleared;
}

Bitmap TTxClass::LayerBaseBitmap(int txWidth) const
{
    Bitmap base(txWidth, txWidth);
    ParallelFill(base, BkColor);
    return base;
}

void TTxClass::LayerInit(int i)
{
    CheckLayer(i);
    Tx[static_cast<std::size_t>(i)].pixels_.reset();
    Tx[static_cast<std::size_t>(i)].isVisible = false;
}

void TTxClass::LayerInitAll()
{
    for (int i = 0; i < TxLayerCount; ++i)
        LayerInit(i);
}

Bitmap TTxClass::MeargedBitmap32(bool isGridDraw, const TTextureOptions& options) const
{
    const int side = std::max(options.TxWidth, 0);
    Bitmap merged(side, side);
    if (merged.IsEmpty())
        return merged;
    const TMergedRows rows(*this, side);
    tbb::parallel_for(tbb::blocked_range<int>(0, side, 4), [&](const tbb::blocked_range<int>& r) {
        rows.Rows(r.begin(), r.end(), merged.Row(r.begin()));
    });
    if (isGridDraw)
        DrawGrid(merged, options.TxWidth, options.MeshTexure);
    return merged;
}

bool TTxClass::MergeRowsInto(Bitmap& merged, std::span<const int> rows, bool isGridDraw, const TTextureOptions& options) const
{
    // Each row one span across the whole width.
    const int side = std::max(options.TxWidth, 0);
    std::vector<std::size_t> spanStart(rows.size() + 1);
    std::iota(spanStart.begin(), spanStart.end(), std::size_t{0});
    const std::vector<TColumnSpan> spans(rows.size(), TColumnSpan{0, side});
    return MergeSpansInto(merged, rows, spanStart, spans, isGridDraw, options);
}

bool TTxClass::MergeSpansInto(Bitmap& merged, std::span<const int> rows, std::span<const std::size_t> spanStart,
                              std::span<const TColumnSpan> spans, bool isGridDraw, const TTextureOptions& options) const
{
    const int side = std::max(options.TxWidth, 0);
    if (merged.Width() != side || merged.Height() != side || spanStart.size() != rows.size() + 1 ||
        spanStart.back() > spans.size())
        return false;
    for (std::size_t k = 0; k < rows.size(); ++k) {
        if (rows[k] < 0 || rows[k] >= side || spanStart[k] > spanStart[k + 1])
            return false;
        for (std::size_t at = spanStart[k]; at != spanStart[k + 1]; ++at)
            if (!(0 <= spans[at].begin && spans[at].begin <= spans[at].end && spans[at].end <= side))
                return false;
    }
    std::vector<const TAlphaColor*> layers;
    for (const TTxLayer& layer : Tx) {
        const Bitmap* pixels = layer.pixels_.get();
        if (!layer.isVisible || !pixels || pixels->IsEmpty())
            continue;
        if (pixels->Width() != side || pixels->Height() != side)
            return false;
        layers.push_back(pixels->Pixels().data());
    }
    TAlphaColor* out = merged.Pixels().data();
    const auto width = static_cast<std::size_t>(side);
    const TAlphaColor background = BkColor;
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, rows.size(), 4), [&](const tbb::blocked_range<std::size_t>& r) {
        for (std::size_t k = r.begin(); k != r.end(); ++k) {
            const std::size_t rowAt = static_cast<std::size_t>(rows[k]) * width;
            for (std::size_t at = spanStart[k]; at != spanStart[k + 1]; ++at) {
                const auto x0 = static_cast<std::size_t>(spans[at].begin);
                const auto n = static_cast<std::size_t>(spans[at].end - spans[at].begin);
                TAlphaColor* d = out + rowAt + x0;
                std::fill(d, d + n, background);
                for (const TAlphaColor* layer : layers)
                    BlendRow(d, layer + rowAt + x0, n);
            }
        }
    });
    // The grid's lines are opaque: drawn again on the whole rows, they leave the columns
    // outside the spans as the last merge left them.
    if (isGridDraw)
        DrawGridRows(merged, options.TxWidth, options.MeshTexure, rows);
    return true;
}

bool TTxClass::TxToFile(std::filesystem::path& fn, const TTextureOptions& options, TRenameMessages& renameMessages) const
{
    std::filesystem::path stem = fn;
    stem.replace_extension();
    fn = UniqueFileName(stem, fn.extension().string(), options.FileOverWrite, renameMessages);
    if (IsPSD(fn)) {
        SaveLayeredPSD(fn, *this, options);
    } else {
        // Hands back the name the merged image was written under, which differs from the
        // numbered one only for extensions other than ".png" and ".tga".
        SaveMergedTexture(fn, *this, options, renameMessages);
    }
    return true;
}

bool TTxClass::TxFromFile(const std::filesystem::path& fn, int i, int txWidth, std::string* failure)
{
    const auto fail = [failure](std::string reason) {
        if (failure)
            *failure = std::move(reason);
        return false;
    };
    if (i < 0 || i >= TxLayerCount)
        return fail("texture layer " + std::to_string(i) + " does not exist");
    // Everything happens on a loaded copy; the layer takes it only once nothing can fail.
    std::shared_ptr<Bitmap> pixels;
    try {
        TFMXBitmapEx loaded;
        if (!loaded.LoadFromFileEx(fn, 0))
            return fail(fn.string() + ": the file holds no image that can be read");
        loaded.ResizeInPlace(txWidth, txWidth, FilterLanczos3);
        pixels = std::make_shared<Bitmap>(std::move(static_cast<Bitmap&>(loaded)));
    } catch (const std::exception& e) {
        return fail(e.what());
    }
    TTxLayer& layer = Tx[static_cast<std::size_t>(i)];
    layer.pixels_ = std::move(pixels);
    layer.isVisible = true;
    return true;
}

TAlphaColor GridColor(int n)
{
    if (n % 8 == 0)
        return 0xFFFF0000; // red
    if (n % 4 == 0)
        return 0xFF0000FF; // blue
    if (n % 2 == 0)
        return 0xFF000000; // black
    return 0xFF808080;     // grey
}

void DrawGrid(Bitmap& bitmap, int txWidth, bool meshTexure)
{
    if (!meshTexure || bitmap.IsEmpty())
        return;
    const int s = (txWidth / 16) / 2;
    const auto last = static_cast<float>(txWidth - 1);
    Canvas canvas(CanvasPixels{bitmap.Pixels().data(), bitmap.Width(), bitmap.Height()});
    const auto pair = [&](int n, int at) {
        const auto p = static_cast<float>(at);
        canvas.DrawLine({p, 0}, {p, last}, 1, GridColor(n));
        canvas.DrawLine({0, p}, {last, p}, 1, GridColor(n));
    };
    // The lines just before each position first, then those on it: where lines cross, the
    // later one shows.
    for (int n = 1; n <= 32; ++n)
        pair(n, n * s - 1);
    for (int n = 0; n <= 31; ++n)
        pair(n, n * s);
}

} // namespace velura

namespace velura {

void DrawGridRows(Bitmap& bitmap, int txWidth, bool meshTexure, std::span<const int> rows)
{
    if (!meshTexure || bitmap.IsEmpty())
        return;
    const int s = (txWidth / 16) / 2;
    const auto last = static_cast<float>(txWidth - 1);
    // Each run of consecutive rows is a bitmap of its own, the grid moved up by the run's
    // first row: what falls outside the run is cut off as DrawGrid cuts off what falls
    // outside the bitmap.
    for (std::size_t k = 0; k < rows.size();) {
        const int first = rows[k];
        std::size_t end = k + 1;
        while (end < rows.size() && rows[end] == rows[end - 1] + 1)
            ++end;
        k = end;
        if (first < 0 || rows[end - 1] >= bitmap.Height())
            continue; // not rows of this bitmap
        const int height = rows[end - 1] - first + 1;
        Canvas canvas(CanvasPixels{bitmap.Row(first), bitmap.Width(), height});
        const auto top = static_cast<float>(first);
        const auto pair = [&](int n, int at) {
            const auto p = static_cast<float>(at);
            canvas.DrawLine({p, -top}, {p, last - top}, 1, GridColor(n));
            canvas.DrawLine({0, p - top}, {last, p - top}, 1, GridColor(n));
        };
        for (int n = 1; n <= 32; ++n)
            pair(n, n * s - 1);
        for (int n = 0; n <= 31; ++n)
            pair(n, n * s);
    }
}

} // namespace velura
