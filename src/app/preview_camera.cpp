// Orbit, pan, zoom and light of the 3D preview; the source plane's place.
#include "app/preview_camera.h"

#include <algorithm>

namespace velura {

namespace {

// Pixels per scene unit of a pan, per unit of camera distance (150 at the start distance).
constexpr float PanPixelsPerDistance = 30;
// The factors multiply the distance, so one step in and one out don't cancel: 5 becomes 4.25, then
// 4.8875.
constexpr float WheelCloser = 0.85F;
constexpr float WheelAway = 1.15F;

// The group's turn toward each side, about X, Y, Z.
constexpr std::array<std::array<float, 3>, 6> SidePlaneRotation{{
    {0, 0, 0},
    {0, -90, 0},
    {90, 0, 0},
    {0, 180, 0},
    {0, 90, 0},
    {-90, 0, 0},
}};

} // namespace

TSourcePlane SourcePlaneOf(int side, const TSoRect& r)
{
    TSourcePlane plane;
    plane.visible = true;
    // A side outside 0..5 takes the nearest end of the table, so the index stays in range.
    plane.rotation = SidePlaneRotation[static_cast<std::size_t>(std::clamp(side, 0, 5))];
    plane.x = static_cast<float>(r.XOffset + r.XSize / 2);
    plane.y = static_cast<float>(r.YOffset + r.YSize / 2);
    plane.width = static_cast<float>(r.XSize);
    plane.height = static_cast<float>(r.YSize);
    return plane;
}

bool TPreviewCamera::Pointer(const TPointerEvent& event)
{
    switch (event.kind) {
    case TPointerEvent::Kind::Press:
        // A second press during a drag is ignored, so the start values below stay those of the
        // first.
        if (MouseDown != MouseNone)
            return false;
        MouseDown = MousePreview;
        // Moves are measured from this snapshot, not from the previous move, so rounding doesn't
        // build up over a drag.
        mxy = {event.x, event.y};
        dRot3D = {CameraAngleX, CameraAngleY, 0};
        dPos3D = CameraPosition;
        return false;
    case TPointerEvent::Kind::Move:
        if (MouseDown != MousePreview)
            return false;
        if (event.shift.shift) {
            // Z is negative in front of the scene, so the minus makes the divisor positive: at -5
            // it is 150, and a 30-pixel drag shifts the camera by 0.2. Subtracting the shift makes
            // the scene follow the pointer.
            const float perUnit = -CameraPosition[2] * PanPixelsPerDistance;
            CameraPosition[0] = dPos3D[0] - (event.x - mxy.x) / perUnit;
            CameraPosition[1] = dPos3D[1] - (event.y - mxy.y) / perUnit;
        } else {
            // One pixel turns the camera by one degree; vertical movement turns it about X,
            // horizontal about Y.
            CameraAngleX = dRot3D[0] - (event.y - mxy.y);
            CameraAngleY = dRot3D[1] + (event.x - mxy.x);
        }
        return true;
    case TPointerEvent::Kind::Release:
        if (MouseDown != MousePreview)
            return false;
        MouseDown = MouseNone;
        if (!isLensLight)
            return false;
        PointLight();
        return true;
    }
    return false;
}

void TPreviewCamera::Wheel(const TWheelEvent& event)
{
    const float z = CameraPosition[2] * (event.delta <= 0 ? WheelAway : WheelCloser);
    // Z is negative, so the farthest distance is the lower bound: -1.6 * 0.85 = -1.36 is held at
    // -1.5.
    CameraPosition[2] = std::clamp(z, FarthestZ, NearestZ);
}

// The angles are copied, so later orbiting leaves the light where it is until the next call.
void TPreviewCamera::PointLight()
{
    LightAngleX = CameraAngleX;
    LightAngleY = CameraAngleY;
}

} // namespace velura
