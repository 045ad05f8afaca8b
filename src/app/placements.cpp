// Default source placements.
#include "app/placements.h"

namespace velura {

void ResetPlacement(TSoRects& rects, TModelKind kind, int side)
{
    // A side outside the array is ignored.
    if (side < 0 || side >= static_cast<int>(rects.size()))
        return;
    TSoRect& r = rects[static_cast<std::size_t>(side)];
    if (kind == 1 || kind == 2) {
        r = TSoRect{-1, -1, 2, 2};
    } else if (kind == 0) {
        // The unshifted rectangle runs from -1 to 0.9921875 and the shifted one from -0.9921875 to
        // 1, so the shift decides which edge falls short. Side 2 shifts both ways, side 5 only
        // horizontally.
        constexpr double size = 255.0 / 128.0;       // 1.9921875
        constexpr double shifted = -1.0 + 1.0 / 128; // -0.9921875
        switch (side) {
        case 2: r = TSoRect{shifted, shifted, size, size}; break;
        case 5: r = TSoRect{shifted, -1, size, size}; break;
        default: r = TSoRect{-1, -1, size, size}; break;
        }
    }
}

void ResetAllPlacements(TSoRects& rects, TModelKind kind)
{
    for (int side = 0; side < static_cast<int>(rects.size()); ++side)
        ResetPlacement(rects, kind, side);
}

} // namespace velura
