// Double-precision vector and matrix arithmetic. Each formula keeps a fixed order of
// operations, because callers (and their tests) compare results bit for bit.
#include "geometry/dbl3d.h"

#include <cmath>

namespace velura {

const TDbl4x4 IdentityDbl4x4{{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}}};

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
