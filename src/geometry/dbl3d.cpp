// Double-precision vector and matrix arithmetic. Each formula keeps a fixed order of
// operations, because callers (and their tests) compare results bit for bit.
#include "geometry/dbl3d.h"

#include <cmath>

namespace velura {

const TDbl4x4 IdentityDbl4x4{{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}}};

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
