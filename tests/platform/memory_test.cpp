// The default memory budget: what is available less a margin.
#include "platform/memory.h"

#include <gtest/gtest.h>

namespace velura {
namespace {

constexpr std::uint64_t MiB = std::uint64_t{1} << 20;

TEST(MemoryBudget, LeavesAMarginButNeverAllThatIsLeft)
{
    struct Case {
        std::uint64_t available, budget;
    };
    const Case cases[] = {
        {8192 * MiB, 7168 * MiB}, // an eighth
        {256 * MiB, 192 * MiB},   // at least 64 MiB
        {100 * MiB, 50 * MiB},    // at most half: under a tight limit a small file still reads
        {1, 1},
        {0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MemoryBudgetFor(c.available), c.budget) << c.available;
}

TEST(MemoryBudget, AnOverrideReplacesTheDefault)
{
    SetMemoryBudgetOverride(12345);
    EXPECT_EQ(MemoryBudgetBytes(), 12345u);
    EXPECT_TRUE(FitsMemoryBudget(12345));
    EXPECT_FALSE(FitsMemoryBudget(12346));
    SetMemoryBudgetOverride(0);
    EXPECT_GT(MemoryBudgetBytes(), 0u);
}

} // namespace
} // namespace velura
