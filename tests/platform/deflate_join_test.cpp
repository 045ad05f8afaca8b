// The block walker against libdeflate's streams of every kind of block, joined streams read
// back by zlib's inflate, and streams it must refuse without reading past them.
#include "support/inflate.h"
#include "platform/deflate_join.h"

#include <libdeflate.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace velura {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Compress(const Bytes& data, int level)
{
    libdeflate_compressor* c = libdeflate_alloc_compressor(level);
    Bytes out(libdeflate_deflate_compress_bound(c, data.size()) + DeflateGoOnBytes);
    const std::size_t n = libdeflate_deflate_compress(c, data.data(), data.size(), out.data(), out.size());
    libdeflate_free_compressor(c);
    out.resize(n);
    return out;
}

// Noise stores (or nearly); text repeats words, which dynamic codes take; a few bytes get
// fixed codes; a large mixed buffer is cut into several blocks; zeros are one long match.
Bytes Content(const std::string& kind, std::size_t size, unsigned seed)
{
    std::mt19937 rng(seed);
    Bytes b(size);
    const char* const words[] = {"texture ", "bake ", "side ", "layer ", "source ", "mask "};
    for (std::size_t i = 0; i < size; ++i) {
        if (kind == "noise")
            b[i] = static_cast<std::uint8_t>(rng());
        else if (kind == "zeros")
            b[i] = 0;
        else if (kind == "mixed")
            b[i] = (i / 4096) % 3 == 0 ? static_cast<std::uint8_t>(rng()) : static_cast<std::uint8_t>(i / 97);
        else
            b[i] = 0;
    }
    if (kind == "text")
        for (std::size_t i = 0; i < size;)
            for (const char* c = words[rng() % 6]; *c && i < size; ++c)
                b[i++] = static_cast<std::uint8_t>(*c);
    return b;
}

// Streams of every kind of block, each walked to its end and made to go on, then joined in
// turn with a last stream left as libdeflate ends it: zlib reads the whole as the bytes of
// all of them. Streams of every length of a text end at every bit of their last byte, and so
// put the empty stored block after each of the eight.
TEST(DeflateJoin, StreamsMadeToGoOnReadAsOneStream)
{
    struct Piece {
        std::string kind;
        std::size_t size;
        int level;
    };
    std::vector<Piece> pieces = {{"noise", 70000, 0},  {"noise", 5000, 6},  {"text", 5, 1},     {"text", 300000, 6},
                                 {"mixed", 400000, 12}, {"zeros", 100000, 4}, {"zeros", 0, 6}, {"mixed", 50000, 1}};
    for (std::size_t n = 1; n <= 60; ++n)
        pieces.push_back({"text", n, 6});
    Bytes joined;
    std::string expected;
    std::set<std::size_t> endBits;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const Bytes data = Content(pieces[i].kind, pieces[i].size, static_cast<unsigned>(i));
        Bytes stream = Compress(data, pieces[i].level);
        DeflateBlockEnd end;
        ASSERT_TRUE(WalkDeflateBlocks(stream.data(), stream.size(), data.size(), end)) << i;
        EXPECT_EQ((end.endBit + 7) / 8, stream.size()) << i;
        EXPECT_LT(end.finalHeaderBit, end.endBit);
        endBits.insert(end.endBit % 8);
        const std::size_t size = stream.size();
        stream.resize(size + DeflateGoOnBytes);
        stream.resize(MakeDeflateGoOn(stream.data(), end));
        EXPECT_LE(stream.size(), size + DeflateGoOnBytes);
        // On its own the stream now has no final block: zlib waits for more.
        EXPECT_FALSE(testing::Inflate(stream)) << i;
        joined.insert(joined.end(), stream.begin(), stream.end());
        expected.append(data.begin(), data.end());
    }
    EXPECT_EQ(endBits.size(), 8u);
    const Bytes tail = Content("text", 1000, 99);
    const Bytes last = Compress(tail, 6);
    joined.insert(joined.end(), last.begin(), last.end());
    expected.append(tail.begin(), tail.end());
    const std::optional<std::string> back = testing::Inflate(joined);
    ASSERT_TRUE(back);
    EXPECT_TRUE(*back == expected);
}

