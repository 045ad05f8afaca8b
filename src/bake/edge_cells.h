// The cells of one row inside a triangle, as the walks and the rasteriser test them:
//   a = ((x - cx) * pu - dy * qu) / det,  b = (dy * qv - (x - cx) * pv) / det,
//   inside where a >= 0, b >= 0 and a + b <= 1.
// Two columns go through the arithmetic at once on vector lanes, so that their divisions
// overlap instead of each waiting on the one before; every lane performs the same IEEE
// operations in the same order as the expression does one cell at a time, so the weights
// and the cells found are the same to the bit. Nothing allocates; any thread.
//
// Only the columns that can be inside are tested. Every IEEE operation is monotone in each
// operand, so along a row the a computed above never decreases, or never increases, with x
// (by the signs of pu and det), and b likewise; where both are >= 0 and move the same way,
// so does a + b. A test that fails at a column thus fails at every column beyond it on the
// side where it only gets worse. The run to test is guessed from where the exact lines
// a = 0, b = 0 and a + b = 1 cross the row, and each of its ends is proved by the column just
// outside it, the run widened until one is: the cells found are those a test of every column
// finds, whatever the rounding. Nothing is NaN without an overflow ahead of the divisions;
// rows with larger numbers, or with a det that is 0 or not finite, test every column.
#pragma once

#include <climits>
#include <cmath>

namespace velura {

namespace edge_cells_detail {

using Pair = double __attribute__((vector_size(16)));

inline bool Inside(double a, double b) noexcept
{
    return a >= 0 && b >= 0 && a + b <= 1;
}

// Below this no product or difference ahead of the divisions overflows: |x - cx| stays under
// 2^401 for columns of an int, every product under 2^801.
inline constexpr double Moderate = 0x1p400;

// -1, 0 or +1.
inline int Sign(double v) noexcept
{
    return (v > 0) - (v < 0);
}

// floor(v) kept within lo .. hi + 1, and ceil(v) within lo - 1 .. hi; NaN gives the end that
// narrows nothing.
inline int FloorWithin(double v, int lo, int hi) noexcept
{
    if (!(v > static_cast<double>(lo)))
        return lo;
    if (v >= static_cast<double>(hi) + 1)
        return hi + 1;
    const int t = static_cast<int>(v); // v > lo: truncation is floor but for negative v
    return t - (v < static_cast<double>(t));
}
inline int CeilWithin(double v, int lo, int hi) noexcept
{
    if (!(v < static_cast<double>(hi)))
        return hi;
    if (v <= static_cast<double>(lo) - 1)
        return lo - 1;
    const int t = static_cast<int>(v);
    return t + (v > static_cast<double>(t));
}

} // namespace edge_cells_detail

// The rows of one triangle: what every row shares, worked out once.
class TEdgeCells {
public:
    TEdgeCells(double cx, double pu, double qu, double qv, double pv, double det) noexcept
        : cx_(cx), pu_(pu), qu_(qu), qv_(qv), pv_(pv), det_(det)
    {
        using edge_cells_detail::Moderate;
        using edge_cells_detail::Sign;
        monotone_ = std::abs(cx) < Moderate && std::abs(pu) < Moderate && std::abs(qu) < Moderate &&
                    std::abs(qv) < Moderate && std::abs(pv) < Moderate && det != 0 && std::isfinite(det);
        if (!monotone_)
            return;
        da_ = Sign(pu) * Sign(det);
        db_ = -Sign(pv) * Sign(det);
        // Where the exact lines a = 0, b = 0 and a + b = 1 cross row dy: x = c + dy * k.
        ka_ = qu / pu;
        kb_ = qv / pv;
        c1_ = cx + det / (pu - pv);
        k1_ = (qu - qv) / (pu - pv);
    }

