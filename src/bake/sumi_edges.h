// Aging Metal, first step: which faces are degenerate and what every edge of every face is
// (smooth, open, a ridge or a crease), found through one corner hash over the whole model.
//
// Neighbours across an edge are exactly the pairs the all-pairs comparison finds: every
// non-degenerate face g of any object with a corner m at the edge's end point B and corner
// next(m) at its start A (SameDbl3D both), taken in ascending global face order, corners
// 0, 1, 2 within a face. Cost: linear in the corners of the model (a few matches per
// corner), classification on all cores; memory about 100 bytes per corner of the model.
#pragma once

#include "geometry/corner_hash.h"
#include "geometry/model.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace velura {

// The six Aging Metal settings, single precision, with their defaults.
struct TSumiSettings {
    float SumiLine = 1.0f;
    float SumiArea = 0.5f;
    float SumiStrength = 0.5f;
    float SumiEdge = 0.75f;
    float SumiBlack = 0.8f;
    float SumiWhite = 1.0f;
};

inline constexpr std::int32_t SumiDegenerate = -2;
inline constexpr std::int32_t SumiUnlabelled = -1;

// One face: its region and the values of its edges k = 0, 1, 2 (corner k to corner next(k)).
// 0 smooth, +1 open, (0, 1] a ridge, below 0 a crease.
struct TSumiFace {
    std::int32_t Region = SumiUnlabelled;
    std::array<float, 3> EdgeValue{};
};
// One array per object, one record per valid face.
using TSumi = std::vector<std::vector<TSumiFace>>;

constexpr int SumiNext(int k) noexcept { return k == 2 ? 0 : k + 1; }

// Two corners equal by SameDbl3D.
bool SumiIsDegenerate(const TObjFace& face) noexcept;

// The value of an edge from what its neighbours said: no neighbour +1; any crease
// -(1 - 0.5 / SumiEdge minConcave); else any ridge min(1 - 0.5 / SumiEdge minConvex, 1);
// else 0. With SumiEdge 0 the crease formula has no finite value: such creases are -1.5 (the
// value of a full fold at threshold 1), ridges 1 as the formula gives. Results beyond the
// range of a single (a threshold below 1e-38) are held at its largest finite value.
float SumiEdgeFrom(int countConvex, int countConcave, int countSmooth, double minConvex, double minConcave,
                   float SumiEdge) noexcept;

// The corners of the whole model, global face g = faces of earlier objects + k.
class TSumiCorners {
public:
    explicit TSumiCorners(const TOBJStates& model);

    std::size_t FaceCount() const noexcept { return degenerate_.size(); }
    // First global face number of each object, and one past the last (objects + 1 entries).
    const std::vector<std::size_t>& ObjectStart() const noexcept { return objectStart_; }
    const TObjFace& FaceAt(std::size_t g) const noexcept { return *faces_[g]; }
    bool Degenerate(std::size_t g) const noexcept { return degenerate_[g] != 0; }
    // The face normal np of global face g, kept beside the positions for locality.
    TDbl3D Normal(std::size_t g) const noexcept { return normals_[g]; }

    // visit(g, m) for every non-degenerate face g with SameDbl3D(g.v[m], B) and
    // SameDbl3D(g.v[next(m)], A), in ascending (g, m). scratch is the caller's (one per thread).
    template <class Visit>
    void Neighbours(TDbl3D A, TDbl3D B, std::vector<std::size_t>& scratch, Visit&& visit) const
    {
        hash_.Matches(B, scratch);
        for (std::size_t e : scratch) {
            const std::size_t g = e / 3;
            const int m = static_cast<int>(e % 3);
            if (degenerate_[g] == 0 && SameDbl3D(A, positions_[3 * g + static_cast<std::size_t>(SumiNext(m))]))
                visit(g, m);
        }
    }

private:
    std::vector<const TObjFace*> faces_;
    std::vector<std::size_t> objectStart_;
    std::vector<TDbl3D> positions_;
    std::vector<TDbl3D> normals_;
    std::vector<std::uint8_t> degenerate_;
    TCornerHash hash_;
};

// The value of the edge from A to B of a face with normal n (see SumiEdgeFrom).
float SumiEdgeValue(const TSumiCorners& corners, TDbl3D A, TDbl3D B, TDbl3D n, float SumiEdge,
                    std::vector<std::size_t>& scratch);

// Every face of every object: a degenerate one Region -2 and edge values 0, any other Region
// -1 and its three edge values. On all cores; the result does not depend on their number.
TSumi SumiClassifyEdges(const TSumiCorners& corners, float SumiEdge);

} // namespace velura
