// Bands of output rows over oneTBB, and faces binned by the texture rows they wrap onto.
#include "bake/row_bands.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <memory>

namespace velura {

// Band height is rows / 256 rounded up, which caps the count at 256; the last band may be short.
// 257 rows give height 2 and 129 bands, the last holding one row; zero rows give no bands.
TRowBands::TRowBands(int rows)
    : rows_(rows > 0 ? rows : 0), bandHeight_(std::max(1, (rows_ + 255) / 256)),
      bandCount_((rows_ + bandHeight_ - 1) / bandHeight_)
{
}

void TRowBands::Reset(int rows, int minBandRows)
{
    rows_ = rows > 0 ? rows : 0;
    bandHeight_ = std::max({1, minBandRows, (rows_ + 255) / 256});
    bandCount_ = (rows_ + bandHeight_ - 1) / bandHeight_;
    // Clearing keeps the capacity for the next Bin, which must run before any RunBatch because the
    // cursors are now empty.
    start_.clear();
    items_.clear();
    cursor_.clear();
    cursorDown_.clear();
}

void TRowBands::ParallelBands(const void* context, void (*band)(const void*, int))
{
    // Returns only once every band has finished, so the context may live on the caller's stack.
    tbb::parallel_for(tbb::blocked_range<int>(0, bandCount_, 1), [&](const tbb::blocked_range<int>& r) {
        for (int b = r.begin(); b != r.end(); ++b)
            band(context, b);
    });
}

void TRowBands::ParallelFor(std::size_t count, const void* context, void (*body)(const void*, std::size_t))
{
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, count, 1), [&](const tbb::blocked_range<std::size_t>& r) {
        for (std::size_t i = r.begin(); i != r.end(); ++i)
            body(context, i);
    });
}

void BinByWrappedRows(TRowBands& bands, const TRowSpan* spans, std::size_t count, int N)
{
    bands.Bin(count, [&](std::size_t k, auto&& add) {
        const TRowSpan span = spans[k];
        if (span.first > span.last)
            return;
        // Widened before subtracting, as the difference could overflow an int. Wrapping the ends
        // alone would lose rows here: with N = 8, rows 3 to 12 would become 3 to 4.
        if (static_cast<long long>(span.last) - span.first + 1 >= N) {
            add(0, N - 1);
            return;
        }
        const int a = WrapTexel(span.first, N);
        const int b = WrapTexel(span.last, N);
        if (a <= b) {
            add(a, b);
        } else {
            // The span crosses the texture's edge: with N = 8, rows 6 to 9 become 6 to 7 and 0 to
            // 1.
            add(a, N - 1);
            add(0, b);
        }
    });
}

void BinByWrappedRows(TRowBands& bands, const std::vector<TUVSetup>& setups, int N)
{
    std::vector<TRowSpan> spans;
    spans.reserve(setups.size());
    for (const TUVSetup& s : setups)
        spans.push_back(RowsOf(s));
    BinByWrappedRows(bands, spans.data(), spans.size(), N);
}

void BinFacesByWrappedRows(TRowBands& bands, const TOBJState& object, std::size_t count, int N)
{
    // Left uninitialised because the loop below writes every entry, each by one thread, before the
    // binning reads it.
    const auto spans = std::make_unique_for_overwrite<TRowSpan[]>(count);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, count, 1024), [&](const tbb::blocked_range<std::size_t>& r) {
        for (std::size_t k = r.begin(); k != r.end(); ++k)
            spans[k] = RowsOf(UVTriangleSetup(object.f[k].t, object.UVProf, N));
    });
    BinByWrappedRows(bands, spans.get(), count, N);
}

} // namespace velura
