// Matrices and positions of the preview's scene.
#include "app/preview_scene.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

namespace velura {

namespace {

constexpr float Pi = std::numbers::pi_v<float>;

float Radians(float degrees) { return degrees * Pi / 180; }

// The grid colours mark the faces: blue top and bottom, green back and front, red right
// and left, the brighter one on the positive side of each axis but Y (scene Y points down,
// so Grid3D1 at Y = -1 is the model's top).
constexpr std::array<TGridPlane, 6> Grids{{
    {"Grid3D1", {0, -1, 0}, {0, 0, 0}, 0xFF2222FF},
    {"Grid3D2", {0, 0, 1}, {90, 0, 0}, 0xFF00FF00},
    {"Grid3D3", {1, 0, 0}, {0, 0, 90}, 0xFFFF0000},
    {"Grid3D4", {0, 1, 0}, {0, 0, 0}, 0xFF000022},
    {"Grid3D5", {0, 0, -1}, {90, 0, 0}, 0xFF002200},
    {"Grid3D6", {-1, 0, 0}, {0, 0, 90}, 0xFF220000},
}};

constexpr std::array<TVec3F, 24> CubeEdges{{
    // four along X, four along Y, four along Z
    {-0.5F, -0.5F, -0.5F}, {0.5F, -0.5F, -0.5F}, {-0.5F, 0.5F, -0.5F}, {0.5F, 0.5F, -0.5F},
    {-0.5F, -0.5F, 0.5F},  {0.5F, -0.5F, 0.5F},  {-0.5F, 0.5F, 0.5F},  {0.5F, 0.5F, 0.5F},
    {-0.5F, -0.5F, -0.5F}, {-0.5F, 0.5F, -0.5F}, {0.5F, -0.5F, -0.5F}, {0.5F, 0.5F, -0.5F},
    {-0.5F, -0.5F, 0.5F},  {-0.5F, 0.5F, 0.5F},  {0.5F, -0.5F, 0.5F},  {0.5F, 0.5F, 0.5F},
    {-0.5F, -0.5F, -0.5F}, {-0.5F, -0.5F, 0.5F}, {0.5F, -0.5F, -0.5F}, {0.5F, -0.5F, 0.5F},
    {-0.5F, 0.5F, -0.5F},  {-0.5F, 0.5F, 0.5F},  {0.5F, 0.5F, -0.5F},  {0.5F, 0.5F, 0.5F},
}};

TSceneMatrix RotationAbout(int axis, float degrees)
{
    const float c = std::cos(Radians(degrees)), s = std::sin(Radians(degrees));
    TSceneMatrix m = IdentityMatrix();
    // The two axes the turn moves, in right-handed order.
    const int a = (axis + 1) % 3, b = (axis + 2) % 3;
    const auto at = [&m](int row, int col) -> float& { return m[static_cast<std::size_t>(col * 4 + row)]; };
    at(a, a) = c;
    at(a, b) = -s;
    at(b, a) = s;
    at(b, b) = c;
    return m;
}

// Whole degrees of a turn give exact quarter turns (cos 90 is not quite 0 in floats).
TSceneMatrix Snapped(TSceneMatrix m)
{
    for (float& v : m)
        if (std::abs(v) < 1e-6F)
            v = 0;
    return m;
}

} // namespace

TSceneMatrix IdentityMatrix() { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }

TSceneMatrix operator*(const TSceneMatrix& a, const TSceneMatrix& b)
{
    TSceneMatrix product{};
    for (std::size_t col = 0; col < 4; ++col)
        for (std::size_t row = 0; row < 4; ++row) {
            float sum = 0;
            for (std::size_t k = 0; k < 4; ++k)
                sum += a[k * 4 + row] * b[col * 4 + k];
            product[col * 4 + row] = sum;
        }
    return product;
}

TVec3F TransformPoint(const TSceneMatrix& m, const TVec3F& p)
{
    TVec3F out{};
    for (std::size_t row = 0; row < 3; ++row)
        out[row] = m[row] * p[0] + m[4 + row] * p[1] + m[8 + row] * p[2] + m[12 + row];
    return out;
}

TSceneMatrix Translation(const TVec3F& offset)
{
    TSceneMatrix m = IdentityMatrix();
    m[12] = offset[0];
    m[13] = offset[1];
    m[14] = offset[2];
    return m;
}

TSceneMatrix Scaling(const TVec3F& factors)
{
    TSceneMatrix m = IdentityMatrix();
    m[0] = factors[0];
    m[5] = factors[1];
    m[10] = factors[2];
    return m;
}

TSceneMatrix Rotation(const TVec3F& degrees)
{
    return Snapped(RotationAbout(2, degrees[2]) * RotationAbout(1, degrees[1]) * RotationAbout(0, degrees[0]));
}

std::span<const TGridPlane> GridPlanes() { return Grids; }

std::vector<TVec3F> GridLines(const TGridPlane& grid)
{
    const TSceneMatrix place = Translation(grid.position) * Rotation(grid.rotation);
    const int steps = static_cast<int>(std::lround(2 / GridSpacing));
    std::vector<TVec3F> lines;
    lines.reserve(static_cast<std::size_t>(steps + 1) * 4);
    for (int i = 0; i <= steps; ++i) {
        const float t = -1 + static_cast<float>(i) * GridSpacing;
        for (const TVec3F& p : {TVec3F{t, 0, -1}, TVec3F{t, 0, 1}, TVec3F{-1, 0, t}, TVec3F{1, 0, t}})
            lines.push_back(TransformPoint(place, p));
    }
    return lines;
}

std::span<const TVec3F> UnitCubeEdges() { return CubeEdges; }

TSceneMatrix CameraGroupMatrix(const TPreviewCamera& camera)
{
    return Snapped(RotationAbout(1, camera.CameraAngleY) * RotationAbout(0, camera.CameraAngleX));
}

TSceneMatrix LightGroupMatrix(const TPreviewCamera& camera)
{
    return Snapped(RotationAbout(1, camera.LightAngleY) * RotationAbout(0, camera.LightAngleX));
}

TVec3F CameraAbsolutePosition(const TPreviewCamera& camera)
{
    return TransformPoint(CameraGroupMatrix(camera), camera.CameraPosition);
}

TVec3F LightMarkerAbsolutePosition(const TPreviewCamera& camera)
{
    return TransformPoint(LightGroupMatrix(camera), LightMarkerPosition);
}

TSceneMatrix LightMarkerMatrix(const TPreviewCamera& camera)
{
    return LightGroupMatrix(camera) * Translation(LightMarkerPosition) * Scaling(LightMarkerScale);
}

TVec3F LightTravel(const TPreviewCamera& camera)
{
    // The marker's group axis +Z, which points from the marker through the origin.
    return TransformPoint(LightGroupMatrix(camera), {0, 0, 1});
}

TDbl3D BakeVectorOf(const TVec3F& p) { return {-static_cast<double>(p[0]), -static_cast<double>(p[2]), static_cast<double>(p[1])}; }

TDbl3D EyeVectorOf(const TPreviewCamera& camera) { return BakeVectorOf(CameraAbsolutePosition(camera)); }

TDbl3D LightVectorOf(const TPreviewCamera& camera) { return BakeVectorOf(LightMarkerAbsolutePosition(camera)); }

TSceneMatrix ViewMatrix(const TPreviewCamera& camera)
{
    // The inverse of the camera's place: back along its position, then the groups' turn
    // undone (the transpose of a rotation); then its Y down and Z forward become GL's Y up
    // and Z backward.
    TSceneMatrix unturn = CameraGroupMatrix(camera);
    for (std::size_t r = 0; r < 3; ++r)
        for (std::size_t c = r + 1; c < 3; ++c)
            std::swap(unturn[c * 4 + r], unturn[r * 4 + c]);
    const TVec3F& p = camera.CameraPosition;
    return Scaling({1, -1, -1}) * Translation({-p[0], -p[1], -p[2]}) * unturn;
}

TSceneMatrix ProjectionMatrix(int width, int height)
{
    const float f = 1 / std::tan(Radians(ViewAngle / 2));
    const float aspect = static_cast<float>(std::max(width, 1)) / static_cast<float>(std::max(height, 1));
    TSceneMatrix m{};
    m[0] = f / aspect;
    m[5] = f;
    m[10] = (FarPlane + NearPlane) / (NearPlane - FarPlane);
    m[11] = -1;
    m[14] = 2 * FarPlane * NearPlane / (NearPlane - FarPlane);
    return m;
}

TSceneMatrix SourcePlaneMatrix(const TSourcePlane& plane)
{
    return Rotation(plane.rotation) * Translation({plane.x, plane.y, 1}) * Scaling({plane.width / 2, plane.height / 2, 1});
}

} // namespace velura
