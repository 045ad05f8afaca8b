// The run coder read back by zlib's inflate on every kind of bytes, alone and joined to the
// stream after it, no larger than the bytes stored, and about as small as zlib's default
// level on the filtered rows of a mostly blank texture.
#include "support/inflate.h"
#include "platform/run_deflate.h"

#include <zlib.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace velura {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t Row = 4 * 300 + 1; // filtered rows of a 300-pixel-wide image

// The filtered rows of a blank texture with an edge that moves a few pixels from row to row
// and, every 40 rows, a painted spot: the rows above and the edge's last place give the
// matches a run of zeros does not.
Bytes BlankWithAMovingEdge(std::size_t rows, unsigned seed)
{
    std::mt19937 rng(seed);
    Bytes b(rows * Row, 0);
    for (std::size_t r = 0; r < rows; ++r) {
        std::uint8_t* row = b.data() + r * Row;
        row[0] = 2;
        row[1 + (4 * (250 - r % 240) + 2) % (Row - 1)] = 1;
        if (r % 40 == 0)
            for (std::size_t i = 0; i < 12; ++i)
                row[1 + 400 + i] = static_cast<std::uint8_t>(rng());
    }
    return b;
}

Bytes Case(const std::string& kind, std::size_t size, unsigned seed)
{
    std::mt19937 rng(seed);
    Bytes b(size, 0);
    if (kind == "edge")
        return BlankWithAMovingEdge(size / Row, seed);
    for (std::size_t i = 0; i < size; ++i) {
        if (kind == "noise")
            b[i] = static_cast<std::uint8_t>(rng());
        else if (kind == "pixels") // one pixel repeated, another now and then
            b[i] = i % 4 == 3 ? 0xFF : rng() % 50 == 0 ? static_cast<std::uint8_t>(rng()) : static_cast<std::uint8_t>(i % 4 * 60);
        else if (kind == "skewed") { // byte k about twice as rare as k - 1: deep codes, limited to 15 bits
            std::uint8_t v = 0;
            while (v < 40 && rng() % 3 != 0)
                ++v;
            b[i] = v;
        }
    }
    return b;
}

struct RunCase {
    const char* name;
    const char* kind;
    std::size_t size;
};

const RunCase RunCases[] = {
    {"Empty", "zeros", 0},           {"OneByte", "noise", 1},           {"ThreeZeros", "zeros", 3},
    {"LongZeros", "zeros", 300000},  {"MovingEdge", "edge", 200 * Row}, {"RepeatedPixels", "pixels", 50000},
    {"NoiseIsStored", "noise", 150000}, {"SkewedBytes", "skewed", 200000},
};

void PrintTo(const RunCase& c, std::ostream* os) { *os << c.name; }

class RunDeflate : public ::testing::TestWithParam<RunCase> {};

TEST_P(RunDeflate, ZlibReadsItBackAloneAndJoined)
{
    const RunCase& c = GetParam();
    const Bytes data = Case(c.kind, c.size, 5);
    Bytes last;
    DeflateRuns(data.data(), data.size(), Row, true, last);
    EXPECT_LE(last.size(), data.size() + data.size() / 65535 * 5 + 300);
    const std::optional<std::string> back = testing::Inflate(last);
    ASSERT_TRUE(back);
    EXPECT_TRUE(*back == std::string(data.begin(), data.end()));

    // Not last: it ends on a byte boundary with an empty stored block, and the stream after
    // it follows byte for byte; bytes already in out stay.
    Bytes joined = {0x00, 0x00, 0x00, 0xFF, 0xFF}; // an empty stored block before it
    DeflateRuns(data.data(), data.size(), Row, false, joined);
    ASSERT_GE(joined.size(), 9u);
    EXPECT_EQ(Bytes(joined.end() - 4, joined.end()), (Bytes{0x00, 0x00, 0xFF, 0xFF}));
    const Bytes after = Case("edge", 30 * Row, 6);
    DeflateRuns(after.data(), after.size(), Row, true, joined);
    const std::optional<std::string> both = testing::Inflate(joined);
    ASSERT_TRUE(both);
    std::string expected(data.begin(), data.end());
    expected.append(after.begin(), after.end());
    EXPECT_TRUE(*both == expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, RunDeflate, ::testing::ValuesIn(RunCases),
                         [](const auto& info) { return std::string(info.param.name); });

// On the rows of a blank texture the coder's few distances find about what zlib's default
// level finds; a match searched only at the fixed distances would leave every moved edge a
// literal and a broken run (half as large again).
TEST(RunDeflateSize, WithinATenthOfZlibsDefaultLevelOnBlankRows)
{
    const Bytes data = BlankWithAMovingEdge(2000, 3);
    Bytes ours;
    DeflateRuns(data.data(), data.size(), Row, true, ours);
    uLongf zlibSize = compressBound(static_cast<uLong>(data.size()));
    Bytes zlib(zlibSize);
    ASSERT_EQ(compress2(zlib.data(), &zlibSize, data.data(), static_cast<uLong>(data.size()), 6), Z_OK);
    EXPECT_LE(static_cast<double>(ours.size()), 1.10 * static_cast<double>(zlibSize))
        << "ours " << ours.size() << ", zlib " << zlibSize;
}

} // namespace
} // namespace velura
