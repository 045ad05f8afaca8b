// The 3D preview's camera and light: orbit and pan with the mouse, zoom with the wheel, the
// light pointed from where the camera stands; and where the source plane stands for a side.
// Angles in degrees, positions in scene units (X right, Y down, Z away from the unturned
// camera).
#pragma once

#include "app/input.h"
#include "app/mouse_mode.h"
#include "geometry/side_axes.h"

#include <array>
#include <cstdint>

namespace velura {

// The half-transparent plane that shows the current side's source in the preview: its
// group's turn toward the side (about X, Y, Z) and the plane's centre and size on the cube
// face z = 1 of that group.
struct TSourcePlane {
    bool visible = false;
    std::array<float, 3> rotation{};
    float x = 0, y = 0;
    float width = 0, height = 0;
    friend bool operator==(const TSourcePlane&, const TSourcePlane&) = default;
};

// The plane shown for a side with its placement.
TSourcePlane SourcePlaneOf(int side, const TSoRect& placement);

struct TPoint2F {
    float x = 0, y = 0;
    friend bool operator==(const TPoint2F&, const TPoint2F&) = default;
};

class TPreviewCamera {
public:
    static constexpr float StartDistance = 5;
    static constexpr float NearestZ = -1.5F;
    static constexpr float FarthestZ = -20;

    // A press (any button) starts a drag; moves orbit, or pan with Shift held; the release
    // ends it and, with Lens Light on, points the light from the camera. True when the
    // camera or the light moved.
    bool Pointer(const TPointerEvent& event);
    // Toward the screen (delta > 0) the camera comes closer by 0.85, else moves away by 1.15.
    void Wheel(const TWheelEvent& event);
    // "Light": the light stands where the camera stands.
    void PointLight();

    // Group angles: the camera's DummyX (about X) and DummyY (about Y), the light's
    // DummyLX and DummyLY.
    float CameraAngleX = 0, CameraAngleY = 0;
    std::array<float, 3> CameraPosition{0, 0, -StartDistance};
    float LightAngleX = 0, LightAngleY = 0;
    // "Lens Light" ticked: every release of a drag points the light from the camera.
    bool isLensLight = false;

    std::int32_t MouseDown = MouseNone;
    TPoint2F mxy;
    std::array<float, 3> dRot3D{};
    std::array<float, 3> dPos3D{};
};

} // namespace velura
