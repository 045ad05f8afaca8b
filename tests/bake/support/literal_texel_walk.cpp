// The texel walk as the rules read: the whole bounding box, row by row.
#include "literal_texel_walk.h"

#include <cmath>

namespace velura::test {

// Carries a face's texture coordinates into texel space, tests every point of the bounding box and
// hands the inside ones to visit with their weights. Points are tested where they lie and wrapped
// only for the visit, so a wide face can visit one texel several times. The wrapping needs N > 0,
// or its loops would not end.
int LiteralWrap(int a, int N)
{
    while (a < 0)
        a += N;
    while (a >= N)
        a -= N;
    return a;
}

void LiteralTexelWalk(const T3Dbl2D& t, const TUVProf& prof, int N,
                      const std::function<void(int, int, double, double, double)>& visit)
{
    double X[3], Y[3];
    for (int m = 0; m < 3; ++m) {
        X[m] = ((t[static_cast<std::size_t>(m)].u - 0.5) * prof.ScaleX - prof.OffsetX + 0.5) * (N - 1);
        Y[m] = ((t[static_cast<std::size_t>(m)].v - 0.5) * prof.ScaleY - prof.OffsetY + 0.5) * (N - 1);
    }
    const double x0 = X[0], y0 = Y[0];
    const double dx1 = X[1] - x0, dy1 = Y[1] - y0, dx2 = X[2] - x0, dy2 = Y[2] - y0;
    // The cast cuts toward zero, so the margin keeps the box round the face: a minimum of -0.5
    // becomes 0, then -1.
    const int xmin = static_cast<int>(std::fmin(std::fmin(X[0], X[1]), X[2])) - 1;
    const int xmax = static_cast<int>(std::fmax(std::fmax(X[0], X[1]), X[2])) + 1;
    const int ymin = static_cast<int>(std::fmin(std::fmin(Y[0], Y[1]), Y[2])) - 1;
    const int ymax = static_cast<int>(std::fmax(std::fmax(Y[0], Y[1]), Y[2])) + 1;
    const double det = dx1 * dy2 - dx2 * dy1;
    if (det == 0)
        return;
    for (int y = ymin; y <= ymax; ++y)
        for (int x = xmin; x <= xmax; ++x) {
            const double w1 = ((x - x0) * dy2 - (y - y0) * dx2) / det;
            const double w2 = ((y - y0) * dx1 - (x - x0) * dy1) / det;
            const double w0 = 1 - w1 - w2;
            if (w1 >= 0 && w2 >= 0 && w1 + w2 <= 1)
                visit(LiteralWrap(x, N), LiteralWrap(y, N), w0, w1, w2);
        }
}

} // namespace velura::test