    // fn(x, a, b) for every inside cell x of [x0, x1] of row dy, ascending, or descending when
    // LastFirst.
    template <bool LastFirst, class Fn>
    void Row(int x0, int x1, double dy, Fn&& fn) const
    {
        Row<LastFirst>(x0, x1, dy, [](int) { return false; }, fn);
    }
    // The same for the cells for which skip(x) does not hold when their turn comes: a skipped
    // cell costs no division. skip is asked again after fn has run for the other cell of a
    // pair, so it may depend on what fn wrote.
    template <bool LastFirst, class Skip, class Fn>
    void Row(int x0, int x1, double dy, Skip&& skip, Fn&& fn) const
    {
        using edge_cells_detail::CeilWithin;
        using edge_cells_detail::FloorWithin;
        using edge_cells_detail::Inside;
        using edge_cells_detail::Pair;
        const double dyqu = dy * qu_;
        const double dyqv = dy * qv_;
        const Pair CX = {cx_, cx_}, PU = {pu_, pu_}, DYQU = {dyqu, dyqu}, DYQV = {dyqv, dyqv}, PV = {pv_, pv_},
                   DET = {det_, det_};
        int lo = x0, hi = x1;
        if (monotone_ && lo < hi && std::abs(dy) < edge_cells_detail::Moderate && x0 > INT_MIN && x1 < INT_MAX) {
            const int da = da_, db = db_;
            // The run to test, from the crossings: a guess only.
            double left = -HUGE_VAL, right = HUGE_VAL;
            const auto bound = [&](int direction, double x) {
                if (direction > 0 && x > left)
                    left = x;
                else if (direction < 0 && x < right)
                    right = x;
            };
            if (da != 0)
                bound(da, cx_ + dy * ka_);
            if (db != 0)
                bound(db, cx_ + dy * kb_);
            if (da * db >= 0 && da + db != 0)
                bound(-(da + db), c1_ + dy * k1_);
            lo = FloorWithin(left, x0, x1);
            hi = CeilWithin(right, x0, x1);
            // Each end proved by the column beyond it: a test that fails there fails all the way
            // out when it can only get worse that way. a + b only grows outward where a and b
            // both do, and then only while both stay >= 0.
            long long widen = 1;
            while (lo > x0 || hi < x1) {
                const Pair X = {static_cast<double>(lo - 1), static_cast<double>(hi + 1)};
                const Pair dx = X - CX;
                const Pair a = (dx * PU - DYQU) / DET;
                const Pair b = (DYQV - dx * PV) / DET;
                const bool leftShut = lo == x0 || (da >= 0 && a[0] < 0) || (db >= 0 && b[0] < 0) ||
                                      (da <= 0 && db <= 0 && a[0] >= 0 && b[0] >= 0 && !(a[0] + b[0] <= 1));
                const bool rightShut = hi == x1 || (da <= 0 && a[1] < 0) || (db <= 0 && b[1] < 0) ||
                                       (da >= 0 && db >= 0 && a[1] >= 0 && b[1] >= 0 && !(a[1] + b[1] <= 1));
                if (leftShut && rightShut)
                    break;
                // A guess that fell short: the run widens on that side, further each time.
                widen *= 2;
                if (!leftShut)
                    lo = static_cast<long long>(lo) - x0 > widen ? static_cast<int>(lo - widen) : x0;
                if (!rightShut)
                    hi = static_cast<long long>(x1) - hi > widen ? static_cast<int>(hi + widen) : x1;
            }
        }
        auto cell = [&](int x) {
            if (skip(x))
                return;
            const double dx = static_cast<double>(x) - cx_;
            const double a = (dx * pu_ - dyqu) / det_;
            const double b = (dyqv - dx * pv_) / det_;
            if (Inside(a, b))
                fn(x, a, b);
        };
        auto pair = [&](int first, int second) {
            const bool skipFirst = skip(first);
            bool skipSecond = skip(second);
            if (skipFirst && skipSecond)
                return;
            const Pair X = {static_cast<double>(first), static_cast<double>(second)};
            const Pair dx = X - CX;
            const Pair a = (dx * PU - DYQU) / DET;
            const Pair b = (DYQV - dx * PV) / DET;
            if (!skipFirst && Inside(a[0], b[0])) {
                fn(first, a[0], b[0]);
                skipSecond = skip(second);
            }
            if (!skipSecond && Inside(a[1], b[1]))
                fn(second, a[1], b[1]);
        };
        if constexpr (!LastFirst) {
            int x = lo;
            for (; x < hi; x += 2)
                pair(x, x + 1);
            if (x == hi)
                cell(x);
        } else {
            int x = hi;
            for (; x > lo; x -= 2)
                pair(x, x - 1);
            if (x == lo)
                cell(x);
        }
    }

private:
    double cx_, pu_, qu_, qv_, pv_, det_;
    bool monotone_ = false;
    int da_ = 0, db_ = 0;
    double ka_ = 0, kb_ = 0, c1_ = 0, k1_ = 0;
};

// The same for one row without the set-up kept.
template <bool LastFirst, class Fn>
inline void ForEachInsideCell(int x0, int x1, double cx, double dy, double pu, double qu, double qv, double pv,
                              double det, Fn&& fn)
{
    TEdgeCells(cx, pu, qu, qv, pv, det).Row<LastFirst>(x0, x1, dy, fn);
}

} // namespace velura
