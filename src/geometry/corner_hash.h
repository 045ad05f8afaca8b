// A spatial hash over the corners of one object, for finding every corner that SameDbl3D
// accepts without comparing all pairs.
#pragma once

#include "geometry/model.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

namespace velura {

// Corner index 3 l + m names corner m of face l, so ascending indices are the order "faces
// ascending, corners 0, 1, 2 within a face".
class TCornerHash {
public:
    // Cells are 2^-12 (about 0.00024) wide, some 24 times the tolerance, so a match lies in
    // the corner's own cell or in the next one on an axis. A power of two keeps coord / cell
    // exact.
    static constexpr double CellsPerUnit = 4096.0;

    // Indexes corners of faces 0..faceCount-1, on all cores. The faces must outlive the hash
    // and their positions must not change while it is used.
    TCornerHash(const std::vector<TObjFace>& faces, std::size_t faceCount);
    // Indexes the given positions; a match names the position's index in the list.
    explicit TCornerHash(const std::vector<TDbl3D>& positions);

    // Every corner index whose position SameDbl3D(p, position) accepts, ascending, into out
    // (which is cleared first). Safe to call from several threads at once.
    void Matches(TDbl3D p, std::vector<std::size_t>& out) const;

    // The occupied cells, numbered 0..CellCount()-1 in no particular order; every corner with
    // a finite position lies in exactly one.
    std::size_t CellCount() const noexcept { return cellCount_; }
    // The corners whose position has NaN or infinity: they match nothing, not even themselves.
    std::span<const std::uint32_t> CornersWithoutCell() const noexcept { return noCell_; }

    // Scratch of one thread for ForEachPosition.
    struct TPositionScratch {
        std::vector<std::size_t> same, matches;
        std::vector<std::uint32_t> places, groupEnd;
    };
    // The cells in the order of their lowest corners, as a loop over the corners meets them:
    // a walk in this order reads the faces nearly in order. Built on all cores.
    std::vector<std::uint32_t> CellsInCornerOrder() const;

    // visit(same, matches) for every distinct position (by its bits) of the corners of the
    // given cells: same lists the corners at exactly that position, matches every corner that
    // Matches gives for it, both ascending. A position lies in one cell, so disjoint lists of
    // cells visit disjoint corners and may run side by side.
    template <class Visit>
    void ForEachPosition(std::span<const std::uint32_t> cells, TPositionScratch& scratch, Visit&& visit) const
    {
        // The cells lie anywhere in memory: their starts and then their corners are fetched
        // some cells ahead, so that the walk does not wait on each in turn.
        constexpr std::size_t Ahead = 8;
        for (std::size_t i = 0; i < cells.size(); ++i) {
            if (i + 2 * Ahead < cells.size())
                __builtin_prefetch(&cellStart_[cells[i + 2 * Ahead]]);
            if (i + Ahead < cells.size())
                __builtin_prefetch(&corners_[cellStart_[cells[i + Ahead]]]);
            const std::uint32_t cell = cells[i];
            GroupCell(cell, scratch);
            const TCorner* corners = corners_.get() + cellStart_[cell];
            std::uint32_t at = 0;
            for (const std::uint32_t end : scratch.groupEnd) {
                scratch.same.clear();
                for (std::uint32_t place = at; place < end; ++place)
                    scratch.same.push_back(corners[scratch.places[place]].index);
                MatchesFrom(corners[scratch.places[at]].P(), cell, scratch.matches);
                visit(std::as_const(scratch.same), std::as_const(scratch.matches));
                at = end;
            }
        }
    }

    struct TCellKey {
        std::int64_t k[3];
        // Bit a set: axis a is too far out for a cell number and k[a] holds the coordinate's
        // bits instead; there only an identical coordinate can lie within the tolerance.
        std::uint8_t exact;
        friend bool operator==(const TCellKey&, const TCellKey&) = default;
    };

private:
    template <class PositionOf>
    void Build(std::size_t corners, PositionOf&& positionOf);

    // Plain doubles, so that the list is allocated without being zeroed first: every corner
    // is written once, by the core that files it.
    struct TCorner {
        double x, y, z;
        std::uint32_t index;
        TDbl3D P() const noexcept { return {x, y, z}; }
    };

    // The cell of key (open addressing, linear probing in its bucket's table); -1 when absent.
    std::int32_t Find(const TCellKey& key) const noexcept;
    std::size_t BucketOf(std::uint64_t hash) const noexcept
    {
        return bucketBits_ == 0 ? 0 : static_cast<std::size_t>(hash >> (64 - bucketBits_));
    }
    // Matches of p, a position of the corners of ownCell, which is searched without a lookup.
    void MatchesFrom(TDbl3D p, std::size_t ownCell, std::vector<std::size_t>& out) const;
    // The corners of a cell by identical position: scratch.places lists their places in the
    // cell group after group, ascending within a group; group g ends at scratch.groupEnd[g].
    void GroupCell(std::size_t cell, TPositionScratch& scratch) const;

    // The cells are split into buckets by the top bits of their hash, so that every bucket
    // is built on its own core; each bucket has a table of slots of its own, and its cells
    // are numbered one after another.
    std::size_t cornerCount_ = 0;
    int bucketBits_ = 0;
    std::vector<std::size_t> bucketSlots_; // bucket b's table: slots_[bucketSlots_[b] ..], a power of two long
    std::vector<std::size_t> bucketMask_;  // its length - 1
    std::unique_ptr<std::int32_t[]> slots_; // cell number or -1
    // Each bucket's filter: four bits a slot (so about ten a cell), set at the bits that the
    // hashes of its cells choose; a clear bit means the cell is not there.
    static constexpr std::size_t SlotsPerFilterWord = 16;
    static std::size_t FilterBit(std::uint64_t hash, std::size_t mask) noexcept
    {
        // Bits of the hash that neither the bucket (the top ones) nor the slot (the low ones) use.
        return static_cast<std::size_t>(hash >> 24) & (4 * (mask + 1) - 1);
    }
    std::unique_ptr<std::uint64_t[]> filter_;
    std::size_t cellCount_ = 0;
    std::unique_ptr<TCellKey[]> cellKeys_;    // by cell number
    std::unique_ptr<std::uint32_t[]> cellStart_; // corners_ of cell i: cellStart_[i] .. cellStart_[i + 1]
    std::unique_ptr<TCorner[]> corners_;         // grouped by cell, ascending index within a cell
    std::vector<std::uint32_t> noCell_;
};

} // namespace velura
