// The smoothing filter: one texel across the wrapped borders, and random maps against the
// literal filter bit for bit, with one thread and with all of them.
#include "bake/texel_map.h"

#include "bake/support/literal_texel_map.h"
#include "support/thread_modes.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <random>

namespace velura {
namespace {

using namespace velura::test;

TEST(SmoothTexelMap, SpreadsOneTexelAcrossTheWrappedBorders)
{
    TTxShadowMap map(8);
    FillTexelMap(map, UnsetTexel);
    map(0, 0) = 1;
    SmoothTexelMap(map, 0);
    EXPECT_EQ(map(7, 0), 1);
    EXPECT_EQ(map(0, 7), 1);
    EXPECT_EQ(map(1, 1), 1);
    EXPECT_EQ(map(0, 0), 1);
    EXPECT_EQ(map(2, 0), 0);
    EXPECT_EQ(map(5, 5), 0);
}

TEST(SmoothTexelMap, MatchesLiteralOnRandomMaps)
{
    for (int N : {1, 3, 5, 16, 37}) {
        SCOPED_TRACE(N);
        LiteralMap literal(static_cast<std::size_t>(N) * N);
        // Full-precision values, so that a different order of the sums shows in the bits.
        std::mt19937_64 random(12345);
        std::uniform_real_distribution<double> value(0, 1);
        for (int x = 0; x < N; ++x)
            for (int y = 0; y < N; ++y)
                literal[static_cast<std::size_t>(x * N + y)] = random() % 3 == 0 ? UnsetTexel : value(random);
        const LiteralMap input = literal;
        LiteralSmooth(literal, N, 0.25);
        ForEachThreadMode([&] {
            TTxShadowMap map(N);
            for (int x = 0; x < N; ++x)
                for (int y = 0; y < N; ++y)
                    map(x, y) = input[static_cast<std::size_t>(x * N + y)];
            SmoothTexelMap(map, 0.25);
            for (int x = 0; x < N; ++x)
                for (int y = 0; y < N; ++y)
                    ASSERT_EQ(std::bit_cast<std::uint64_t>(map(x, y)),
                              std::bit_cast<std::uint64_t>(literal[static_cast<std::size_t>(x * N + y)]))
                        << x << "," << y;
        });
    }
}

} // namespace
} // namespace velura
