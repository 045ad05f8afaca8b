// The 3D preview's scene as data, without a renderer: the wire cube and the six grids that
// mark the cube -1..1, the camera and the light marker in their turning groups, the source
// plane; the matrices that place them, and the absolute positions that give the shadow
// bake its eye and light vectors. Scene coordinates as in preview_camera.h (X right, Y
// down, Z away from the unturned camera); a scene point (X, Y, Z) is the model point
// (X, Z, -Y). Angles in degrees, turning right-handed about each scene axis.
#pragma once

#include "app/preview_camera.h"
#include "geometry/dbl3d.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace velura {

using TVec3F = std::array<float, 3>;
// Column-major, as OpenGL takes it: element (row, col) at col * 4 + row.
using TSceneMatrix = std::array<float, 16>;

TSceneMatrix IdentityMatrix();
TSceneMatrix operator*(const TSceneMatrix& a, const TSceneMatrix& b);
TVec3F TransformPoint(const TSceneMatrix& m, const TVec3F& p);
TSceneMatrix Translation(const TVec3F& offset);
TSceneMatrix Scaling(const TVec3F& factors);
// A group's turn by angles about X, Y and Z: X first, then Y, then Z.
TSceneMatrix Rotation(const TVec3F& degrees);

// 0xAARRGGBB, as the bitmaps hold colours.
using TSceneColour = std::uint32_t;

inline constexpr TSceneColour PreviewBackgroundColour = 0xFFC0C0C0;
inline constexpr TSceneColour CubeColour = 0xFFFFFFFF;
inline constexpr TSceneColour LightMarkerColour = 0xFFFFFF00;
inline constexpr float GridOpacity = 0.8F;
inline constexpr float SourcePlaneOpacity = 0.5F;
inline constexpr float ViewAngle = 45;
// Camera1 and LightCube1 stand this far in front of their groups' centre; Light1 behind.
inline constexpr TVec3F CameraStart{0, 0, -TPreviewCamera::StartDistance};
inline constexpr TVec3F LightMarkerPosition{0, 0, -5};
inline constexpr TVec3F LightMarkerScale{0.25F, 0.25F, 2};

// A grid plane of side 2 lies in its own X-Z plane before it is turned and moved.
struct TGridPlane {
    const char* name;
    TVec3F position;
    TVec3F rotation;
    TSceneColour colour;
};
// Grid3D1 .. Grid3D6, one on each face of the cube.
std::span<const TGridPlane> GridPlanes();
// Lines of a grid across its plane, this far apart (a line on each edge): three cells a
// side, so that no line runs through the middle of the model.
inline constexpr float GridSpacing = 2.0F / 3;

// Where the grid's lines of its own plane lie in the scene: pairs of points.
std::vector<TVec3F> GridLines(const TGridPlane& grid);
// The twelve edges of the cube from -0.5 to 0.5, as pairs of points; a wire box is this
// shape scaled, turned and moved.
std::span<const TVec3F> UnitCubeEdges();

// The matrices of the groups: the camera's (DummyY turning DummyX) and the light's
// (DummyLY turning DummyLX).
TSceneMatrix CameraGroupMatrix(const TPreviewCamera& camera);
TSceneMatrix LightGroupMatrix(const TPreviewCamera& camera);
// Camera1's and LightCube1's absolute positions in the scene.
TVec3F CameraAbsolutePosition(const TPreviewCamera& camera);
TVec3F LightMarkerAbsolutePosition(const TPreviewCamera& camera);
// LightCube1 as a wire box: scaled, at its place in the light's group.
TSceneMatrix LightMarkerMatrix(const TPreviewCamera& camera);
// The marker is not drawn nearer to the camera than this: when the light stands where the
// camera stands the box would otherwise frame the whole view from inside.
inline constexpr float MarkerHiddenWithin = 1.1F;
// The way the light travels through the scene (unit length): from the marker toward the
// origin, so that what the marker sees is lit.
TVec3F LightTravel(const TPreviewCamera& camera);

// A scene position as the shadow bake's vector, (X, Y, Z) -> (-X, -Z, Y): from that point
// toward the model's origin, in model axes.
TDbl3D BakeVectorOf(const TVec3F& scenePosition);
TDbl3D EyeVectorOf(const TPreviewCamera& camera);
TDbl3D LightVectorOf(const TPreviewCamera& camera);

// The camera's view (it looks along its own +Z with its Y down) and a 45-degree
// perspective, into GL's clip space (y up, z toward the viewer). A size of 0 counts as 1.
TSceneMatrix ViewMatrix(const TPreviewCamera& camera);
TSceneMatrix ProjectionMatrix(int width, int height);
inline constexpr float NearPlane = 0.05F;
inline constexpr float FarPlane = 200;

// Plane1 in Dummy2: turned toward the side, moved to the placement's centre on the face
// Z = 1, and stretched from its 2 x 2 to the placement's size. The unscaled plane spans
// -1..1 in X and Y.
TSceneMatrix SourcePlaneMatrix(const TSourcePlane& plane);

} // namespace velura
