// The walk over the texels of one face in texture space: its set-up (UVTriangleSetup) and
// the visit of every inside texel with its barycentric weights, in walk order (unwrapped
// row ascending, then column ascending), wrapped into a texture of side N.
//
// Nothing here allocates; the walks call their visitor on the calling thread, so a stage
// runs them in parallel only over disjoint rows (see row_bands.h).
#pragma once

#include "bake/edge_cells.h"
#include "geometry/model.h"

namespace velura {

// a taken modulo n into 0 .. n - 1 (n >= 1).
constexpr int WrapTexel(int a, int n) noexcept
{
    const int r = a % n;
    return r < 0 ? r + n : r;
}

// The texture-space set-up of one face for a texture of side N, in texel units.
// Trivial, so that tables of 100,000 faces are filled once, in parallel.
struct TUVSetup {
    double x0, y0, dx1, dy1, dx2, dy2;
    int xmin, xmax, ymin, ymax; // not clamped: texture space repeats
    double det;
    // False when the face writes no texel: det = 0, or its texel coordinates are not finite
    // or span more than MaxUVRepeats textures (a walk that would never end).
    bool Walks;
};
inline constexpr TUVSetup NoUVSetup{0, 0, 0, 0, 0, 0, 0, -1, 0, -1, 0, false};

inline constexpr int MaxUVRepeats = 16;

// X = ((u - 0.5) * ScaleX - OffsetX + 0.5) * (N - 1), Y likewise with v; bounds are the
// truncated extremes widened by one texel. N < 1 gives a set-up that does not walk.
TUVSetup UVTriangleSetup(const T3Dbl2D& t, const TUVProf& prof, int N) noexcept;

// The edge tests of a set-up that walks: a texel's weights are w1 = a, w2 = b.
inline TEdgeCells EdgeCellsOf(const TUVSetup& s) noexcept
{
    return TEdgeCells(s.x0, s.dy2, s.dx2, s.dx1, s.dy1, s.det);
}

// The inside texels of row y (unwrapped) in x order: fn(tx, ty, w0, w1, w2) with the wrapped
// texel and the barycentric weights; inside means w1 >= 0, w2 >= 0, w1 + w2 <= 1. edges is
// EdgeCellsOf(s).
template <class Fn>
inline void WalkTexelRow(const TUVSetup& s, const TEdgeCells& edges, int y, int ty, int N, Fn&& fn)
{
    const double dy = static_cast<double>(y) - s.y0;
    // A row within one repeat of the texture wraps by one offset.
    const int origin = s.xmin - WrapTexel(s.xmin, N);
    const bool oneRepeat = s.xmax - origin < N;
    edges.Row<false>(s.xmin, s.xmax, dy, [&](int x, double w1, double w2) {
        fn(oneRepeat ? x - origin : WrapTexel(x, N), ty, 1 - w1 - w2, w1, w2);
    });
}

// The inside texels of the face whose wrapped row lies in rowBegin .. rowEnd - 1, in the
// order of the full walk (unwrapped y ascending, then x ascending). With 0 .. N it is the
// whole walk.
template <class Fn>
inline void WalkTexels(const TUVSetup& s, int N, int rowBegin, int rowEnd, Fn&& fn)
{
    if (!s.Walks)
        return;
    auto floorDiv = [](int a, int n) { return a >= 0 ? a / n : -((-a + n - 1) / n); };
    const TEdgeCells edges = EdgeCellsOf(s);
    const int m1 = floorDiv(s.ymax, N);
    for (int m = floorDiv(s.ymin, N); m <= m1; ++m) {
        const int origin = m * N;
        const int lo = s.ymin > origin + rowBegin ? s.ymin : origin + rowBegin;
        const int hi = s.ymax < origin + rowEnd - 1 ? s.ymax : origin + rowEnd - 1;
        for (int y = lo; y <= hi; ++y)
            WalkTexelRow(s, edges, y, y - origin, N, fn);
    }
}

// The walk above in reverse: the same visits with the same weights, last first (unwrapped
// row descending, then column descending), texels for which passed(tx, ty) holds left out.
// A stage in which the last write to a texel wins
// walks its faces last first and passes over every texel written already, so each texel
// costs the work of one visit.
template <class Passed, class Fn>
inline void WalkTexelRowLastFirst(const TUVSetup& s, const TEdgeCells& edges, int y, int ty, int N, Passed&& passed,
                                  Fn&& fn)
{
    const double dy = static_cast<double>(y) - s.y0;
    const int origin = s.xmin - WrapTexel(s.xmin, N);
    const bool oneRepeat = s.xmax - origin < N;
    const auto texel = [&](int x) { return oneRepeat ? x - origin : WrapTexel(x, N); };
    edges.Row<true>(
        s.xmin, s.xmax, dy, [&](int x) { return passed(texel(x), ty); },
        [&](int x, double w1, double w2) { fn(texel(x), ty, 1 - w1 - w2, w1, w2); });
}

template <class Passed, class Fn>
inline void WalkTexelsLastFirst(const TUVSetup& s, int N, int rowBegin, int rowEnd, Passed&& passed, Fn&& fn)
{
    if (!s.Walks)
        return;
    auto floorDiv = [](int a, int n) { return a >= 0 ? a / n : -((-a + n - 1) / n); };
    const TEdgeCells edges = EdgeCellsOf(s);
    const int m0 = floorDiv(s.ymin, N);
    for (int m = floorDiv(s.ymax, N); m >= m0; --m) {
        const int origin = m * N;
        const int lo = s.ymin > origin + rowBegin ? s.ymin : origin + rowBegin;
        const int hi = s.ymax < origin + rowEnd - 1 ? s.ymax : origin + rowEnd - 1;
        for (int y = hi; y >= lo; --y)
            WalkTexelRowLastFirst(s, edges, y, y - origin, N, passed, fn);
    }
}

} // namespace velura
