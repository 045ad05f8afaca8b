// The cells of one row inside a triangle, as the walks and the rasteriser test them:
//   a = ((x - cx) * pu - dy * qu) / det,  b = (dy * qv - (x - cx) * pv) / det,
//   inside where a >= 0, b >= 0 and a + b <= 1.
// Two columns go through the arithmetic at once on vector lanes, so that their divisions
// overlap instead of each waiting on the one before; every lane performs the same IEEE
// operations in the same order as the expression does one cell at a time, so the weights
// and the cells found are the same to the bit. Nothing allocates; any thread.
#pragma once

namespace velura {

namespace edge_cells_detail {

using Pair = double __attribute__((vector_size(16)));

inline bool Inside(double a, double b) noexcept
{
    return a >= 0 && b >= 0 && a + b <= 1;
}

} // namespace edge_cells_detail

// fn(x, a, b) for every inside cell x of [x0, x1], ascending, or descending when LastFirst.
template <bool LastFirst, class Fn>
inline void ForEachInsideCell(int x0, int x1, double cx, double dy, double pu, double qu, double qv, double pv,
                              double det, Fn&& fn)
{
    using edge_cells_detail::Inside;
    using edge_cells_detail::Pair;
    const double dyqu = dy * qu;
    const double dyqv = dy * qv;
    const Pair CX = {cx, cx}, PU = {pu, pu}, DYQU = {dyqu, dyqu}, DYQV = {dyqv, dyqv}, PV = {pv, pv},
               DET = {det, det};
    auto cell = [&](int x) {
        const double dx = static_cast<double>(x) - cx;
        const double a = (dx * pu - dyqu) / det;
        const double b = (dyqv - dx * pv) / det;
        if (Inside(a, b))
            fn(x, a, b);
    };
    auto pair = [&](int first, int second) {
        const Pair X = {static_cast<double>(first), static_cast<double>(second)};
        const Pair dx = X - CX;
        const Pair a = (dx * PU - DYQU) / DET;
        const Pair b = (DYQV - dx * PV) / DET;
        if (Inside(a[0], b[0]))
            fn(first, a[0], b[0]);
        if (Inside(a[1], b[1]))
            fn(second, a[1], b[1]);
    };
    if constexpr (!LastFirst) {
        int x = x0;
        for (; x < x1; x += 2)
            pair(x, x + 1);
        if (x == x1)
            cell(x);
    } else {
        int x = x1;
        for (; x > x0; x -= 2)
            pair(x, x - 1);
        if (x == x0)
            cell(x);
    }
}

} // namespace velura
