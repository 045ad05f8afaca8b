// The corner hash: cell keys that stay exact for every finite double, tables of the
// occupied cells built bucket by bucket on all cores, the search of the few cells a tolerance
// box can reach, and the grouping of a cell's corners by identical position.
#include "geometry/corner_hash.h"

#include "platform/memory.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <numeric>
#include <stdexcept>

#include <tbb/blocked_range.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>

namespace velura {

namespace {

// Below 2^52 cells a cell number fits an int64 and floor(P) - P is exact. Beyond it (|x| above
// about 1.1e12) neighbouring doubles lie farther apart than the tolerance.
constexpr double ExactLimit = 0x1p52;

// A match lies at most 0.00001 * 4096 = 0.041 cells away; 0.05 leaves room for the rounding
// of the fraction (at most one ulp of 1) and of the tolerance test itself.
constexpr double NeighbourMargin = 0.05;

struct TAxisCell {
    std::int64_t key;
    bool exact;
    double frac; // position inside the cell, 0..1; meaningless when exact
};

TAxisCell AxisCell(double x) noexcept
{
    const double scaled = x * TCornerHash::CellsPerUnit;
    if (std::fabs(scaled) < ExactLimit) {
        const double cell = std::floor(scaled);
        return {static_cast<std::int64_t>(cell), false, scaled - cell};
    }
    return {std::bit_cast<std::int64_t>(x), true, 0};
}

bool IsFinite(TDbl3D p) noexcept { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

TCornerHash::TCellKey KeyOf(TDbl3D p) noexcept
{
    TCornerHash::TCellKey key{};
    for (int axis = 0; axis < 3; ++axis) {
        const TAxisCell cell = AxisCell(p[axis]);
        key.k[axis] = cell.key;
        if (cell.exact)
            key.exact = static_cast<std::uint8_t>(key.exact | (1u << axis));
    }
    return key;
}

std::uint64_t Mix(std::uint64_t x) noexcept
{
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

std::uint64_t HashOf(const TCornerHash::TCellKey& key) noexcept
{
    std::uint64_t h = Mix(key.exact);
    for (std::int64_t k : key.k)
        h = Mix(h ^ static_cast<std::uint64_t>(k));
    return h;
}

} // namespace

TCornerHash::TCornerHash(const std::vector<TObjFace>& faces, std::size_t faceCount)
{
    faceCount = std::min(faceCount, faces.size());
    if (faceCount > (std::size_t{INT32_MAX} - 2) / 3)
        throw std::length_error("too many corners for the corner hash");
    Build(3 * faceCount, [&](std::size_t e) { return faces[e / 3].v[e % 3]; });
}

TCornerHash::TCornerHash(const std::vector<TDbl3D>& positions)
{
    if (positions.size() > std::size_t{INT32_MAX} - 2)
        throw std::length_error("too many corners for the corner hash");
    Build(positions.size(), [&](std::size_t e) { return positions[e]; });
}

template <class PositionOf>
void TCornerHash::Build(std::size_t corners, PositionOf&& positionOf)
{
    cornerCount_ = corners;
    // About a thousand corners a bucket, at most 256 buckets; a small object has one. A corner
    // with NaN or infinity is never within the tolerance of anything, not even of itself, so
    // it gets no cell: such corners are listed after the buckets, as one list more.
    bucketBits_ = static_cast<int>(std::min<std::size_t>(std::bit_width(corners / 1024), 8));
    const std::size_t buckets = std::size_t{1} << bucketBits_;
    const std::size_t lists = buckets + 1;

    // The corners sorted into their lists by a counting sort over chunks of the corners: each
    // chunk counts, then places its corners after those of the chunks before it, so every
    // list holds its corners in index order.
    // Scratch lists are allocated without zeroing: each entry is written before it is read,
    // and the cores that write them take the page faults side by side.
    constexpr std::size_t ChunkCorners = 1u << 13;
    const std::size_t chunks = std::max<std::size_t>((corners + ChunkCorners - 1) / ChunkCorners, 1);
    auto listOf = std::make_unique_for_overwrite<std::uint16_t[]>(corners);
    std::vector<std::uint32_t> chunkCounts(chunks * lists, 0); // chunk-major
    tbb::parallel_for(std::size_t{0}, chunks, [&](std::size_t c) {
        std::uint32_t* counts = chunkCounts.data() + c * lists;
        for (std::size_t e = c * ChunkCorners, end = std::min(corners, e + ChunkCorners); e < end; ++e) {
            const TDbl3D p = positionOf(e);
            const std::size_t list = IsFinite(p) ? BucketOf(HashOf(KeyOf(p))) : buckets;
            listOf[e] = static_cast<std::uint16_t>(list);
            ++counts[list];
        }
    });
    std::vector<std::size_t> listStart(lists + 1, 0); // into corners_, the cornerless ones into noCell_
    {
        std::size_t at = 0;
        for (std::size_t b = 0; b < lists; ++b) {
            listStart[b] = at;
            for (std::size_t c = 0; c < chunks; ++c) {
                const std::uint32_t n = chunkCounts[c * lists + b];
                chunkCounts[c * lists + b] = static_cast<std::uint32_t>(at);
                at += n;
            }
        }
        listStart[lists] = at;
    }
    // Each corner is filed with its position, so that a bucket reads its corners one after
    // another instead of reaching across the whole model for each.
    const std::size_t filed = listStart[buckets];
    corners_ = std::make_unique_for_overwrite<TCorner[]>(filed);
    PreferLargePages(corners_.get(), filed * sizeof(TCorner));
    noCell_.resize(corners - filed);
    tbb::parallel_for(std::size_t{0}, chunks, [&](std::size_t c) {
        std::uint32_t* next = chunkCounts.data() + c * lists;
        for (std::size_t e = c * ChunkCorners, end = std::min(corners, e + ChunkCorners); e < end; ++e) {
            const std::size_t list = listOf[e];
            if (list == buckets) {
                noCell_[next[list]++ - filed] = static_cast<std::uint32_t>(e);
            } else {
                const TDbl3D p = positionOf(e);
                corners_[next[list]++] = {p.x, p.y, p.z, static_cast<std::uint32_t>(e)};
            }
        }
    });
    listOf.reset();

    // Within a bucket, cells are numbered in order of first appearance while a table of the
    // core's own is built, then the bucket's corners are sorted by cell in place, keeping
    // index order within a cell. All of it stays in the core's cache.
    struct TBucketScratch {
        std::vector<std::int32_t> table;
        std::vector<TCellKey> keys;
        std::vector<std::uint32_t> counts;
        std::vector<std::int32_t> cellOf;
        std::vector<TCorner> sorted;
    };
    tbb::enumerable_thread_specific<TBucketScratch> scratches;
    std::vector<std::vector<TCellKey>> bucketKeys(buckets);
    std::vector<std::vector<std::uint32_t>> bucketCellStart(buckets); // places in corners_
    tbb::parallel_for(std::size_t{0}, buckets, [&](std::size_t b) {
        TBucketScratch& scratch = scratches.local();
        TCorner* mine = corners_.get() + listStart[b];
        const std::size_t n = listStart[b + 1] - listStart[b];
        const std::size_t mask = std::bit_ceil(std::max<std::size_t>(2 * n, 16)) - 1;
        std::vector<std::int32_t>& table = scratch.table;
        std::vector<TCellKey>& keys = scratch.keys;
        std::vector<std::uint32_t>& counts = scratch.counts;
        table.assign(mask + 1, -1);
        keys.clear();
        counts.clear();
        scratch.cellOf.resize(n);
        for (std::size_t i = 0; i < n; ++i) {
            const TCellKey key = KeyOf(mine[i].P());
            std::size_t slot = HashOf(key) & mask;
            while (table[slot] >= 0 && !(keys[static_cast<std::size_t>(table[slot])] == key))
                slot = (slot + 1) & mask;
            if (table[slot] < 0) {
                table[slot] = static_cast<std::int32_t>(keys.size());
                keys.push_back(key);
                counts.push_back(0);
            }
            scratch.cellOf[i] = table[slot];
            ++counts[static_cast<std::size_t>(table[slot])];
        }
        std::vector<std::uint32_t>& starts = bucketCellStart[b];
        starts.resize(keys.size());
        std::uint32_t at = static_cast<std::uint32_t>(listStart[b]);
        for (std::size_t cell = 0; cell < keys.size(); ++cell) {
            starts[cell] = at;
            at += counts[cell];
            counts[cell] = starts[cell] - static_cast<std::uint32_t>(listStart[b]); // now the next place to fill
        }
        scratch.sorted.resize(n);
        for (std::size_t i = 0; i < n; ++i)
            scratch.sorted[counts[static_cast<std::size_t>(scratch.cellOf[i])]++] = mine[i];
        std::copy(scratch.sorted.begin(), scratch.sorted.begin() + static_cast<std::ptrdiff_t>(n), mine);
        bucketKeys[b].assign(keys.begin(), keys.end());
    });

    // Cells numbered bucket after bucket; each bucket's lookup table twice as long as its
    // cells, so probing stays short.
    std::vector<std::size_t> cellBase(buckets + 1, 0);
    bucketSlots_.resize(buckets + 1);
    bucketMask_.resize(buckets);
    std::size_t slots = 0;
    for (std::size_t b = 0; b < buckets; ++b) {
        const std::size_t cells = bucketKeys[b].size();
        cellBase[b + 1] = cellBase[b] + cells;
        const std::size_t length = std::bit_ceil(std::max<std::size_t>(2 * cells, 16));
        bucketSlots_[b] = slots;
        bucketMask_[b] = length - 1;
        slots += length;
    }
    bucketSlots_[buckets] = slots;
    cellCount_ = cellBase[buckets];
    cellKeys_ = std::make_unique_for_overwrite<TCellKey[]>(cellCount_);
    cellStart_ = std::make_unique_for_overwrite<std::uint32_t[]>(cellCount_ + 1);
    slots_ = std::make_unique_for_overwrite<std::int32_t[]>(slots); // each bucket clears its own table
    filter_ = std::make_unique_for_overwrite<std::uint64_t[]>(slots / SlotsPerFilterWord); // and its own filter
    tbb::parallel_for(std::size_t{0}, buckets, [&](std::size_t b) {
        std::int32_t* table = slots_.get() + bucketSlots_[b];
        const std::size_t mask = bucketMask_[b];
        std::fill(table, table + mask + 1, -1);
        std::uint64_t* filter = filter_.get() + bucketSlots_[b] / SlotsPerFilterWord;
        std::fill(filter, filter + (mask + 1) / SlotsPerFilterWord, 0);
        const std::vector<TCellKey>& keys = bucketKeys[b];
        for (std::size_t c = 0; c < keys.size(); ++c) {
            const std::size_t cell = cellBase[b] + c;
            cellKeys_[cell] = keys[c];
            cellStart_[cell] = bucketCellStart[b][c];
            // Every key of a bucket is distinct: the first empty slot is its own.
            const std::uint64_t hash = HashOf(keys[c]);
            std::size_t slot = hash & mask;
            while (table[slot] >= 0)
                slot = (slot + 1) & mask;
            table[slot] = static_cast<std::int32_t>(cell);
            const std::size_t bit = FilterBit(hash, mask);
            filter[bit / 64] |= std::uint64_t{1} << (bit % 64);
        }
    });
    cellStart_[cellCount_] = static_cast<std::uint32_t>(filed);
}

std::int32_t TCornerHash::Find(const TCellKey& key) const noexcept
{
    const std::uint64_t hash = HashOf(key);
    const std::size_t b = BucketOf(hash);
    const std::size_t mask = bucketMask_[b];
    // Most cells asked for are empty neighbours: the filter, a few bits a cell and small
    // enough to stay in the cache, turns nearly all of them away without a look at the table.
    const std::size_t bit = FilterBit(hash, mask);
    if ((filter_[bucketSlots_[b] / SlotsPerFilterWord + bit / 64] >> (bit % 64) & 1) == 0)
        return -1;
    const std::int32_t* table = slots_.get() + bucketSlots_[b];
    for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
        const std::int32_t cell = table[slot];
        if (cell < 0 || cellKeys_[static_cast<std::size_t>(cell)] == key)
            return cell;
    }
}

void TCornerHash::Matches(TDbl3D p, std::vector<std::size_t>& out) const
{
    out.clear();
    if (IsFinite(p))
        MatchesFrom(p, cellCount_, out);
}

void TCornerHash::MatchesFrom(TDbl3D p, std::size_t ownCell, std::vector<std::size_t>& out) const
{
    out.clear();
    // Per axis the corner's own cell, and the neighbour that lies within reach of p.
    std::int64_t keys[3][2];
    int counts[3];
    std::uint8_t exact = 0;
    for (int axis = 0; axis < 3; ++axis) {
        const TAxisCell cell = AxisCell(p[axis]);
        keys[axis][0] = cell.key;
        counts[axis] = 1;
        if (cell.exact) {
            exact = static_cast<std::uint8_t>(exact | (1u << axis));
        } else if (cell.frac <= NeighbourMargin) {
            keys[axis][counts[axis]++] = cell.key - 1;
        } else if (cell.frac >= 1 - NeighbourMargin) {
            keys[axis][counts[axis]++] = cell.key + 1;
        }
    }

    int cellsSearched = 0;
    for (int a = 0; a < counts[0]; ++a)
        for (int b = 0; b < counts[1]; ++b)
            for (int c = 0; c < counts[2]; ++c) {
                // The first key of all is p's own cell. A neighbour of a cell number near the
                // limit may lie beyond it; no corner is filed under such a number, because
                // those corners are keyed exactly.
                const std::int32_t cell = (a | b | c) == 0 && ownCell < cellCount_
                                              ? static_cast<std::int32_t>(ownCell)
                                              : Find(TCellKey{{keys[0][a], keys[1][b], keys[2][c]}, exact});
                if (cell < 0)
                    continue;
                ++cellsSearched;
                const std::uint32_t end = cellStart_[static_cast<std::size_t>(cell) + 1];
                for (std::uint32_t e = cellStart_[static_cast<std::size_t>(cell)]; e < end; ++e)
                    if (SameDbl3D(p, corners_[e].P()))
                        out.push_back(corners_[e].index);
            }
    if (cellsSearched > 1)
        std::sort(out.begin(), out.end());
}

std::vector<std::uint32_t> TCornerHash::CellsInCornerOrder() const
{
    // Each cell marks its lowest corner, the first of its list; then bands of the corners count
    // their marks and, after a sum over the bands, write their cells in place.
    const std::size_t corners = cornerCount_, cells = cellCount_;
    std::vector<std::uint8_t> marked(corners, 0);
    auto cellAt = std::make_unique_for_overwrite<std::uint32_t[]>(corners); // read only where marked
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, cells), [&](const tbb::blocked_range<std::size_t>& range) {
        for (std::size_t cell = range.begin(); cell != range.end(); ++cell) {
            const std::uint32_t e = corners_[cellStart_[cell]].index;
            cellAt[e] = static_cast<std::uint32_t>(cell);
            marked[e] = 1;
        }
    });
    constexpr std::size_t BandCorners = std::size_t{1} << 16;
    const std::size_t bands = (corners + BandCorners - 1) / BandCorners;
    std::vector<std::size_t> bandStart(bands + 1, 0);
    tbb::parallel_for(std::size_t{0}, bands, [&](std::size_t band) {
        std::size_t n = 0;
        for (std::size_t e = band * BandCorners, end = std::min(corners, e + BandCorners); e < end; ++e)
            n += marked[e];
        bandStart[band + 1] = n;
    });
    std::partial_sum(bandStart.begin(), bandStart.end(), bandStart.begin());
    std::vector<std::uint32_t> order(cells);
    tbb::parallel_for(std::size_t{0}, bands, [&](std::size_t band) {
        std::size_t at = bandStart[band];
        for (std::size_t e = band * BandCorners, end = std::min(corners, e + BandCorners); e < end; ++e)
            if (marked[e] != 0)
                order[at++] = cellAt[e];
    });
    return order;
}

