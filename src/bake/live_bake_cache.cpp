// The texel writes of the projection bake, recorded once and replayed for any placement.
#include "bake/live_bake_cache.h"

#include "bake/row_bands.h"
#include "bake/stage_control.h"
#include "bake/texel_walk.h"
#include "geometry/model_ops.h"
#include "imaging/bitmap_ops.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <atomic>

namespace velura {

namespace {

// Records, for each object of a model, which texels the projection bake writes and the view-plane
// point behind each write, so that a source image can be repainted at a new placement without
// walking the faces again. Build walks the faces twice, once to count the writes per row and once
// to store them, then derives the rows and column spans that two rounds of edge padding can reach.
// Paint samples the source at the stored points and pads the result into a layer. A build number
// links a caller's kept bitmaps to the build they came from, which decides between a whole and a
// partial repaint.
constexpr int LargestSide = 65536; // columns are kept in 16 bits

// Walks the texel writes of object's texel pass as the bake makes them, bands in parallel:
// write(tx, ty, sx, sy) in the bake's order within every row.
template <class Write>
void WalkWrites(const TOBJState& object, const TSideAxes& axes, int N, const std::uint8_t* mask, bool everyTexel,
                const TRowSpan* spans, std::size_t c, Write&& write)
{
    // Faces are binned by the rows they cover, and each call below walks only the rows it is
    // handed. Bands run at the same time, so write may touch nothing but state that belongs to its
    // row ty.
    TRowBands bands(N);
    BinByWrappedRows(bands, spans, c, N);
    bands.RunBatch(c, [&](int, int rowBegin, int rowEnd, std::size_t k) {
        const TObjFace& face = object.f[k];
        const TUVSetup uv = UVTriangleSetup(face.t, object.UVProf, N);
        double sx[3], sy[3];
        for (int m = 0; m < 3; ++m) {
            // Only the two axes across the view are kept, with their signs; the placement is not
            // applied here, which is what lets the stored points serve any placement.
            sx[m] = face.v[static_cast<std::size_t>(m)][axes.uAxis] * axes.uSign;
            sy[m] = face.v[static_cast<std::size_t>(m)][axes.vAxis] * axes.vSign;
        }
        WalkTexels(uv, N, rowBegin, rowEnd, [&](int tx, int ty, double w0, double w1, double w2) {
            // With everyTexel unset and no mask, nothing passes: an object without a mask then has
            // no writes at all.
            if (!everyTexel && !(mask && mask[static_cast<std::size_t>(ty) * N + tx]))
                return;
            write(tx, ty, w0 * sx[0] + w1 * sx[1] + w2 * sx[2], w0 * sy[0] + w1 * sy[1] + w2 * sy[2]);
        });
        return true;
    });
}

// The rows within reach rows (wrapping) of a row with writes, ascending.
std::vector<int> RowsWithin(const std::vector<std::size_t>& rowStart, int N, int reach)
{
    std::vector<unsigned char> marked(static_cast<std::size_t>(N), 0);
    for (int y = 0; y < N; ++y) {
        // Equal neighbouring offsets mean that the row holds no writes.
        if (rowStart[static_cast<std::size_t>(y) + 1] == rowStart[static_cast<std::size_t>(y)])
            continue;
        // The index wraps in both directions: for N = 8, y = 1 and d = -2, -1 % 8 is -1, and
        // adding 8 gives row 7. Capping reach at N keeps the sum from staying negative.
        for (int d = -std::min(reach, N); d <= std::min(reach, N); ++d)
            marked[static_cast<std::size_t>(((y + d) % N + N) % N)] = 1;
    }
    std::vector<int> rows;
    for (int y = 0; y < N; ++y)
        if (marked[static_cast<std::size_t>(y)])
            rows.push_back(y);
    return rows;
}

constexpr int PaddingReach = 2; // rows and columns one round of edge padding reaches
// Columns between two spans of a row that are padded anyway, rather than split the row.
constexpr int SpanGap = 32;

// Per texture row, the runs of columns its writes cover, ascending.
std::vector<std::vector<TColumnSpan>> WrittenRuns(const std::vector<std::size_t>& rowStart, const std::uint16_t* column, int N)
{
    std::vector<std::vector<TColumnSpan>> runs(static_cast<std::size_t>(N));
    tbb::parallel_for(tbb::blocked_range<int>(0, N, 16), [&](const tbb::blocked_range<int>& band) {
        // One flag row serves a whole block of rows, so it has to be cleared before each row that
        // is used.
        std::vector<unsigned char> written(static_cast<std::size_t>(N));
        for (int y = band.begin(); y != band.end(); ++y) {
            const auto row = static_cast<std::size_t>(y);
            if (rowStart[row] == rowStart[row + 1])
                continue;
            std::fill(written.begin(), written.end(), 0);
            // Flags rather than the list itself, since writes come in face order and may repeat a
            // column: columns 7, 3, 4, 4 give the runs {3, 5} and {7, 8}, ends excluded.
            for (std::size_t at = rowStart[row]; at != rowStart[row + 1]; ++at)
                written[column[at]] = 1;
            for (int x = 0; x < N;) {
                if (!written[static_cast<std::size_t>(x)]) {
                    ++x;
                    continue;
                }
                int end = x + 1;
                while (end < N && written[static_cast<std::size_t>(end)])
                    ++end;
                runs[row].push_back({x, end});
                x = end;
            }
        }
    });
    return runs;
}

// The columns of each of rows within reach columns and rows (wrapping) of a write, as
// spans: row rows[k]'s are spans[start[k]] .. spans[start[k + 1]] - 1, ascending. Spans
// closer than SpanGap are joined.
void SpansWithin(const std::vector<std::vector<TColumnSpan>>& runs, int N, int reach, const std::vector<int>& rows,
                 std::vector<std::size_t>& start, std::vector<TColumnSpan>& spans)
{
    // The cap keeps the wrapped row index below from going negative on textures smaller than the
    // reach.
    const int r = std::min(reach, N);
    std::vector<std::vector<TColumnSpan>> perRow(rows.size());
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, rows.size(), 16), [&](const tbb::blocked_range<std::size_t>& band) {
        std::vector<TColumnSpan> found;
        for (std::size_t k = band.begin(); k != band.end(); ++k) {
            // The runs of the rows within reach (each row once), each grown by reach on both
            // sides (wrapping), then sorted and joined.
            found.clear();
            const int y = rows[k];
            // On a small texture the window would meet rows twice: with N = 3 and r = 2 it is 5
            // rows long, so it is cut to 3.
            const int rowsWithin = std::min(2 * r + 1, N);
            for (int d = 0; d < rowsWithin; ++d) {
                const auto row = static_cast<std::size_t>(((y - r + d) % N + N) % N);
                for (const TColumnSpan& run : runs[row]) {
                    const int from = run.begin - r, to = run.end + r;
                    // A grown run as long as the row covers every column; handling it here also
                    // keeps the wrapped pieces below within 0 to N.
                    if (to - from >= N) {
                        found.push_back({0, N});
                        continue;
                    }
                    // A run that crosses an edge is split: with N = 100 and r = 2, {0, 3} grows to
                    // -2 .. 5 and becomes {0, 5} and {98, 100}.
                    found.push_back({std::max(from, 0), std::min(to, N)});
                    if (from < 0)
                        found.push_back({N + from, N});
                    if (to > N)
                        found.push_back({0, to - N});
                }
            }
            // Wrapped pieces and runs of different rows arrive out of order, and the joining below
            // compares a span only with the last one put out.
            std::sort(found.begin(), found.end(), [](const TColumnSpan& a, const TColumnSpan& b) { return a.begin < b.begin; });
            std::vector<TColumnSpan>& out = perRow[k];
            for (const TColumnSpan& span : found) {
                // Overlapping spans give a negative gap and join too. {0, 5} and {30, 40} become
                // {0, 40}, since the gap of 25 is below SpanGap; max keeps the longer end when one
                // span lies inside the other.
                if (!out.empty() && span.begin - out.back().end < SpanGap)
                    out.back().end = std::max(out.back().end, span.end);
                else
                    out.push_back(span);
            }
        }
    });
    // The leading 0 gives start one entry more than there are rows, so start[k + 1] is valid for
    // the last row and equal entries mark a row without spans.
    start.assign(1, 0);
    spans.clear();
    for (const std::vector<TColumnSpan>& row : perRow) {
        spans.insert(spans.end(), row.begin(), row.end());
        start.push_back(spans.size());
    }
}

} // namespace

