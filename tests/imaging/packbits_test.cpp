// PackBits: the encoder's exact packets, round trips of rows that sit on the packet limits,
// and decoding of packets that run past their row or their data.
#include "imaging/packbits.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace velura {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Repeat(std::size_t n, std::uint8_t b) { return Bytes(n, b); }
// Values wrap from 255 to 0, so neighbours differ at any length and the row holds no run at all.
Bytes Ascending(std::size_t n, std::uint8_t from = 0)
{
    Bytes v(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = static_cast<std::uint8_t>(from + i);
    return v;
}
Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes v;
    for (const Bytes& p : parts)
        v.insert(v.end(), p.begin(), p.end());
    return v;
}

// name becomes part of the test's name, which GoogleTest limits to letters, digits and
// underscores.
struct EncodeCase {
    std::string name;
    Bytes row;
    Bytes packed;
};

class PackBitsEncodeTest : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(PackBitsEncodeTest, WritesTheExactPackets)
{
    const EncodeCase& c = GetParam();
    EXPECT_EQ(PackBitsEncode(c.row), c.packed);
}

// A header n from 0 to 127 announces n + 1 literal bytes; a run of r bytes has the header 1 - r as
// a signed byte. So 4 gives -3 = 0xFD and 128 gives -127 = 0x81. Two hundred equal bytes split
// into 128 and 72, and 1 - 72 = -71 is 0xB9.
INSTANTIATE_TEST_SUITE_P(
    Rows, PackBitsEncodeTest,
    ::testing::Values(
        EncodeCase{"empty", {}, {}},
        EncodeCase{"one_byte", {5}, {0, 5}},
        // Runs of 2 or 3 stay literal; 4 is the shortest run packet.
        EncodeCase{"run_of_two_then_two_literals", {1, 1, 2, 3}, {3, 1, 1, 2, 3}},
        EncodeCase{"run_of_three", {9, 9, 9}, {2, 9, 9, 9}},
        EncodeCase{"run_of_four", {7, 7, 7, 7}, {0xFD, 7}},
        EncodeCase{"literal_run_literal", {1, 2, 2, 2, 2, 3}, {0, 1, 0xFD, 2, 0, 3}},
        EncodeCase{"two_hundred_equal", Repeat(200, 0xAB), {0x81, 0xAB, 0xB9, 0xAB}},
        EncodeCase{"run_of_128", Repeat(128, 4), {0x81, 4}},
        EncodeCase{"run_of_129_leaves_one_literal", Repeat(129, 4), {0x81, 4, 0, 4}},
        EncodeCase{"run_of_131_leaves_three_literals", Repeat(131, 4), {0x81, 4, 2, 4, 4, 4}},
        EncodeCase{"run_of_132_is_two_runs", Repeat(132, 4), {0x81, 4, 0xFD, 4}},
        EncodeCase{"literal_of_128", Ascending(128), Concat({{127}, Ascending(128)})},
        EncodeCase{"literal_of_129_splits", Ascending(129), Concat({{127}, Ascending(128), {0, 128}})},
        EncodeCase{"full_literal_then_run", Concat({Ascending(128), Repeat(5, 200)}),
                   Concat({{127}, Ascending(128), {0xFC, 200}})}),
    [](const auto& info) { return info.param.name; });

// Rows built to sit on every limit of the packet format, plus random ones.
std::vector<Bytes> TrickyRows()
{
    std::vector<Bytes> rows;
    // The lengths sit on and beside multiples of 128, the most one packet holds. Each is tried as
    // a single run, as alternating bytes, as pairs, which are too short for a run packet, and as
    // ascending bytes.
    for (std::size_t n : {0, 1, 2, 3, 4, 5, 126, 127, 128, 129, 130, 255, 256, 257, 384, 1000}) {
        rows.push_back(Repeat(n, 0x55));
        Bytes alternating(n);
        Bytes pairs(n);
        for (std::size_t i = 0; i < n; ++i) {
            alternating[i] = static_cast<std::uint8_t>(i % 2 ? 0xFF : 0);
            pairs[i] = static_cast<std::uint8_t>(i / 2);
        }
        rows.push_back(alternating);
        rows.push_back(pairs);
        rows.push_back(Ascending(n, 3));
    }
    // Here 127 literals are followed by a run of three, which stays literal and straddles the
    // limit of 128: one of its bytes fills the packet and the rest open the next. In the row after
    // this the limit falls after the second of the three.
    rows.push_back(Concat({Ascending(127), Repeat(3, 1), Ascending(130), Repeat(4, 9), {9}}));
    rows.push_back(Concat({Ascending(126), Repeat(3, 1), Repeat(2, 2), Ascending(5), Repeat(3, 7)}));
    std::mt19937 rng(7);
    for (int k = 0; k < 200; ++k) {
        // The length may be 0, and every fourth row has a single distinct value, so empty rows and
        // long pure runs can occur among the random ones. The fixed seed keeps a failure
        // repeatable.
        Bytes row(rng() % 700);
        // Few distinct values so that runs of every length turn up.
        for (auto& b : row)
            b = static_cast<std::uint8_t>(rng() % (1 + k % 4));
        rows.push_back(row);
    }
    return rows;
}