void TCornerHash::GroupCell(std::size_t cell, TPositionScratch& scratch) const
{
    const TCorner* corners = corners_.get() + cellStart_[cell];
    const std::uint32_t n = cellStart_[cell + 1] - cellStart_[cell];
    std::vector<std::uint32_t>& places = scratch.places;
    std::vector<std::uint32_t>& groupEnd = scratch.groupEnd;
    places.clear();
    groupEnd.clear();
    const auto same = [&](std::uint32_t a, std::uint32_t b) {
        return std::bit_cast<std::uint64_t>(corners[a].x) == std::bit_cast<std::uint64_t>(corners[b].x) &&
               std::bit_cast<std::uint64_t>(corners[a].y) == std::bit_cast<std::uint64_t>(corners[b].y) &&
               std::bit_cast<std::uint64_t>(corners[a].z) == std::bit_cast<std::uint64_t>(corners[b].z);
    };
    constexpr std::uint32_t FewCorners = 64;
    if (n <= FewCorners) {
        // Ascending places are ascending indices: each group starts at its lowest corner.
        std::uint64_t taken = 0;
        for (std::uint32_t i = 0; i < n; ++i) {
            if (taken >> i & 1)
                continue;
            places.push_back(i);
            for (std::uint32_t j = i + 1; j < n; ++j)
                if (!(taken >> j & 1) && same(i, j)) {
                    places.push_back(j);
                    taken |= std::uint64_t{1} << j;
                }
            groupEnd.push_back(static_cast<std::uint32_t>(places.size()));
        }
        return;
    }
    // A crowded cell (a collapsed pole, a flat map) is sorted by the position's bits; the
    // sort is stable, so each group keeps its corners ascending.
    places.resize(n);
    std::iota(places.begin(), places.end(), 0u);
    std::stable_sort(places.begin(), places.end(), [&](std::uint32_t a, std::uint32_t b) {
        return std::memcmp(&corners[a].x, &corners[b].x, 3 * sizeof(double)) < 0;
    });
    for (std::uint32_t i = 1; i < n; ++i)
        if (!same(places[i], places[i - 1]))
            groupEnd.push_back(i);
    groupEnd.push_back(n);
}

} // namespace velura
