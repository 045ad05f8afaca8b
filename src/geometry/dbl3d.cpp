// Double-precision vector and matrix arithmetic. Each formula keeps a fixed order of
// operations, because callers (and their tests) compare results bit for bit.
#include "geometry/dbl3d.h"

#include <cmath>

namespace velura {

const TDbl4x4 IdentityDbl4x4{{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}}};

bool SameDbl3D(TDbl3D a, TDbl3D b) noexcept
{
    // Written as <= so that NaN (which compares false) never counts as equal.
    return std::fabs(a.x - b.x) <= SameDbl3DTolerance && std::fabs(a.y - b.y) <= SameDbl3DTolerance &&
           std::fabs(a.z - b.z) <= SameDbl3DTolerance;
}

TDbl3D AddDbl3D(TDbl3D a, TDbl3D b) noexcept { return {a.x + b.x, a.y + b.y, a.z + b.z}; }

void IncDbl3D(TDbl3D& a, TDbl3D b) noexcept
{
    a.x += b.x;
    a.y += b.y;
    a.z += b.z;
}

TDbl3D SubDbl3D(TDbl3D a, TDbl3D b) noexcept { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

TDbl3D NormalizeDbl3D(TDbl3D a) noexcept
{
    const double l = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
    if (l > 0)
        return {a.x / l, a.y / l, a.z / l};
    return ZeroDbl3D;
}

TDbl3D CrossDbl3D(TDbl3D a, TDbl3D b) noexcept
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

double DotDbl3D(TDbl3D a, TDbl3D b) noexcept { return a.x * b.x + a.y * b.y + a.z * b.z; }

TDbl3D TransformDbl3D(const TDbl4x4& m, TDbl3D p) noexcept
{
    return {m[0][0] * p.x + m[0][1] * p.y + m[0][2] * p.z + m[0][3],
            m[1][0] * p.x + m[1][1] * p.y + m[1][2] * p.z + m[1][3],
            m[2][0] * p.x + m[2][1] * p.y + m[2][2] * p.z + m[2][3]};
}

TDbl4x4 MulDbl4x4(const TDbl4x4& a, const TDbl4x4& b) noexcept
{
    TDbl4x4 r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            double sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += a[i][k] * b[k][j];
            r[i][j] = sum;
        }
    return r;
}

} // namespace velura
