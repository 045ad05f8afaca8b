// The six view directions: which model axis and sign give the side view's horizontal
// coordinate u, its vertical coordinate v (downward on screen), and the depth; and the
// placement of a side's source in side-view units, in which the model spans -1 to 1.
#pragma once

#include <array>
#include <cstdint>

namespace velura {

struct TSideAxes {
    std::int32_t uAxis, vAxis, depthAxis; // 0 = x, 1 = y, 2 = z
    double uSign, vSign, depthSign;
    friend bool operator==(const TSideAxes&, const TSideAxes&) = default;
};

// Side 0 front (seen from -y), 1 right (+x), 2 bottom (-z), 3 back (+y), 4 left (-x), 5 top (+z).
inline constexpr std::array<TSideAxes, 6> SideAxes{{
    {0, 2, 1, +1, -1, -1},
    {1, 2, 0, +1, -1, +1},
    {0, 1, 2, +1, +1, -1},
    {0, 2, 1, -1, -1, +1},
    {1, 2, 0, -1, -1, -1},
    {0, 1, 2, +1, -1, +1},
}};

inline constexpr int SideCount = 6;

// The rectangle from (XOffset, YOffset) to (XOffset + XSize, YOffset + YSize).
struct TSoRect {
    double XOffset = -1, YOffset = -1, XSize = 2, YSize = 2;
    friend bool operator==(const TSoRect&, const TSoRect&) = default;
};
using TSoRects = std::array<TSoRect, 6>;

} // namespace velura
