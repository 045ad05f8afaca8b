// The corner hash: cell keys that stay exact for every finite double, a flat table of the
// occupied cells, and the search of the few cells a tolerance box can reach.
#include "geometry/corner_hash.h"

#include <algorithm>
#include <bit>
#include <cmath>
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

std::size_t HashOf(const TCornerHash::TCellKey& key) noexcept
{
    std::uint64_t h = Mix(key.exact);
    for (std::int64_t k : key.k)
        h = Mix(h ^ static_cast<std::uint64_t>(k));
    return static_cast<std::size_t>(h);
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
    // A corner with NaN or infinity is never within the tolerance of anything, not even of
    // itself, so it gets no cell.
    std::vector<TCellKey> keys(corners);
    std::vector<std::uint8_t> finite(corners);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, corners), [&](const tbb::blocked_range<std::size_t>& range) {
        for (std::size_t e = range.begin(); e != range.end(); ++e) {
            const TDbl3D p = positionOf(e);
            finite[e] = IsFinite(p);
            if (finite[e])
                keys[e] = KeyOf(p);
        }
    });

    // Cells are numbered in order of first appearance, and corners are then placed cell by
    // cell in index order, so nothing here depends on thread timing.
    slots_.assign(std::bit_ceil(std::max<std::size_t>(2 * corners, 16)), -1);
    const std::size_t mask = slots_.size() - 1;
    std::vector<std::int32_t> cellOf(corners, -1);
    std::vector<std::uint32_t> counts;
    for (std::size_t e = 0; e < corners; ++e) {
        if (!finite[e])
            continue;
        std::size_t slot = HashOf(keys[e]) & mask;
        while (slots_[slot] >= 0 && !(cellKeys_[static_cast<std::size_t>(slots_[slot])] == keys[e]))
            slot = (slot + 1) & mask;
        if (slots_[slot] < 0) {
            slots_[slot] = static_cast<std::int32_t>(cellKeys_.size());
            cellKeys_.push_back(keys[e]);
            counts.push_back(0);
        }
        cellOf[e] = slots_[slot];
        ++counts[static_cast<std::size_t>(slots_[slot])];
    }

    cellStart_.resize(cellKeys_.size() + 1);
    cellStart_[0] = 0;
    for (std::size_t cell = 0; cell < counts.size(); ++cell)
        cellStart_[cell + 1] = cellStart_[cell] + counts[cell];
    std::vector<std::uint32_t> fill(cellStart_.begin(), cellStart_.end() - 1);
    corners_.resize(cellStart_.back());
    for (std::size_t e = 0; e < corners; ++e)
        if (cellOf[e] >= 0)
            corners_[fill[static_cast<std::size_t>(cellOf[e])]++] = {positionOf(e), e};
}

std::int32_t TCornerHash::Find(const TCellKey& key) const noexcept
{
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t slot = HashOf(key) & mask;; slot = (slot + 1) & mask) {
        const std::int32_t cell = slots_[slot];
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
                    if (SameDbl3D(p, corners_[e].p))
                        out.push_back(corners_[e].index);
            }
    if (cellsSearched > 1)
        std::sort(out.begin(), out.end());
}

} // namespace velura
