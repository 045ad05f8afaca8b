// The inside cells of a row against the expression tested at every column: the same columns,
// in the same order, with the same weights to the bit, for triangles of every shape, for
// coefficients that make no triangle at all, for numbers too large for the search, and with
// cells skipped by what the walk has written.
#include "bake/edge_cells.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace velura {
namespace {

struct Visit {
    int x;
    std::uint64_t a, b;
    friend bool operator==(const Visit&, const Visit&) = default;
};

std::uint64_t Bits(double v)
{
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}

struct Row {
    int x0, x1;
    double cx, dy, pu, qu, qv, pv, det;
};

std::vector<Visit> EveryColumn(const Row& r, bool lastFirst)
{
    std::vector<Visit> visits;
    const double dyqu = r.dy * r.qu;
    const double dyqv = r.dy * r.qv;
    for (int x = r.x0; x <= r.x1; ++x) {
        const double dx = static_cast<double>(x) - r.cx;
        const double a = (dx * r.pu - dyqu) / r.det;
        const double b = (dyqv - dx * r.pv) / r.det;
        if (a >= 0 && b >= 0 && a + b <= 1)
            visits.push_back({x, Bits(a), Bits(b)});
    }
    if (lastFirst)
        std::reverse(visits.begin(), visits.end());
    return visits;
}

std::vector<Visit> Walked(const Row& r, bool lastFirst)
{
    std::vector<Visit> visits;
    auto record = [&](int x, double a, double b) { visits.push_back({x, Bits(a), Bits(b)}); };
    if (lastFirst)
        ForEachInsideCell<true>(r.x0, r.x1, r.cx, r.dy, r.pu, r.qu, r.qv, r.pv, r.det, record);
    else
        ForEachInsideCell<false>(r.x0, r.x1, r.cx, r.dy, r.pu, r.qu, r.qv, r.pv, r.det, record);
    return visits;
}

// Every row of a triangle's box (one row and column more each way), as the texel walk sets
// it up from corners (x0, y0), (x1, y1), (x2, y2).
void CheckTriangle(double X0, double Y0, double X1, double Y1, double X2, double Y2, int& inside)
{
    const double dx1 = X1 - X0, dy1 = Y1 - Y0, dx2 = X2 - X0, dy2 = Y2 - Y0;
    const double det = dx1 * dy2 - dx2 * dy1;
    const double far = 1e6;
    auto bound = [&](double v, int delta) { return static_cast<int>(std::trunc(std::clamp(v, -far, far)) + delta); };
    const int xmin = bound(std::min({X0, X1, X2}), -1), xmax = bound(std::max({X0, X1, X2}), 1);
    const int ymin = bound(std::min({Y0, Y1, Y2}), -1), ymax = bound(std::max({Y0, Y1, Y2}), 1);
    for (int y = ymin; y <= ymax && y - ymin < 64; ++y) {
        const Row r{xmin, xmax, X0, static_cast<double>(y) - Y0, dy2, dx2, dx1, dy1, det};
        for (bool lastFirst : {false, true}) {
            const std::vector<Visit> expected = EveryColumn(r, lastFirst);
            ASSERT_EQ(Walked(r, lastFirst), expected)
                << "corners " << X0 << "," << Y0 << " " << X1 << "," << Y1 << " " << X2 << "," << Y2 << " row " << y
                << (lastFirst ? " last first" : "");
            inside += static_cast<int>(expected.size());
        }
    }
}

TEST(ForEachInsideCell, SameCellsAndWeightsAsTestingEveryColumn)
{
    int inside = 0;
    // Corners on whole and half texels (ties on every edge), slivers, nearly level and nearly
    // upright edges, both windings, corners far apart, and points.
    const double cases[][6] = {
        {0, 0, 10, 0, 0, 10},      {0, 0, 0, 10, 10, 0},      {2, 2, 9, 5, 4, 11},      {3.5, 0.5, 0.5, 7.5, 9.5, 7.5},
        {0, 0, 40, 1, 80, 2},      {0, 0, 40, 1e-12, 80, 0},  {5, 0, 5.000001, 30, 5, 60}, {0, 0, 1000, 3, 0, 6},
        {0, 5, 1000, 5, 1000, 13}, {1, 1, 1, 1, 1, 1},        {0, 0, 0.3, 0.2, 0.1, 0.6}, {-7.25, -3, 12.5, -2.75, 1, 9},
        {2037.5, 4, 0, 4, 0, 12},  {0, 0, 1e-300, 1, 2, 1e-300}, {100, 100, 100 + 1e-9, 140, 100 - 1e-9, 180},
    };
    for (const auto& c : cases) {
        CheckTriangle(c[0], c[1], c[2], c[3], c[4], c[5], inside);
        CheckTriangle(c[0], c[1], c[4], c[5], c[2], c[3], inside); // the other winding
        CheckTriangle(c[2], c[3], c[4], c[5], c[0], c[1], inside); // another corner first
    }
    std::mt19937_64 random(7);
    for (int k = 0; k < 3000; ++k) {
        const double scale = std::ldexp(1.0, static_cast<int>(random() % 8));
        std::uniform_real_distribution<double> at(-scale, scale);
        double X[3], Y[3];
        for (int m = 0; m < 3; ++m) {
            X[m] = at(random);
            Y[m] = at(random);
            if (k % 3 == 0) { // on a grid of quarters: exact ties
                X[m] = std::round(X[m] * 4) / 4;
                Y[m] = std::round(Y[m] * 4) / 4;
            }
        }
        if (k % 5 == 0) // nearly collinear
            X[2] = X[0] + (X[1] - X[0]) * 0.5 + at(random) * 1e-9, Y[2] = Y[0] + (Y[1] - Y[0]) * 0.5;
        CheckTriangle(X[0], Y[0], X[1], Y[1], X[2], Y[2], inside);
    }
    EXPECT_GT(inside, 100000);
}

TEST(ForEachInsideCell, CoefficientsOfNoTriangleAndNumbersBeyondTheSearch)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<Row> rows = {
        {-5, 30, 3, 0.5, 0, 2, 1, 0, 1},          // a and b flat along the row
        {-5, 30, 3, 0.5, 1, 2, 1, 0, 1},          // b flat
        {-5, 30, 3, 0.5, 0, 2, 1, 1, -1},         // a flat, det negative
        {0, 50, 10, 1, -0.0, 2, 3, -0.0, 2},      // negative zeros
        {0, 50, 10, 1, 1, 2, 3, 1, 1e-310},       // quotients overflow
        {0, 50, 10, 1, 1, 2, 3, 1, inf},          // det not finite: every column tested
        {0, 50, 10, 1, 1, 2, 3, 1, nan},
        {0, 50, 10, 1, 1, 2, 3, 1, 0},
        {0, 50, 1e200, 1, 1e200, 2, 3, 1, 1e300}, // beyond the search: every column tested
        {0, 50, 10, 1e130, 1e130, 1e130, 1e130, 1e130, 1e260},
        {-2147483647, -2147483600, 1, 1, 1, 1, 1, -1, 1}, // far columns
        {5, 4, 0, 0, 1, 1, 1, 1, 1},              // no columns
    };
    std::mt19937_64 random(11);
    std::uniform_real_distribution<double> coefficient(-3, 3);
    for (int k = 0; k < 4000; ++k) {
        Row r{-20, 20, coefficient(random) * 5, coefficient(random) * 5, coefficient(random), coefficient(random),
              coefficient(random), coefficient(random), coefficient(random) * 10};
        if (k % 4 == 0)
            r.pu = std::round(r.pu), r.pv = std::round(r.pv), r.cx = std::round(r.cx), r.dy = std::round(r.dy);
        rows.push_back(r);
    }
    for (const Row& r : rows)
        for (bool lastFirst : {false, true})
            ASSERT_EQ(Walked(r, lastFirst), EveryColumn(r, lastFirst))
                << r.x0 << ".." << r.x1 << " cx " << r.cx << " dy " << r.dy << " pu " << r.pu << " qu " << r.qu << " qv "
                << r.qv << " pv " << r.pv << " det " << r.det;
}

