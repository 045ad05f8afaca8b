// Aging Metal, third step, per object: the edge lines marked in the distance map and the
// distance of every texel of a region from them, in rings, normalised per region.
//
// Texel maps are N x N (N = the map's side). Lines follow the Bresenham rule and skip texels
// outside 0 .. N - 1 (a line is walked only where its major coordinate lies in the map, so a
// far texture coordinate costs nothing); lines with an end beyond 2^29 texels, or not a
// number, are not marked. The rings are a breadth-first walk from the lines inside the
// texels of a region's faces, regions in ascending order: the same texels and values as
// re-walking the faces ring by ring, in time linear in the texels walked. A large region's
// rings run on all cores, the rows in bands; the values do not depend on the thread count.
#pragma once

#include "bake/sumi_edges.h"
#include "bake/texel_map.h"

#include <cstdint>

namespace velura {

// visit(x, y) for every texel of the Bresenham line from (x1, y1) to (x2, y2), both ends
// included, that lies in 0 .. N - 1 on both axes, in line order.
template <class Visit>
void SumiLineTexels(std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2, int N, Visit&& visit);

// The texel of a texture coordinate: c (N - 1) rounded half away from zero; false when it is
// not a number or lies beyond 2^29.
bool SumiLineEnd(double c, int N, std::int64_t& texel) noexcept;

// Dm filled with -2, then 0 on every texel under an edge of object's faces whose value is not
// 0. sumiObject is the object's row of TSumi.
void SumiDrawEdgeLines(const TOBJState& object, const std::vector<TSumiFace>& sumiObject, TTxShadowMap& Dm);

// For each region from 0 to K, the rings of distance from the lines inside the texels of the
// region's faces of the object (texel walk with the object's UVProf), up to N div 2 + 1, then
// the region's ring values above 0.5 divided by twice its ring count.
void SumiDistance(std::int32_t K, const TOBJState& object, const std::vector<TSumiFace>& sumiObject, TTxShadowMap& Dm);

// ---- template ---------------------------------------------------------------------------------

template <class Visit>
void SumiLineTexels(std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2, int N, Visit&& visit)
{
    const std::int64_t dx = x2 > x1 ? x2 - x1 : x1 - x2, dy = y2 > y1 ? y2 - y1 : y1 - y2;
    const bool xMajor = dx >= dy;
    const std::int64_t M1 = xMajor ? x1 : y1, M2 = xMajor ? x2 : y2;
    const std::int64_t m1 = xMajor ? y1 : x1, m2 = xMajor ? y2 : x2;
    const std::int64_t dM = xMajor ? dx : dy, dm = xMajor ? dy : dx;
    const std::int64_t sM = M2 >= M1 ? 1 : -1, sm = m2 >= m1 ? 1 : -1;
    const std::int64_t n = N;
    // Texel i lies at major M1 + sM i and minor m1 + sm floor((2 dm i + dM) / (2 dM)): the
    // minor steps after texel i exactly when 2 dm (i + 1) >= dM (2 k + 1), k the steps so far,
    // which is what the error term 2 dm - dM, raised by 2 dm, less 2 dM per step, tests.
    std::int64_t first = 0, last = dM;
    if (sM > 0) {
        first = std::max<std::int64_t>(first, -M1);
        last = std::min<std::int64_t>(last, n - 1 - M1);
    } else {
        first = std::max<std::int64_t>(first, M1 - (n - 1));
        last = std::min<std::int64_t>(last, M1);
    }
    for (std::int64_t i = first; i <= last; ++i) {
        const std::int64_t major = M1 + sM * i;
        const std::int64_t minor = dM == 0 ? m1 : m1 + sm * ((2 * dm * i + dM) / (2 * dM));
        if (minor < 0 || minor >= n)
            continue;
        if (xMajor)
            visit(static_cast<int>(major), static_cast<int>(minor));
        else
            visit(static_cast<int>(minor), static_cast<int>(major));
    }
}

} // namespace velura
