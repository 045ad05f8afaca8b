// The six view directions: which model axis and sign give the side view's horizontal
// coordinate u, its vertical coordinate v (downward on screen), and the depth.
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
inline constexpr int ShadowLayer = 6; // the layer (and button tag) of the baked shadow

} // namespace velura
