// Side and light angles, side view directions and the transform into depth space.
#include "bake/depth_view.h"

#include "geometry/side_axes.h"

#include <cmath>
#include <cstddef>
#include <numbers>

namespace velura {

namespace {

// Gives the turn angles for a numbered side or a light vector and the matching unit view
// direction, and packs angles, scale and half-size into the view from which the transform takes
// its sines and cosines.
constexpr double Pi = std::numbers::pi;

} // namespace

TViewAngles SideAngles(int side) noexcept
{
    switch (side) {
    case 0: return {-Pi / 2, 0};
    case 1: return {-Pi / 2, -Pi / 2};
    case 2: return {Pi, 0};
    case 3: return {-Pi / 2, Pi};
    case 4: return {-Pi / 2, Pi / 2};
    default: return {0, 0};
    }
}

TViewAngles LightAngles(TDbl3D L) noexcept
{
    // For L = (0, 1, 0) the first atan2(1, -0) is Pi / 2 and the second atan2(-1, -0) is -Pi / 2,
    // so the result is (-Pi / 2, 0).
    return {-std::atan2(std::sqrt(L.x * L.x + L.y * L.y), -L.z), -Pi / 2 - std::atan2(-L.y, -L.x)};
}

TDbl3D SideViewDirection(int side) noexcept
{
    // The fallback to row 5 keeps the table index in range for a negative or too large side.
    const TSideAxes& axes = SideAxes[static_cast<std::size_t>(side >= 0 && side < SideCount ? side : 5)];
    TDbl3D D{0, 0, 0};
    D[axes.depthAxis] = -axes.depthSign;
    return NormalizeDbl3D(D);
}

TDepthView SideDepthView(int side, int half) noexcept
{
    return {SideAngles(side), static_cast<double>(half), half};
}

TDepthTransform::TDepthTransform(const TDepthView& view) noexcept
    : cx_(std::cos(view.Angles.AngleX)), sx_(std::sin(view.Angles.AngleX)), cz_(std::cos(view.Angles.AngleZ)),
      sz_(std::sin(view.Angles.AngleZ)), scale_(view.Scale), half_(static_cast<double>(view.Half))
{
}

TDbl3D ToDepthSpace(const TDepthView& view, TDbl3D p) noexcept
{
    return TDepthTransform(view)(p);
}

} // namespace velura