// Cells skipped as the walk reaches them: skip is what the visits wrote so far, read through
// a wrap of m columns, so that for m = 1 both cells of a pair are one texel and the second
// is skipped only because the first was just written.
TEST(ForEachInsideCell, SkippedCellsAsTheWalkReachesThem)
{
    std::mt19937_64 random(3);
    std::uniform_real_distribution<double> coefficient(-3, 3);
    for (int k = 0; k < 2000; ++k) {
        const Row r{-20, 20, coefficient(random) * 5, coefficient(random) * 5, coefficient(random), coefficient(random),
                    coefficient(random), coefficient(random), coefficient(random) * 10};
        const int m = 1 + static_cast<int>(random() % 4);
        const std::uint64_t pattern = random();
        for (bool lastFirst : {false, true}) {
            // Every inside cell in walk order, taken unless its texel was written; some visits
            // write their texel.
            std::vector<Visit> expected;
            std::vector<bool> written(static_cast<std::size_t>(m));
            const auto texel = [&](int x) { return static_cast<std::size_t>(((x % m) + m) % m); };
            const auto writes = [&](int x) { return (pattern >> ((x + 20) % 64) & 1) != 0; };
            for (const Visit& v : EveryColumn(r, lastFirst))
                if (!written[texel(v.x)]) {
                    expected.push_back(v);
                    if (writes(v.x))
                        written[texel(v.x)] = true;
                }
            std::vector<Visit> visits;
            std::fill(written.begin(), written.end(), false);
            const TEdgeCells edges(r.cx, r.pu, r.qu, r.qv, r.pv, r.det);
            auto skip = [&](int x) { return static_cast<bool>(written[texel(x)]); };
            auto visit = [&](int x, double a, double b) {
                visits.push_back({x, Bits(a), Bits(b)});
                if (writes(x))
                    written[texel(x)] = true;
            };
            if (lastFirst)
                edges.Row<true>(r.x0, r.x1, r.dy, skip, visit);
            else
                edges.Row<false>(r.x0, r.x1, r.dy, skip, visit);
            ASSERT_EQ(visits, expected) << "case " << k << " m " << m << (lastFirst ? " last first" : "");
        }
    }
}

} // namespace
} // namespace velura
