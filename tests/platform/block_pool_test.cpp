// Kept blocks: a freed block serves the next requests, cut from its start and cleared for a
// zeroed one whatever it held; neighbours join again; the cap holds.
#include "platform/block_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace velura {
namespace {

// Before any block is taken: this program keeps blocks even under the address sanitizer.
const bool mappedBlocks = (UseMappedBlocks(true), true);

constexpr std::size_t MiB = std::size_t{1} << 20;
constexpr std::size_t Page = 4096;

TEST(BlockPool, AFreedBlockIsCutForTheNextRequestsAndClearedForAZeroedOne)
{
    ASSERT_TRUE(mappedBlocks);
    ReleaseKeptBlocks();
    auto* a = static_cast<unsigned char*>(AllocateBlock(8 * MiB));
    std::memset(a, 0xAB, 8 * MiB);
    FreeBlock(a, 8 * MiB);
    EXPECT_EQ(KeptBytes(), 8 * MiB);

    auto* b = static_cast<unsigned char*>(AllocateZeroedBlock(3 * MiB + 5)); // whole pages: 3 MiB + 4 KiB
    EXPECT_EQ(b, a);
    EXPECT_EQ(std::count(b, b + 3 * MiB + 5, 0), static_cast<std::ptrdiff_t>(3 * MiB + 5));
    auto* c = static_cast<unsigned char*>(AllocateZeroedBlock(4 * MiB));
    EXPECT_EQ(c, a + 3 * MiB + Page);
    EXPECT_EQ(std::count(c, c + 4 * MiB, 0), static_cast<std::ptrdiff_t>(4 * MiB));
    EXPECT_EQ(KeptBytes(), MiB - Page);

    // A request no kept range holds takes fresh pages.
    auto* d = static_cast<unsigned char*>(AllocateZeroedBlock(2 * MiB));
    EXPECT_TRUE(d < a || d >= a + 8 * MiB);
    EXPECT_EQ(std::count(d, d + 2 * MiB, 0), static_cast<std::ptrdiff_t>(2 * MiB));

    // Given back in any order, the pieces join into the one range again.
    FreeBlock(c, 4 * MiB);
    FreeBlock(b, 3 * MiB + 5);
    FreeBlock(d, 2 * MiB);
    EXPECT_EQ(KeptBytes(), 10 * MiB);
    EXPECT_EQ(AllocateBlock(8 * MiB), a);
    FreeBlock(a, 8 * MiB);
    ReleaseKeptBlocks();
    EXPECT_EQ(KeptBytes(), 0u);
}

TEST(BlockPool, BlocksPastTheCapGoBackAndSmallOnesComeFromTheHeap)
{
    ReleaseKeptBlocks();
    void* big = AllocateBlock(KeptBlockBytes + MiB);
    FreeBlock(big, KeptBlockBytes + MiB);
    EXPECT_EQ(KeptBytes(), 0u);

    auto* small = static_cast<unsigned char*>(AllocateZeroedBlock(1000));
    EXPECT_EQ(std::count(small, small + 1000, 0), 1000);
    FreeBlock(small, 1000);
    EXPECT_EQ(KeptBytes(), 0u);
}

} // namespace
} // namespace velura