// The encoder as first written down, one byte at a time: the oracle for the faster one.
Bytes LiteralEncode(const Bytes& in)
{
    Bytes out;
    // Bytes from s up to p are literals waiting to be written, and p is the byte being looked at.
    // At most 128 can wait, since a full packet is flushed before p moves on.
    std::size_t p = 0, s = 0;
    const auto flush = [&] {
        // With nothing waiting, no packet may be written: a length of 0 would give the header 255,
        // which announces a run of two.
        if (p - s > 0) {
            out.push_back(static_cast<std::uint8_t>(p - s - 1));
            out.insert(out.end(), in.begin() + static_cast<std::ptrdiff_t>(s), in.begin() + static_cast<std::ptrdiff_t>(p));
        }
    };
    while (p < in.size()) {
        // Counts the equal bytes from p on, at most 128 because that is the longest run a header
        // can express.
        std::size_t r = 1;
        while (p + r < in.size() && r < 128 && in[p + r] == in[p])
            ++r;
        // The run is tested before the full literal, so a run that starts right after 128 literals
        // flushes them and follows directly. The waiting literals must go out before the run to
        // keep the order of the row.
        if (r >= 4) {
            flush();
            out.push_back(static_cast<std::uint8_t>(1 - static_cast<int>(r)));
            out.push_back(in[p]);
            p += r;
            s = p;
        } else if (p - s == 128) {
            // p stays where it is: the same byte is looked at again with an empty literal, and
            // goes into the next packet.
            flush();
            s = p;
        } else {
            // Steps by one byte even when two or three are equal, so short runs join the literal
            // around them.
            ++p;
        }
    }
    // Writes the literals left when the row ends; without it a row that does not end in a run
    // would lose its tail.
    flush();
    return out;
}

TEST(PackBits, EncodesAsTheByteByByteAlgorithm)
{
    for (const Bytes& row : TrickyRows())
        ASSERT_EQ(PackBitsEncode(row), LiteralEncode(row)) << "row of " << row.size() << " bytes";
}

TEST(PackBits, RoundTripsTrickyRowsWithinTheSizeBound)
{
    for (const Bytes& row : TrickyRows()) {
        const Bytes packed = PackBitsEncode(row);
        ASSERT_LE(packed.size(), PackBitsMaxEncodedSize(row.size()));
        // Decode from and into buffers of the exact size, so any overrun is seen.
        auto in = std::make_unique<std::uint8_t[]>(packed.size());
        std::copy(packed.begin(), packed.end(), in.get());
        auto out = std::make_unique<std::uint8_t[]>(row.size());
        ASSERT_EQ(PackBitsDecode({in.get(), packed.size()}, {out.get(), row.size()}), row.size());
        EXPECT_TRUE(std::equal(row.begin(), row.end(), out.get())) << "row of " << row.size() << " bytes";
    }
}

// packed is the raw input, which may promise more than the row or the data holds, and rowSize is
// the room given to the decoder.
struct DecodeCase {
    std::string name;
    Bytes packed;
    std::size_t rowSize;
    Bytes row; // expected; bytes not written keep the fill 0xEE
};

class PackBitsDecodeTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(PackBitsDecodeTest, StaysInsideRowAndData)
{
    const DecodeCase& c = GetParam();
    auto in = std::make_unique<std::uint8_t[]>(c.packed.size());
    std::copy(c.packed.begin(), c.packed.end(), in.get());
    auto out = std::make_unique<std::uint8_t[]>(c.rowSize);
    // The fill marks what the decoder did not touch, so a packet that is cut short shows exactly
    // where the writing stopped.
    std::fill(out.get(), out.get() + c.rowSize, 0xEE);
    const std::size_t written = PackBitsDecode({in.get(), c.packed.size()}, {out.get(), c.rowSize});
    EXPECT_EQ(Bytes(out.get(), out.get() + c.rowSize), c.row);
    // The expected count is the expected row without its trailing fill: {1, 2, 0xEE, 0xEE, 0xEE}
    // gives 2. This holds as long as no case decodes to a row that really ends in 0xEE, so keep
    // that value out of new cases.
    std::size_t expectedWritten = c.row.size();
    while (expectedWritten > 0 && c.row[expectedWritten - 1] == 0xEE)
        --expectedWritten;
    EXPECT_EQ(written, expectedWritten);
}

// Packets are cut to what fits: header 5 promises six literals, but with two left in the data
// those two are still copied. A run header without its value byte writes nothing, and 0x80 is
// skipped alone, without taking the byte after it.
INSTANTIATE_TEST_SUITE_P(
    Hostile, PackBitsDecodeTest,
    ::testing::Values(DecodeCase{"run_past_row", {0x81, 7}, 4, {7, 7, 7, 7}},
                      DecodeCase{"literal_past_row", {5, 1, 2, 3, 4, 5, 6}, 3, {1, 2, 3}},
                      DecodeCase{"literal_past_data", {5, 1, 2}, 5, {1, 2, 0xEE, 0xEE, 0xEE}},
                      DecodeCase{"run_without_its_byte", {0, 4, 0xFE}, 3, {4, 0xEE, 0xEE}},
                      DecodeCase{"header_128_is_skipped", {0x80, 0x00, 9, 0x80}, 2, {9, 0xEE}},
                      DecodeCase{"empty_data", {}, 2, {0xEE, 0xEE}},
                      DecodeCase{"empty_row", {0x81, 7, 3, 1, 2, 3, 4}, 0, {}},
                      DecodeCase{"packets_after_row_end_ignored", {1, 1, 2, 0xFD, 3}, 2, {1, 2}}),
    [](const auto& info) { return info.param.name; });

} // namespace
} // namespace velura