// The placement is left out of the key because Paint receives it separately: moving the source
// image calls for no new build.
TLiveBakeKey LiveBakeKeyOf(std::uint64_t modelRevision, const TProjectionBakeSettings& settings) noexcept
{
    return {modelRevision, settings.SoDir, settings.BakeType, settings.TxWidth, settings.dpWidth};
}

void TLiveBakeCache::Clear() noexcept
{
    // clear alone would keep the vector's own storage; shrink_to_fit asks for that to be given
    // back as well.
    objects_.clear();
    objects_.shrink_to_fit();
    key_ = {};
    n_ = 0;
    built_ = false;
}

bool TLiveBakeCache::Build(const TOBJStates& model, const TProjectionBakeSettings& settings, const TLiveBakeKey& key)
{
    TStageControl control({}, nullptr);
    return Build(model, settings, key, control);
}

bool TLiveBakeCache::Build(const TOBJStates& model, const TProjectionBakeSettings& settings, const TLiveBakeKey& key,
                           IStageControl& control)
{
    // Dropping the old writes first means that every early return below leaves an unbuilt cache,
    // never the previous one under new settings.
    Clear();
    // What was painted from an earlier build is painted whole again: builds are numbered
    // across all caches, since a cache built elsewhere (a worker's) may be moved into this one.
    static std::atomic<std::uint64_t> builds{0};
    // Relaxed order is enough, as only the uniqueness of the number matters. Adding 1 keeps 0
    // free, which Paint stores in a TLivePaint to mean that it matches no build.
    build_ = builds.fetch_add(1, std::memory_order_relaxed) + 1;
    const int N = settings.TxWidth;
    // At N = 65536 the last column is 65535, the largest value the 16-bit column array can hold.
    if (N < 1 || N > LargestSide || settings.SoDir < 0 || settings.SoDir >= SideCount)
        return false;
    try {
        const TTexelMasks masks = ProjectionMasks(model, settings, control);
        const bool everyTexel = settings.BakeType == 1 || masks.empty();
        objects_.resize(model.CS.size());
        for (std::size_t i = 0; i < model.CS.size(); ++i) {
            // Checked before each object and again between its two walks; a stop discards the
            // objects already recorded, so a partial cache is never painted from.
            if (control.Terminated()) {
                Clear();
                return false;
            }
            const TOBJState& object = model.CS[i];
            TObjectWrites& writes = objects_[i];
            const std::size_t c = ValidFaceCount(object);
            // Left uninitialised because the loop below fills every entry; the spans are worked
            // out once and serve both walks.
            const auto spans = std::make_unique_for_overwrite<TRowSpan[]>(c);
            tbb::parallel_for(tbb::blocked_range<std::size_t>(0, c, 1024), [&](const tbb::blocked_range<std::size_t>& r) {
                for (std::size_t k = r.begin(); k != r.end(); ++k)
                    spans[k] = RowsOf(UVTriangleSetup(object.f[k].t, object.UVProf, N));
            });
            // A null mask for an object matters only when everyTexel is unset, and then the object
            // records no writes.
            const std::uint8_t* mask = i < masks.size() && !masks[i].empty() ? masks[i].data() : nullptr;

            // First the writes per row are counted, then taken at their rows' offsets: every
            // band writes only its own rows, in the bake's order.
            std::vector<std::size_t> perRow(static_cast<std::size_t>(N), 0);
            WalkWrites(object, settings.CurSideAxes, N, mask, everyTexel, spans.get(), c,
                       [&](int, int ty, double, double) { ++perRow[static_cast<std::size_t>(ty)]; });
            if (control.Terminated()) {
                Clear();
                return false;
            }
            writes.rowStart.assign(static_cast<std::size_t>(N) + 1, 0);
            // Running sums turn counts into offsets: counts 2, 0, 3 give rowStart 0, 2, 2, 5, and
            // the last entry is the total.
            for (std::size_t y = 0; y < perRow.size(); ++y)
                writes.rowStart[y + 1] = writes.rowStart[y] + perRow[y];
            writes.count = writes.rowStart.back();
            // Neither array is initialised. The second walk must make exactly the writes the first
            // one counted, or slots would stay unset or rows would run into each other, so both
            // walks get the same arguments.
            writes.column = std::make_unique_for_overwrite<std::uint16_t[]>(writes.count);
            writes.point = std::make_unique_for_overwrite<double[]>(2 * writes.count);
            std::copy(writes.rowStart.begin(), writes.rowStart.end() - 1, perRow.begin()); // the next write of each row
            WalkWrites(object, settings.CurSideAxes, N, mask, everyTexel, spans.get(), c,
                       [&](int tx, int ty, double sx, double sy) {
                           // perRow now serves as a cursor per row. It needs no lock, because a
                           // row belongs to a single band, and the order of the writes within the
                           // row is preserved for Paint.
                           const std::size_t at = perRow[static_cast<std::size_t>(ty)]++;
                           writes.column[at] = static_cast<std::uint16_t>(tx);
                           writes.point[2 * at] = sx;
                           writes.point[2 * at + 1] = sy;
                       });
            // With a reach of 0 this lists just the rows that have writes.
            writes.writeRows = RowsWithin(writes.rowStart, N, 0);
            writes.firstRoundRows = RowsWithin(writes.rowStart, N, PaddingReach);
            // Two rounds of padding reach 2 + 2 = 4 rows or columns from a write, so these rows
            // and the painted spans bound all that a repaint can change in the layer.
            writes.paintedRows = RowsWithin(writes.rowStart, N, 2 * PaddingReach);
            const auto runs = WrittenRuns(writes.rowStart, writes.column.get(), N);
            SpansWithin(runs, N, PaddingReach, writes.firstRoundRows, writes.firstRoundSpanStart, writes.firstRoundSpans);
            SpansWithin(runs, N, 2 * PaddingReach, writes.paintedRows, writes.paintedSpanStart, writes.paintedSpans);
        }
    } catch (...) {
        // An exception, such as a failed allocation, must not leave half-recorded objects behind;
        // the caller still receives it.
        Clear();
        throw;
    }
    // Set only once every object is recorded, since built_ is what the accessors and Paint go by.
    key_ = key;
    n_ = N;
    built_ = true;
    return true;
}

