// How a stage splits its output rows over the cores: rows in bands run in parallel, the
// items (faces, in model order) binned by the bands of rows they touch, so that a band
// visits only its own items and in their order. Every band writes only its own rows, so the
// bytes never depend on the number of threads.
//
// Sizes: about 256 bands of rows / 256 rows each (at least one row); binning keeps one
// 32-bit item number per (item, band) pair, so items are at most 2^32 - 1. A TRowBands is
// used by one stage at a time: Bin and RunBatch must not overlap, and RunBatch calls its
// function from several threads at once, one call at a time per band.
#pragma once

#include "bake/texel_walk.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

namespace velura {

class TRowBands {
public:
    // rows output rows (none for rows < 1) in bands of about rows / 256 rows.
    explicit TRowBands(int rows);
    // Starts over for rows output rows, keeping the storage of earlier bins, so that a stage
    // run again and again allocates nothing once its largest run has been binned. Bands are
    // at least minBandRows high: a stage whose items each touch a few rows of a small output
    // (a 255-row depth map of 100,000 faces) would otherwise visit every item in several bands.
    void Reset(int rows, int minBandRows = 1);
    int Rows() const noexcept { return rows_; }
    int BandCount() const noexcept { return bandCount_; }
    int BandBegin(int band) const noexcept { return band * bandHeight_; }
    int BandEnd(int band) const noexcept { return band + 1 == bandCount_ ? rows_ : (band + 1) * bandHeight_; }

    // Bins items 0 .. count - 1: rowsOf(i, add) calls add(first, last) for each run of rows
    // (0 .. rows - 1, inclusive) that item i touches; an item that adds nothing is left out.
    // A run may repeat bands of another run of the same item; each band holds an item once.
    // rowsOf is called from several threads at once.
    template <class RowsOf>
    void Bin(std::size_t count, RowsOf&& rowsOf);

    // Calls fn(band, rowBegin, rowEnd, item) for every binned item below itemEnd not yet
    // visited, bands in parallel, each band in item order; fn returns false to end its band
    // (a stop). Batches with ascending itemEnd thus walk every item exactly once.
    template <class Fn>
    void RunBatch(std::size_t itemEnd, Fn&& fn);
    // The same walk last first: fn for every binned item from itemBegin on not yet visited,
    // each band in descending item order, so that batches with descending itemBegin walk
    // every item exactly once. One binning is walked either way, not both.
    template <class Fn>
    void RunBatchLastFirst(std::size_t itemBegin, Fn&& fn);

private:
    void ParallelBands(const void* context, void (*band)(const void*, int));
    static void ParallelFor(std::size_t count, const void* context, void (*body)(const void*, std::size_t));
    template <class Fn>
    static void ParallelChunks(std::size_t chunks, Fn&& fn);

