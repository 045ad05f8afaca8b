// The view a depth map is taken from: two turns of the model and the scale and half-size
// that lay the turned model over the map's cells, and the transform into that depth space.
//
// Plain values, copied freely; nothing here allocates or holds state, so every function is
// safe from any thread.
#pragma once

#include "geometry/dbl3d.h"

namespace velura {

struct TViewAngles {
    double AngleX = 0, AngleZ = 0; // radians
    friend bool operator==(const TViewAngles&, const TViewAngles&) = default;
};

// The angles that turn the view of side (0 to 5) onto depth space; any other value gives
// (0, 0), the angles of side 5.
TViewAngles SideAngles(int side) noexcept;
// The angles for a light vector L pointing from the light toward the model; L = (0, 1, 0)
// gives side 0's angles. A zero vector gives atan2(0, -0) terms as the platform defines them.
TViewAngles LightAngles(TDbl3D L) noexcept;
// The unit view direction of side (from the viewer toward the model): minus the depth sign
// of its SideAxes row on its depth axis. Sides outside 0 to 5 are taken as side 5.
TDbl3D SideViewDirection(int side) noexcept;

// A view for a depth map of Width() x Width() cells: the model turned by Angles, then each
// coordinate c mapped to c * Scale + Half - 1, so that the model's origin lands on cell
// Half - 1 and one model unit spans Scale cells. Half < 1 is a view with no cells.
struct TDepthView {
    TViewAngles Angles;
    double Scale = 0; // cells per model unit
    int Half = 0;     // the map's half-size

    // 2 * Half - 1 cells a side.
    int Width() const noexcept { return 2 * Half - 1; }
    // The last cell index, 2 * Half - 2: depth-space coordinates are clamped to 0 .. LastCell().
    int LastCell() const noexcept { return 2 * Half - 2; }
    friend bool operator==(const TDepthView&, const TDepthView&) = default;
};

// The view of side (as SideAngles) with Scale = Half = half: the view of the projection
// bake and of the silhouette, in which the model cube -1 .. 1 spans 2 * half cells.
TDepthView SideDepthView(int side, int half) noexcept;

// Turns p about z by AngleZ, then about x by AngleX, then maps each coordinate c to
// c * Scale + Half - 1. The third coordinate is the depth: larger is nearer the viewer.
TDbl3D ToDepthSpace(const TDepthView& view, TDbl3D p) noexcept;

// ToDepthSpace with the sines and cosines taken once, for stages that take every corner of
// the model to depth space: the same products and sums in the same order, so the same bits.
class TDepthTransform {
public:
    explicit TDepthTransform(const TDepthView& view) noexcept;

    TDbl3D operator()(TDbl3D p) const noexcept
    {
        const double x1 = p.x * cz_ - p.y * sz_;
        const double y1 = p.x * sz_ + p.y * cz_;
        const double z1 = p.z;
        const double y2 = y1 * cx_ - z1 * sx_;
        const double z2 = y1 * sx_ + z1 * cx_;
        return {x1 * scale_ + half_ - 1, y2 * scale_ + half_ - 1, z2 * scale_ + half_ - 1};
    }

private:
    double cx_, sx_, cz_, sz_, scale_, half_;
};

} // namespace velura
