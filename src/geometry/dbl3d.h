// Double-precision vectors and 4x4 affine matrices, and the few operations on them that the
// model, the model readers and the bakes rest on. Every operation takes its operands by
// value, so a result may be stored over an operand. The small ones are inline, so the loops over
// every corner of a model pay no call for them; each keeps its fixed order of operations.
#pragma once

#include <array>
#include <cmath>

namespace velura {

struct TDbl3D {
    double x = 0, y = 0, z = 0;
    double& operator[](int i) noexcept { return i == 0 ? x : (i == 1 ? y : z); }
    double operator[](int i) const noexcept { return i == 0 ? x : (i == 1 ? y : z); }
    friend bool operator==(const TDbl3D&, const TDbl3D&) = default;
};

struct TDbl2D {
    double u = 0, v = 0;
    double& operator[](int i) noexcept { return i == 0 ? u : v; }
    double operator[](int i) const noexcept { return i == 0 ? u : v; }
    friend bool operator==(const TDbl2D&, const TDbl2D&) = default;
};

// Row-major: m[r][c]. Points are column vectors multiplied from the left, so the
// translation lies in the fourth column; in A x B the transform B applies first.
struct TDbl4x4 {
    std::array<std::array<double, 4>, 4> m{};
    std::array<double, 4>& operator[](int r) noexcept { return m[static_cast<std::size_t>(r)]; }
    const std::array<double, 4>& operator[](int r) const noexcept { return m[static_cast<std::size_t>(r)]; }
    friend bool operator==(const TDbl4x4&, const TDbl4x4&) = default;
};

inline constexpr TDbl3D ZeroDbl3D{0, 0, 0};
inline constexpr double SameDbl3DTolerance = 0.00001;
extern const TDbl4x4 IdentityDbl4x4;

// Equal within 0.00001 on every axis; a difference of exactly the tolerance still counts.
// Written as <= so that NaN (which compares false) never counts as equal.
inline bool SameDbl3D(TDbl3D a, TDbl3D b) noexcept
{
    return std::fabs(a.x - b.x) <= SameDbl3DTolerance && std::fabs(a.y - b.y) <= SameDbl3DTolerance &&
           std::fabs(a.z - b.z) <= SameDbl3DTolerance;
}
inline TDbl3D AddDbl3D(TDbl3D a, TDbl3D b) noexcept { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline void IncDbl3D(TDbl3D& a, TDbl3D b) noexcept
{
    a.x += b.x;
    a.y += b.y;
    a.z += b.z;
}
inline TDbl3D SubDbl3D(TDbl3D a, TDbl3D b) noexcept { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
// Unit vector; ZeroDbl3D when the length is 0 or not a number.
inline TDbl3D NormalizeDbl3D(TDbl3D a) noexcept
{
    const double l = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
    if (l > 0)
        return {a.x / l, a.y / l, a.z / l};
    return ZeroDbl3D;
}
inline TDbl3D CrossDbl3D(TDbl3D a, TDbl3D b) noexcept
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline double DotDbl3D(TDbl3D a, TDbl3D b) noexcept { return a.x * b.x + a.y * b.y + a.z * b.z; }
// M . (x, y, z, 1), without division by a fourth coordinate.
inline TDbl3D TransformDbl3D(const TDbl4x4& m, TDbl3D p) noexcept
{
    return {m[0][0] * p.x + m[0][1] * p.y + m[0][2] * p.z + m[0][3],
            m[1][0] * p.x + m[1][1] * p.y + m[1][2] * p.z + m[1][3],
            m[2][0] * p.x + m[2][1] * p.y + m[2][2] * p.z + m[2][3]};
}
// R[i][j] = sum over k of A[i][k] B[k][j], summed from 0 in the order k = 0..3.
TDbl4x4 MulDbl4x4(const TDbl4x4& a, const TDbl4x4& b) noexcept;

} // namespace velura
