// A spatial hash over the corners of one object, for finding every corner that SameDbl3D
// accepts without comparing all pairs.
#pragma once

#include "geometry/model.h"

#include <cstddef>
#include <cstdint>
#include <memory>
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

    // For each corner index, the lowest index whose position has the very
    // same bits, so has the very same matches; a corner without a cell (NaN or infinity)
    // names itself. Built cell by cell on all cores.
    std::vector<std::uint32_t> FirstOfSamePosition() const;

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
    // is written once, by the core that files its bucket.
    struct TCorner {
        double x, y, z;
        std::size_t index;
        TDbl3D P() const noexcept { return {x, y, z}; }
    };

    // The cell of key (open addressing, linear probing in its bucket's table); -1 when absent.
    std::int32_t Find(const TCellKey& key) const noexcept;
    std::size_t BucketOf(std::uint64_t hash) const noexcept
    {
        return bucketBits_ == 0 ? 0 : static_cast<std::size_t>(hash >> (64 - bucketBits_));
    }

    // The cells are split into buckets by the top bits of their hash, so that every bucket
    // is built on its own core; each bucket has a table of slots of its own.
    std::size_t cornerCount_ = 0;
    int bucketBits_ = 0;
    std::vector<std::size_t> bucketSlots_; // bucket b's table: slots_[bucketSlots_[b] ..], a power of two long
    std::vector<std::size_t> bucketMask_;  // its length - 1
    std::unique_ptr<std::int32_t[]> slots_; // cell number or -1
    std::size_t cellCount_ = 0;
    std::unique_ptr<TCellKey[]> cellKeys_; // by cell number
    std::vector<std::uint32_t> cellStart_; // corners_ of cell i: cellStart_[i] .. cellStart_[i + 1]
    std::unique_ptr<TCorner[]> corners_;   // grouped by cell, ascending index within a cell
};

} // namespace velura