    int rows_;
    int bandHeight_;
    int bandCount_;
    std::vector<std::size_t> start_; // band b holds items_[start_[b] .. start_[b + 1])
    std::vector<std::uint32_t> items_;
    std::vector<std::size_t> cursor_;
    std::vector<std::size_t> cursorDown_; // RunBatchLastFirst's: one past the next item
    std::vector<std::size_t> counts_; // Bin's [chunk][band] counts, then offsets
};

// The rows a face touches, first to last (unwrapped for texture rows); first > last when
// it touches none. Stages keep only this per face and redo a face's set-up when a band
// visits it: a table of full set-ups for 100,000 faces costs more in fresh pages than the
// arithmetic it saves.
struct TRowSpan {
    int first, last;
};
inline constexpr TRowSpan NoRows{0, -1};
inline TRowSpan RowsOf(const TUVSetup& s) noexcept
{
    return s.Walks ? TRowSpan{s.ymin, s.ymax} : NoRows;
}

// Bins faces by the texture rows (of a texture of side N) they touch after wrapping: a span
// of N rows or more touches every band.
void BinByWrappedRows(TRowBands& bands, const TRowSpan* spans, std::size_t count, int N);
void BinByWrappedRows(TRowBands& bands, const std::vector<TUVSetup>& setups, int N);
// Bins the first count faces of object by the rows their texture corners touch in a texture
// of side N, the faces' rows worked out on all cores.
void BinFacesByWrappedRows(TRowBands& bands, const TOBJState& object, std::size_t count, int N);

// ---- template members -----------------------------------------------------------------------

template <class RowsOf>
void TRowBands::Bin(std::size_t count, RowsOf&& rowsOf)
{
    // Items are cut into consecutive chunks binned in parallel; each band takes the chunks'
    // items in chunk order, so within a band the items stay in order.
    const std::size_t chunkCount = count < 4096 ? 1 : (count < 65536 ? 16 : 64);
    const std::size_t bands = static_cast<std::size_t>(bandCount_);
    counts_.assign(chunkCount * bands, 0);
    std::vector<std::size_t>& counts = counts_;
    auto forChunkItems = [&](std::size_t chunk, auto&& place) {
        std::vector<std::size_t> last(bands, static_cast<std::size_t>(-1));
        const std::size_t begin = count * chunk / chunkCount;
        const std::size_t end = count * (chunk + 1) / chunkCount;
        for (std::size_t i = begin; i < end; ++i)
            rowsOf(i, [&](int first, int lastRow) {
                const int b1 = lastRow / bandHeight_ < bandCount_ ? lastRow / bandHeight_ : bandCount_ - 1;
                for (int b = first / bandHeight_; b <= b1; ++b) {
                    std::size_t& seen = last[static_cast<std::size_t>(b)];
                    if (seen == i)
                        continue;
                    seen = i;
                    place(static_cast<std::size_t>(b), i);
                }
            });
    };
    ParallelChunks(chunkCount, [&](std::size_t chunk) {
        std::size_t* row = counts.data() + chunk * bands;
        forChunkItems(chunk, [&](std::size_t b, std::size_t) { ++row[b]; });
    });
    // Offsets in band-major, chunk-minor order.
    start_.assign(bands + 1, 0);
    std::size_t at = 0;
    for (std::size_t b = 0; b < bands; ++b) {
        start_[b] = at;
        for (std::size_t chunk = 0; chunk < chunkCount; ++chunk) {
            const std::size_t n = counts[chunk * bands + b];
            counts[chunk * bands + b] = at;
            at += n;
        }
    }
    start_[bands] = at;
    items_.resize(at);
    ParallelChunks(chunkCount, [&](std::size_t chunk) {
        std::size_t* next = counts.data() + chunk * bands;
        forChunkItems(chunk, [&](std::size_t b, std::size_t i) { items_[next[b]++] = static_cast<std::uint32_t>(i); });
    });
    cursor_.assign(start_.begin(), start_.end() - 1);
    cursorDown_.assign(start_.begin() + 1, start_.end());
}

template <class Fn>
void TRowBands::ParallelChunks(std::size_t chunks, Fn&& fn)
{
    struct Context {
        std::remove_reference_t<Fn>* fn;
    } context{&fn};
    ParallelFor(chunks, &context, [](const void* p, std::size_t chunk) { (*static_cast<const Context*>(p)->fn)(chunk); });
}

template <class Fn>
void TRowBands::RunBatch(std::size_t itemEnd, Fn&& fn)
{
    struct Context {
        TRowBands* self;
        std::size_t itemEnd;
        std::remove_reference_t<Fn>* fn;
    } context{this, itemEnd, &fn};
    ParallelBands(&context, [](const void* p, int band) {
        const auto& c = *static_cast<const Context*>(p);
        TRowBands& self = *c.self;
        std::size_t& at = self.cursor_[static_cast<std::size_t>(band)];
        const std::size_t end = self.start_[static_cast<std::size_t>(band) + 1];
        const int rowBegin = self.BandBegin(band);
        const int rowEnd = self.BandEnd(band);
        while (at < end && self.items_[at] < c.itemEnd) {
            if (!(*c.fn)(band, rowBegin, rowEnd, static_cast<std::size_t>(self.items_[at])))
                break;
            ++at;
        }
    });
}

template <class Fn>
void TRowBands::RunBatchLastFirst(std::size_t itemBegin, Fn&& fn)
{
    struct Context {
        TRowBands* self;
        std::size_t itemBegin;
        std::remove_reference_t<Fn>* fn;
    } context{this, itemBegin, &fn};
    ParallelBands(&context, [](const void* p, int band) {
        const auto& c = *static_cast<const Context*>(p);
        TRowBands& self = *c.self;
        std::size_t& at = self.cursorDown_[static_cast<std::size_t>(band)];
        const std::size_t begin = self.start_[static_cast<std::size_t>(band)];
        const int rowBegin = self.BandBegin(band);
        const int rowEnd = self.BandEnd(band);
        while (at > begin && self.items_[at - 1] >= c.itemBegin) {
            if (!(*c.fn)(band, rowBegin, rowEnd, static_cast<std::size_t>(self.items_[at - 1])))
                break;
            --at;
        }
    });
}

} // namespace velura