// Bits put lowest first, as DEFLATE packs them; Huffman codes go most significant bit first.
struct BitPacker {
    Bytes bytes;
    std::size_t bits = 0;
    void Put(unsigned value, unsigned count)
    {
        for (unsigned i = 0; i < count; ++i, ++bits) {
            if (bits % 8 == 0)
                bytes.push_back(0);
            bytes.back() = static_cast<std::uint8_t>(bytes.back() | ((value >> i) & 1u) << (bits % 8));
        }
    }
    void Code(unsigned code, unsigned length)
    {
        for (unsigned i = length; i-- > 0;)
            Put(code >> i & 1u, 1);
    }
};

// A final block of fixed codes: the literal 'a', then a match of three bytes at distance
// `distance` (fixed distance codes 0-3 stand for 1-4), then the end of the block.
Bytes FixedBlock(unsigned distance)
{
    BitPacker p;
    p.Put(1, 1);
    p.Put(1, 2);
    p.Code(0x30 + 'a', 8);      // literals 0-143: 00110000 up
    p.Code(1, 7);               // length symbol 257: three bytes
    p.Code(distance - 1, 5);
    p.Code(0, 7);               // end of block, symbol 256
    return p.bytes;
}

// Streams that are cut short, reach back before their start, hold another count of bytes,
// or are not DEFLATE at all are refused, and no walk reads past a stream's bytes (the
// sanitizers see every read).
TEST(DeflateJoin, WalkRefusesWhatIsNotAWholeStreamOfItsBytes)
{
    DeflateBlockEnd end;
    const Bytes fixed = FixedBlock(1);
    ASSERT_TRUE(WalkDeflateBlocks(fixed.data(), fixed.size(), 4, end));
    EXPECT_EQ(end.finalHeaderBit, 0u);
    EXPECT_EQ(end.endBit, 3u + 8 + 7 + 5 + 7);
    const Bytes beforeStart = FixedBlock(2);
    EXPECT_FALSE(WalkDeflateBlocks(beforeStart.data(), beforeStart.size(), 4, end));
    EXPECT_FALSE(WalkDeflateBlocks(fixed.data(), fixed.size(), 3, end));
    EXPECT_FALSE(WalkDeflateBlocks(fixed.data(), fixed.size(), 5, end));

    const Bytes reserved = {0x07, 0x00}; // final, block type 3
    EXPECT_FALSE(WalkDeflateBlocks(reserved.data(), reserved.size(), 0, end));
    const Bytes badStored = {0x01, 0x02, 0x00, 0xFD, 0xFE, 'x', 'y'}; // length 2, complement wrong
    EXPECT_FALSE(WalkDeflateBlocks(badStored.data(), badStored.size(), 2, end));
    const Bytes goodStored = {0x01, 0x02, 0x00, 0xFD, 0xFF, 'x', 'y'};
    EXPECT_TRUE(WalkDeflateBlocks(goodStored.data(), goodStored.size(), 2, end));
    EXPECT_EQ(end.endBit, 7u * 8);

    // Every cut of a stream of several dynamic blocks, each copied so that the sanitizers
    // flag a read past its end.
    const Bytes data = Content("mixed", 60000, 3);
    const Bytes stream = Compress(data, 6);
    for (std::size_t n = 0; n < stream.size(); n += n < 64 ? 1 : 97) {
        const Bytes cut(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(n));
        EXPECT_FALSE(WalkDeflateBlocks(cut.data(), cut.size(), data.size(), end)) << n;
    }
    // Bytes changed here and there, and noise: refused or not, never read past.
    std::mt19937 rng(8);
    for (int k = 0; k < 300; ++k) {
        Bytes changed = stream;
        changed[rng() % changed.size()] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
        WalkDeflateBlocks(changed.data(), changed.size(), data.size(), end);
        Bytes noise(rng() % 200);
        for (auto& b : noise)
            b = static_cast<std::uint8_t>(rng());
        WalkDeflateBlocks(noise.data(), noise.size(), rng() % 1000, end);
    }
}

} // namespace
} // namespace velura