// Counts writes, not texels: a texel written by two faces counts twice.
std::size_t TLiveBakeCache::WriteCount() const noexcept
{
    std::size_t total = 0;
    for (const TObjectWrites& writes : objects_)
        total += writes.count;
    return total;
}

std::size_t TLiveBakeCache::MemoryBytes() const noexcept
{
    std::size_t total = objects_.capacity() * sizeof(TObjectWrites);
    // Each write takes 2 + 16 = 18 bytes, so a million writes take 18 MB; the vectors are counted
    // by capacity because that is what they hold in memory.
    for (const TObjectWrites& writes : objects_)
        total += writes.rowStart.capacity() * sizeof(std::size_t) +
                 writes.count * (sizeof(std::uint16_t) + 2 * sizeof(double)) +
                 (writes.writeRows.capacity() + writes.firstRoundRows.capacity() + writes.paintedRows.capacity()) * sizeof(int) +
                 (writes.firstRoundSpanStart.capacity() + writes.paintedSpanStart.capacity()) * sizeof(std::size_t) +
                 (writes.firstRoundSpans.capacity() + writes.paintedSpans.capacity()) * sizeof(TColumnSpan);
    return total;
}

void TLiveBakeCache::Paint(std::size_t object, const Bitmap& source, const TSoRect& placement, Bitmap& layer) const
{
    // The temporary bitmaps match no build and layerKept is false, so this form repaints the whole
    // layer on every call.
    TLivePaint kept;
    Paint(object, source, placement, layer, kept, false);
}


