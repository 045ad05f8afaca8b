// The corner hash: cell keys that stay exact for every finite double, tables of the
// occupied cells built bucket by bucket on all cores, and the search of the few cells a tolerance box can reach.
#include "geometry/corner_hash.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <numeric>
#include <stdexcept>

#include <tbb/blocked_range.h>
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
    // A corner with NaN or infinity is never within the tolerance of anything, not even of
    // itself, so it gets no cell.
    // Scratch lists are allocated without zeroing: each entry is written before it is read,
    // and the cores that write them take the page faults side by side.
    auto hashes = std::make_unique_for_overwrite<std::uint64_t[]>(corners);
    auto finite = std::make_unique_for_overwrite<std::uint8_t[]>(corners);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, corners), [&](const tbb::blocked_range<std::size_t>& range) {
        for (std::size_t e = range.begin(); e != range.end(); ++e) {
            const TDbl3D p = positionOf(e);
            finite[e] = IsFinite(p);
            if (finite[e])
                hashes[e] = HashOf(KeyOf(p));
        }
    });

    // The corners sorted into buckets by a counting sort over chunks of the corners: each
    // chunk counts, then places its corners after those of the chunks before it, so every
    // bucket lists its corners in index order.
    // About a thousand corners a bucket, at most 256 buckets; a small object has one.
    bucketBits_ = static_cast<int>(std::min<std::size_t>(std::bit_width(corners / 1024), 8));
    const std::size_t buckets = std::size_t{1} << bucketBits_;
    constexpr std::size_t ChunkCorners = 1u << 13;
    const std::size_t chunks = std::max<std::size_t>((corners + ChunkCorners - 1) / ChunkCorners, 1);
    std::vector<std::uint32_t> chunkCounts(chunks * buckets, 0); // chunk-major
    tbb::parallel_for(std::size_t{0}, chunks, [&](std::size_t c) {
        std::uint32_t* counts = chunkCounts.data() + c * buckets;
        for (std::size_t e = c * ChunkCorners, end = std::min(corners, e + ChunkCorners); e < end; ++e)
            if (finite[e])
                ++counts[BucketOf(hashes[e])];
    });
    std::vector<std::size_t> bucketStart(buckets + 1, 0); // into order
    {
        std::size_t at = 0;
        for (std::size_t b = 0; b < buckets; ++b) {
            bucketStart[b] = at;
            for (std::size_t c = 0; c < chunks; ++c) {
                const std::uint32_t n = chunkCounts[c * buckets + b];
                chunkCounts[c * buckets + b] = static_cast<std::uint32_t>(at);
                at += n;
            }
        }
        bucketStart[buckets] = at;
    }
    // Each corner is filed with its position, so that a bucket reads its corners one after
    // another instead of reaching across the whole model for each.
    struct TFiled {
        double x, y, z;
        std::uint32_t index;
        TDbl3D P() const noexcept { return {x, y, z}; }
    };
    const std::size_t filed = bucketStart[buckets];
    auto order = std::make_unique_for_overwrite<TFiled[]>(filed);
    tbb::parallel_for(std::size_t{0}, chunks, [&](std::size_t c) {
        std::uint32_t* next = chunkCounts.data() + c * buckets;
        for (std::size_t e = c * ChunkCorners, end = std::min(corners, e + ChunkCorners); e < end; ++e)
            if (finite[e]) {
                const TDbl3D p = positionOf(e);
                order[next[BucketOf(hashes[e])]++] = {p.x, p.y, p.z, static_cast<std::uint32_t>(e)};
            }
    });
    hashes.reset();

    // Each bucket's table at least twice as long as its corners, so probing stays short.
    bucketSlots_.resize(buckets + 1);
    bucketMask_.resize(buckets);
    std::size_t slots = 0;
    for (std::size_t b = 0; b < buckets; ++b) {
        const std::size_t length = std::bit_ceil(std::max<std::size_t>(2 * (bucketStart[b + 1] - bucketStart[b]), 16));
        bucketSlots_[b] = slots;
        bucketMask_[b] = length - 1;
        slots += length;
    }
    bucketSlots_[buckets] = slots;
    slots_ = std::make_unique_for_overwrite<std::int32_t[]>(slots); // each bucket clears its own table

    // Within a bucket, cells are numbered in order of first appearance while its table is
    // built; each cell remembers the corner it first appeared at.
    std::vector<std::vector<TCellKey>> bucketKeys(buckets);
    std::vector<std::vector<std::uint32_t>> bucketCounts(buckets), bucketFirst(buckets);
    auto cellOf = std::make_unique_for_overwrite<std::int32_t[]>(filed); // by place in order, the cell within its bucket
    tbb::parallel_for(std::size_t{0}, buckets, [&](std::size_t b) {
        std::int32_t* table = slots_.get() + bucketSlots_[b];
        const std::size_t mask = bucketMask_[b];
        std::fill(table, table + mask + 1, -1);
        std::vector<TCellKey>& cellKeys = bucketKeys[b];
        std::vector<std::uint32_t>& counts = bucketCounts[b];
        for (std::size_t i = bucketStart[b]; i < bucketStart[b + 1]; ++i) {
            const TCellKey key = KeyOf(order[i].P());
            std::size_t slot = HashOf(key) & mask;
            while (table[slot] >= 0 && !(cellKeys[static_cast<std::size_t>(table[slot])] == key))
                slot = (slot + 1) & mask;
            if (table[slot] < 0) {
                table[slot] = static_cast<std::int32_t>(cellKeys.size());
                cellKeys.push_back(key);
                counts.push_back(0);
                bucketFirst[b].push_back(order[i].index);
            }
            cellOf[i] = table[slot];
            ++counts[static_cast<std::size_t>(table[slot])];
        }
    });
    std::vector<std::size_t> cellBase(buckets + 1, 0);
    for (std::size_t b = 0; b < buckets; ++b)
        cellBase[b + 1] = cellBase[b] + bucketKeys[b].size();
    const std::size_t cells = cellBase[buckets];

    // The cells then numbered in order of first appearance over all corners, as one loop
    // over the corners numbers them: neighbouring corners keep their cells near one another
    // in memory, which the searches of the smoothing walk in corner order rely on.
    auto firstAt = std::make_unique_for_overwrite<std::int32_t[]>(corners); // by corner, the cell first seen there
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, corners), [&](const tbb::blocked_range<std::size_t>& range) {
        std::fill(firstAt.get() + range.begin(), firstAt.get() + range.end(), -1);
    });
    tbb::parallel_for(std::size_t{0}, buckets, [&](std::size_t b) {
        for (std::size_t c = 0; c < bucketFirst[b].size(); ++c)
            firstAt[bucketFirst[b][c]] = static_cast<std::int32_t>(cellBase[b] + c);
    });
    std::vector<std::uint32_t> number(cells); // bucket-major cell to its final number
    {
        std::uint32_t next = 0;
        for (std::size_t e = 0; e < corners; ++e)
            if (firstAt[e] >= 0)
                number[static_cast<std::size_t>(firstAt[e])] = next++;
    }
    cellCount_ = cells;
    cellKeys_ = std::make_unique_for_overwrite<TCellKey[]>(cells); // each cell's key is written once below
    cellStart_.resize(cells + 1);
    auto counts = std::make_unique_for_overwrite<std::uint32_t[]>(cells);
    tbb::parallel_for(std::size_t{0}, buckets, [&](std::size_t b) {
        for (std::size_t c = 0; c < bucketKeys[b].size(); ++c) {
            const std::uint32_t n = number[cellBase[b] + c];
            cellKeys_[n] = bucketKeys[b][c];
            counts[n] = bucketCounts[b][c];
        }
        for (std::size_t slot = bucketSlots_[b]; slot < bucketSlots_[b + 1]; ++slot)
            if (slots_[slot] >= 0)
                slots_[slot] = static_cast<std::int32_t>(number[cellBase[b] + static_cast<std::size_t>(slots_[slot])]);
    });
    cellStart_[0] = 0;
    for (std::size_t cell = 0; cell < cells; ++cell)
        cellStart_[cell + 1] = cellStart_[cell] + counts[cell];
    // Each cell belongs to one bucket, so the buckets fill their cells side by side; within a
    // cell, corners stay in index order.
    std::vector<std::uint32_t> fill(cellStart_.begin(), cellStart_.end() - 1);
    corners_ = std::make_unique_for_overwrite<TCorner[]>(filed);
    tbb::parallel_for(std::size_t{0}, buckets, [&](std::size_t b) {
        for (std::size_t i = bucketStart[b]; i < bucketStart[b + 1]; ++i) {
            const TFiled& corner = order[i];
            const std::uint32_t cell = number[cellBase[b] + static_cast<std::size_t>(cellOf[i])];
            corners_[fill[cell]++] = {corner.x, corner.y, corner.z, corner.index};
        }
    });
}

