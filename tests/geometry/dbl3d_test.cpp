// Vector and matrix arithmetic at its edges: zero and NaN lengths, the tolerance itself, and
// the order in which matrices compose.
#include "geometry/dbl3d.h"
#include "support/model_builders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace velura {
namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

TEST(NormalizeDbl3D, UnitOrZero)
{
    const struct {
        TDbl3D in, out;
    } cases[] = {
        {{0, 0, 0}, {0, 0, 0}},
        {{0, 0, 2}, {0, 0, 1}},
        {{3, 0, -4}, {0.6, 0, -0.8}},
        {{NaN, 1, 1}, {0, 0, 0}},
        {{1e-200, 0, 0}, {0, 0, 0}}, // the square underflows: length 0
    };
    for (const auto& c : cases)
        EXPECT_EQ(NormalizeDbl3D(c.in), c.out) << c.in.x << ", " << c.in.y << ", " << c.in.z;
}

TEST(SameDbl3D, ToleranceIsInclusiveOnEveryAxis)
{
    const double edge = test::LargestWithinTolerance(0.3);
    // edge must compare the same as 0.3 and the very next double above it must not, which pins the
    // limit to one bit. Infinity minus infinity is NaN, so an infinite coordinate does not even
    // match itself, while 1e300 does.
    const struct {
        TDbl3D a, b;
        bool same;
    } cases[] = {
        {{0, 0, 0}, {0.00001, 0, 0}, true},
        {{0, 0, 0}, {0, -0.00001, 0}, true},
        {{0, 0, 0}, {0, 0, 0.00001}, true},
        {{0, 0, 0}, {0.00002, 0, 0}, false},
        {{0, 0, 0}, {0, 0, 0.00002}, false},
        {{0.3, 1, 1}, {edge, 1, 1}, true},
        {{0.3, 1, 1}, {std::nextafter(edge, 1.0), 1, 1}, false},
        {{NaN, 0, 0}, {NaN, 0, 0}, false},
        {{HUGE_VAL, 0, 0}, {HUGE_VAL, 0, 0}, false},
        {{1e300, 0, 0}, {1e300, 0, 0}, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SameDbl3D(c.a, c.b), c.same) << c.a.x << " vs " << c.b.x;
        EXPECT_EQ(SameDbl3D(c.b, c.a), c.same) << "not symmetric";
    }
}

TEST(Dbl3D, CrossDotAddSub)
{
    EXPECT_EQ(CrossDbl3D({1, 0, 0}, {0, 1, 0}), (TDbl3D{0, 0, 1}));
    EXPECT_EQ(CrossDbl3D({0, 1, 0}, {1, 0, 0}), (TDbl3D{0, 0, -1}));
    // (2*6 - 3*5, 3*4 - 1*6, 1*5 - 2*4) = (-3, 6, -3).
    EXPECT_EQ(CrossDbl3D({1, 2, 3}, {4, 5, 6}), (TDbl3D{-3, 6, -3}));
    EXPECT_EQ(DotDbl3D({1, 2, 3}, {4, -5, 6}), 12);
    EXPECT_EQ(AddDbl3D({1, 2, 3}, {4, 5, 6}), (TDbl3D{5, 7, 9}));
    EXPECT_EQ(SubDbl3D({1, 2, 3}, {4, 5, 6}), (TDbl3D{-3, -3, -3}));
    TDbl3D a{1, 2, 3};
    // Both arguments are the same object, so each component has to be doubled from its own old
    // value.
    IncDbl3D(a, a);
    EXPECT_EQ(a, (TDbl3D{2, 4, 6}));
}

TDbl4x4 Translation(double x, double y, double z)
{
    TDbl4x4 m = IdentityDbl4x4;
    // The first index is the row. Points are column vectors, so the offsets belong in the fourth
    // column.
    m[0][3] = x;
    m[1][3] = y;
    m[2][3] = z;
    return m;
}

TEST(TransformDbl3D, IdentityAndTranslation)
{
    const TDbl3D p{1.5, -2, 3};
    EXPECT_EQ(TransformDbl3D(IdentityDbl4x4, p), p);
    EXPECT_EQ(TransformDbl3D(Translation(5, 0, 0), p), (TDbl3D{6.5, -2, 3}));
    TDbl4x4 skewed = IdentityDbl4x4;
    skewed[3] = {7, 7, 7, 7}; // the fourth row never takes part
    EXPECT_EQ(TransformDbl3D(skewed, p), p);
}

TEST(MulDbl4x4, RightOperandAppliesFirst)
{
    TDbl4x4 quarterTurnZ{}; // (x, y, z) -> (-y, x, z)
    quarterTurnZ[0][1] = -1;
    quarterTurnZ[1][0] = 1;
    quarterTurnZ[2][2] = 1;
    // The braces start the matrix at all zeros. Without this 1 the product shift * quarterTurnZ
    // would lose its offsets.
    quarterTurnZ[3][3] = 1;
    const TDbl4x4 shift = Translation(1, 2, 3);
    const TDbl3D p{1, 0, 0};
    // Turn first, then shift: (0, 1, 0) + (1, 2, 3).
    EXPECT_EQ(TransformDbl3D(MulDbl4x4(shift, quarterTurnZ), p), (TDbl3D{1, 3, 3}));
    EXPECT_EQ(TransformDbl3D(MulDbl4x4(shift, quarterTurnZ), p), TransformDbl3D(shift, TransformDbl3D(quarterTurnZ, p)));
    // Shift first, then turn: (1, 0, 0) -> (2, 2, 3) -> (-2, 2, 3).
    EXPECT_EQ(TransformDbl3D(MulDbl4x4(quarterTurnZ, shift), p), (TDbl3D{-2, 2, 3}));
    EXPECT_EQ(MulDbl4x4(IdentityDbl4x4, shift), shift);
    EXPECT_EQ(MulDbl4x4(shift, IdentityDbl4x4), shift);
}

} // namespace
} // namespace velura