std::span<const int> TLiveBakeCache::PaintedRows(std::size_t object) const noexcept
{
    // An unbuilt cache or an unknown object gives an empty span. A span that is returned points
    // into the cache and is invalid after Clear or the next Build.
    if (!built_ || object >= objects_.size())
        return {};
    return objects_[object].paintedRows;
}

std::span<const std::size_t> TLiveBakeCache::PaintedSpanStarts(std::size_t object) const noexcept
{
    if (!built_ || object >= objects_.size())
        return {};
    return objects_[object].paintedSpanStart;
}

std::span<const TColumnSpan> TLiveBakeCache::PaintedSpans(std::size_t object) const noexcept
{
    if (!built_ || object >= objects_.size())
        return {};
    return objects_[object].paintedSpans;
}

// Returns true when the whole layer was replaced and false when at most the painted spans changed.
// Pass layerKept as true only if layer still holds what the last Paint with this kept left in it,
// since the partial path does not touch the rest.
bool TLiveBakeCache::Paint(std::size_t object, const Bitmap& source, const TSoRect& placement, Bitmap& layer,
                           TLivePaint& kept, bool layerKept) const
{
    if (!built_ || object >= objects_.size()) {
        layer = Bitmap();
        kept.build = 0;
        return true;
    }
    const int N = n_;
    const TObjectWrites& writes = objects_[object];
    // A partial repaint needs the same build, object and size as the last paint; any mismatch
    // would leave old pixels outside the spans.
    const bool whole = !layerKept || kept.build != build_ || kept.object != object || layer.Width() != N ||
                       layer.Height() != N;
    // A row of samples: 0 but for the row's writes, the last non-transparent sample winning.
    const auto sampleRow = [&](int y) {
        TAlphaColor* row = kept.samples.Row(y);
        // Clears the samples of the previous placement, which may have hit columns that are now
        // transparent.
        std::fill_n(row, N, TAlphaColor{0});
        const std::size_t end = writes.rowStart[static_cast<std::size_t>(y) + 1];
        for (std::size_t at = writes.rowStart[static_cast<std::size_t>(y)]; at != end; ++at) {
            const TAlphaColor colour = SampleSource(source, placement, writes.point[2 * at], writes.point[2 * at + 1]);
            // Writes are replayed in the bake's order, so a later face wins, but a sample with
            // alpha 0 leaves the colour of an earlier face standing.
            if ((colour >> 24) != 0)
                row[writes.column[at]] = colour;
        }
    };
    if (!whole) {
        // The whole paint before this one already left the layer blank, and for such an object it
        // never sized the kept bitmaps.
        if (writes.count == 0)
            return false;
        // The rows with writes do not depend on the placement, so the other rows of samples are
        // still 0 from the whole paint.
        const std::vector<int>& rows = writes.writeRows;
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, rows.size(), 8), [&](const tbb::blocked_range<std::size_t>& r) {
            for (std::size_t k = r.begin(); k != r.end(); ++k)
                sampleRow(rows[k]);
        });
        // The order matters: the first round reads the new samples, and the second reads the first
        // round's result.
        EdgePaddingSpansInto(kept.samples, kept.firstRound, writes.firstRoundRows, writes.firstRoundSpanStart,
                             writes.firstRoundSpans);
        EdgePaddingSpansInto(kept.firstRound, layer, writes.paintedRows, writes.paintedSpanStart, writes.paintedSpans);
        return false;
    }

    // If an allocation fails further down, the 0 stays and the next call repaints everything
    // instead of trusting half-written bitmaps.
    kept.build = 0; // until the paint is through
    if (layer.Width() != N || layer.Height() != N)
        layer.SetSize(N, N);
    // With no writes there is nothing to sample or pad, so the layer is cleared directly and the
    // two kept bitmaps are left alone.
    if (writes.count == 0) {
        tbb::parallel_for(tbb::blocked_range<int>(0, N, 16), [&](const tbb::blocked_range<int>& rows) {
            for (int y = rows.begin(); y != rows.end(); ++y)
                std::fill_n(layer.Row(y), N, TAlphaColor{0});
        });
    } else {
        for (Bitmap* bitmap : {&kept.samples, &kept.firstRound})
            if (bitmap->Width() != N || bitmap->Height() != N)
                bitmap->SetSize(N, N);
        // All rows are sampled here, even those without writes, because the bitmaps may hold
        // another object's pixels and sampleRow is what clears them.
        tbb::parallel_for(tbb::blocked_range<int>(0, N, 8), [&](const tbb::blocked_range<int>& rows) {
            for (int y = rows.begin(); y != rows.end(); ++y)
                sampleRow(y);
        });
        EdgePaddingInto(kept.samples, kept.firstRound);
        EdgePaddingInto(kept.firstRound, layer);
    }
    // Recorded only after both padding rounds are done, which lets the next call with layerKept
    // set take the partial path.
    kept.build = build_;
    kept.object = object;
    return true;
}

} // namespace velura
