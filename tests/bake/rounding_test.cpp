// Rounding into a range against the library's round() at the halves and the bounds.
#include "bake/rounding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace velura {
namespace {

int LibraryRoundedInto(double v, int limit)
{
    const double r = std::round(v);
    if (!(r > 0))
        return 0;
    return r >= limit ? limit : static_cast<int>(r);
}

TEST(RoundedInto, SameAsTheLibraryRoundClamped)
{
    const double below = std::nextafter(0.5, 0.0); // 0.49999999999999994: rounds to 0
    const double values[] = {0, -0.0, below, 0.5, 1.5, 2.5, std::nextafter(2.5, 0.0), 254.5, std::nextafter(254.5, 0.0),
                             255, 255.4, -0.4, -0.5, -3, 1e300, -1e300, std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN(),
                             4094.5, std::nextafter(4093.5, 0.0), 4093.5, 123456.5};
    for (int limit : {0, 1, 255, 4094})
        for (double v : values)
            EXPECT_EQ(RoundedInto(v, limit), LibraryRoundedInto(v, limit)) << v << " into 0.." << limit;
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> spread(-2, 260);
    for (int i = 0; i < 100000; ++i) {
        // Halves and their neighbours come up as often as the values between them.
        double v = spread(random);
        if (i % 3 == 1)
            v = std::floor(v) + 0.5;
        else if (i % 3 == 2)
            v = std::nextafter(std::floor(v) + 0.5, i % 2 ? 0.0 : 300.0);
        ASSERT_EQ(RoundedInto(v, 255), LibraryRoundedInto(v, 255)) << v;
    }
}

} // namespace
} // namespace velura
