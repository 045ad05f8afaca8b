// The texture-space set-up of a face, with the guards that keep a walk finite.
#include "bake/texel_walk.h"

#include <algorithm>
#include <cmath>

namespace velura {

namespace {

int SafeTexelBound(double v, double delta) noexcept
{
    return static_cast<int>(std::trunc(v) + delta);
}

} // namespace

TUVSetup UVTriangleSetup(const T3Dbl2D& t, const TUVProf& prof, int N) noexcept
{
    TUVSetup s = NoUVSetup;
    double X[3], Y[3];
    const double n1 = static_cast<double>(N) - 1;
    for (int m = 0; m < 3; ++m) {
        X[m] = ((t[static_cast<std::size_t>(m)].u - 0.5) * prof.ScaleX - prof.OffsetX + 0.5) * n1;
        Y[m] = ((t[static_cast<std::size_t>(m)].v - 0.5) * prof.ScaleY - prof.OffsetY + 0.5) * n1;
    }
    s.x0 = X[0];
    s.y0 = Y[0];
    s.dx1 = X[1] - s.x0;
    s.dy1 = Y[1] - s.y0;
    s.dx2 = X[2] - s.x0;
    s.dy2 = Y[2] - s.y0;
    s.det = s.dx1 * s.dy2 - s.dx2 * s.dy1;
    // Texel coordinates far outside int, or a face wrapping the texture more than
    // MaxUVRepeats times, would overflow the bounds or walk for ever: such a face is skipped.
    constexpr double Far = 1 << 30;
    for (int m = 0; m < 3; ++m)
        if (!(std::abs(X[m]) < Far && std::abs(Y[m]) < Far))
            return s;
    if (N < 1 || !(s.det != 0) || !std::isfinite(s.det))
        return s;
    s.xmin = SafeTexelBound(std::min({X[0], X[1], X[2]}), -1);
    s.xmax = SafeTexelBound(std::max({X[0], X[1], X[2]}), +1);
    s.ymin = SafeTexelBound(std::min({Y[0], Y[1], Y[2]}), -1);
    s.ymax = SafeTexelBound(std::max({Y[0], Y[1], Y[2]}), +1);
    const long long span = static_cast<long long>(MaxUVRepeats) * N + 3;
    s.Walks = static_cast<long long>(s.xmax) - s.xmin <= span && static_cast<long long>(s.ymax) - s.ymin <= span;
    return s;
}

} // namespace velura