std::int32_t TCornerHash::Find(const TCellKey& key) const noexcept
{
    const std::uint64_t hash = HashOf(key);
    const std::size_t b = BucketOf(hash);
    const std::int32_t* table = slots_.get() + bucketSlots_[b];
    const std::size_t mask = bucketMask_[b];
    for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
        const std::int32_t cell = table[slot];
        if (cell < 0 || cellKeys_[static_cast<std::size_t>(cell)] == key)
            return cell;
    }
}

void TCornerHash::Matches(TDbl3D p, std::vector<std::size_t>& out) const
{
    out.clear();
    if (!IsFinite(p))
        return;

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
                // A neighbour of a cell number near the limit may lie beyond it; no corner is
                // filed under such a number, because those corners are keyed exactly.
                const std::int32_t cell = Find(TCellKey{{keys[0][a], keys[1][b], keys[2][c]}, exact});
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

std::vector<std::uint32_t> TCornerHash::FirstOfSamePosition() const
{
    const std::size_t corners = cornerCount_;
    std::vector<std::uint32_t> first(corners);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, corners), [&](const tbb::blocked_range<std::size_t>& range) {
        for (std::size_t e = range.begin(); e != range.end(); ++e)
            first[e] = static_cast<std::uint32_t>(e);
    });
    const std::size_t cells = cellCount_;
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, cells), [&](const tbb::blocked_range<std::size_t>& range) {
        std::vector<std::uint32_t> sorted;
        for (std::size_t cell = range.begin(); cell != range.end(); ++cell) {
            const std::uint32_t begin = cellStart_[cell], end = cellStart_[cell + 1];
            const auto same = [&](std::uint32_t a, std::uint32_t b) {
                return std::memcmp(&corners_[a].x, &corners_[b].x, 3 * sizeof(double)) == 0;
            };
            constexpr std::uint32_t FewCorners = 32;
            if (end - begin <= FewCorners) {
                // Ascending index within a cell: the first identical corner before is the lowest.
                for (std::uint32_t i = begin + 1; i < end; ++i)
                    for (std::uint32_t j = begin; j < i; ++j)
                        if (same(i, j)) {
                            first[corners_[i].index] = first[corners_[j].index];
                            break;
                        }
                continue;
            }
            // A crowded cell (a collapsed pole, a flat map) is sorted by the position's bits.
            sorted.resize(end - begin);
            std::iota(sorted.begin(), sorted.end(), begin);
            std::stable_sort(sorted.begin(), sorted.end(), [&](std::uint32_t a, std::uint32_t b) {
                return std::memcmp(&corners_[a].x, &corners_[b].x, 3 * sizeof(double)) < 0;
            });
            for (std::size_t i = 1; i < sorted.size(); ++i)
                if (same(sorted[i], sorted[i - 1]))
                    first[corners_[sorted[i]].index] = first[corners_[sorted[i - 1]].index];
        }
    });
    return first;
}

} // namespace velura
