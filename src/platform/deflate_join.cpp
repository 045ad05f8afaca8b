// A walk over DEFLATE blocks that decodes their codes but writes nothing, and the few bits
// that make a finished stream go on.
#include "platform/deflate_join.h"

#include "platform/deflate_codes.h"

#include <array>
#include <bit>
#include <cstring>

namespace velura {

namespace {

static_assert(std::endian::native == std::endian::little, "the bit reader loads words in little-endian order");

using namespace deflate;

// Codes of up to this many bits are found in one look-up; longer ones, rare in any stream,
// code by code.
constexpr unsigned TableBits = 10;
constexpr std::uint16_t NoCode = 0;
constexpr std::uint16_t LongCode = 0xFFFF;

constexpr std::uint64_t Mask(unsigned bits) { return (std::uint64_t{1} << bits) - 1; }

// The stream's bits from a bit offset, kept a word at a time; past its end they read as
// zeros, and the walk checks its offset against the end after each step, so that it never
// takes them for the stream's.
class Bits {
public:
    Bits(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    // At least 48 bits from the offset, the next one lowest.
    std::uint64_t Window() noexcept
    {
        if (count_ < 48)
            Refill();
        return buffer_;
    }
    void Skip(std::size_t bits) noexcept
    {
        if (bits <= count_) {
            buffer_ = bits == 64 ? 0 : buffer_ >> bits;
            count_ -= static_cast<unsigned>(bits);
        } else {
            Seek(Position() + bits);
        }
    }
    void AlignToByte() noexcept { Skip(count_ % 8); }
    std::size_t Position() const noexcept { return next_ * 8 - count_; }
    bool Past() const noexcept { return Position() > size_ * 8; }
    std::size_t BytesLeft() const noexcept { return Past() ? 0 : size_ - (Position() >> 3); }

private:
    // Whole bytes into the word up to 56 bits or more; where eight bytes are left, as one
    // load (the bits of a byte only partly taken are the same when it is taken whole).
    void Refill() noexcept
    {
        if (next_ + 8 <= size_) {
            std::uint64_t v = 0;
            std::memcpy(&v, data_ + next_, 8);
            buffer_ |= v << count_;
            next_ += (63 - count_) >> 3;
            count_ |= 56;
            return;
        }
        for (; count_ <= 56; count_ += 8, ++next_)
            buffer_ |= std::uint64_t{next_ < size_ ? data_[next_] : std::uint8_t{0}} << count_;
    }
    void Seek(std::size_t bit) noexcept
    {
        next_ = bit >> 3;
        buffer_ = 0;
        count_ = 0;
        Refill();
        buffer_ >>= bit & 7;
        count_ -= static_cast<unsigned>(bit & 7);
    }

    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t next_ = 0; // the next byte to take into the word
    std::uint64_t buffer_ = 0;
    unsigned count_ = 0;   // bits in the word
};

// A canonical Huffman code as DEFLATE defines it from its code lengths.
class Code {
public:
    // False for lengths that give more codes than bits allow.
    bool Build(const std::uint8_t* lengths, std::size_t n)
    {
        counts_.fill(0);
        for (std::size_t s = 0; s < n; ++s)
            ++counts_[lengths[s]];
        counts_[0] = 0;
        int left = 1;
        for (unsigned len = 1; len <= MaxCodeBits; ++len) {
            left = 2 * left - counts_[len];
            if (left < 0)
                return false;
        }
        std::array<std::uint16_t, MaxCodeBits + 2> offsets{};
        for (unsigned len = 1; len <= MaxCodeBits; ++len)
            offsets[len + 1] = static_cast<std::uint16_t>(offsets[len] + counts_[len]);
        std::array<unsigned, MaxCodeBits + 1> next{};
        unsigned code = 0;
        for (unsigned len = 1; len <= MaxCodeBits; ++len) {
            code = (code + counts_[len - 1]) << 1;
            next[len] = code;
        }
        next[0] = 0;
        table_.fill(NoCode);
        for (std::size_t s = 0; s < n; ++s) {
            const unsigned len = lengths[s];
            if (len == 0)
                continue;
            symbols_[offsets[len]++] = static_cast<std::uint16_t>(s);
            // Codes are packed from their most significant bit on: reversed, they are the
            // stream's next bits.
            const unsigned reversed = Reverse(next[len]++, len);
            if (len <= TableBits) {
                for (unsigned k = reversed; k < (1u << TableBits); k += 1u << len)
                    table_[k] = static_cast<std::uint16_t>(s << 4 | len);
            } else {
                table_[reversed & Mask(TableBits)] = LongCode;
            }
        }
        return true;
    }

    // The symbol the window starts with and its code's length in used; -1 where no code is.
    int Decode(std::uint64_t window, unsigned& used) const noexcept
    {
        const std::uint16_t e = table_[window & Mask(TableBits)];
        if (e != LongCode) {
            used = e & 15u;
            return e == NoCode ? -1 : e >> 4;
        }
        // Code by code, as the lengths order them.
        unsigned code = 0, first = 0, index = 0;
        for (unsigned len = 1; len <= MaxCodeBits; ++len) {
            code |= static_cast<unsigned>(window >> (len - 1)) & 1u;
            const unsigned count = counts_[len];
            if (code - first < count) {
                used = len;
                return symbols_[index + code - first];
            }
            index += count;
            first = (first + count) << 1;
            code <<= 1;
        }
        return -1;
    }

private:
    static unsigned Reverse(unsigned code, unsigned len) noexcept
    {
        unsigned r = 0;
        for (unsigned i = 0; i < len; ++i, code >>= 1)
            r = r << 1 | (code & 1u);
        return r;
    }

    std::array<std::uint16_t, 1u << TableBits> table_{};
    std::array<std::uint16_t, MaxCodeBits + 1> counts_{};
    std::array<std::uint16_t, 288> symbols_{};
};

// The literal/length and distance codes of a block with fixed codes.
bool FixedCodes(Code& literals, Code& distances)
{
    std::array<std::uint8_t, 288> lengths{};
    for (std::size_t s = 0; s < 288; ++s)
        lengths[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
    std::array<std::uint8_t, 30> five{};
    five.fill(5);
    return literals.Build(lengths.data(), lengths.size()) && distances.Build(five.data(), five.size());
}

// The code tables at the start of a block with dynamic codes.
bool DynamicCodes(Bits& bits, Code& literals, Code& distances)
{
    std::uint64_t w = bits.Window();
    const unsigned literalCount = static_cast<unsigned>(w & 31) + 257;
    const unsigned distanceCount = static_cast<unsigned>(w >> 5 & 31) + 1;
    const unsigned lengthCodeCount = static_cast<unsigned>(w >> 10 & 15) + 4;
    bits.Skip(14);
    if (literalCount > 286 || distanceCount > 30)
        return false;
    std::array<std::uint8_t, 19> lengthCodeLengths{};
    for (unsigned i = 0; i < lengthCodeCount; ++i) {
        lengthCodeLengths[CodeLengthOrder[i]] = static_cast<std::uint8_t>(bits.Window() & 7);
        bits.Skip(3);
    }
    Code lengthCode;
    if (bits.Past() || !lengthCode.Build(lengthCodeLengths.data(), lengthCodeLengths.size()))
        return false;
    std::array<std::uint8_t, 286 + 30> lengths{};
    const unsigned total = literalCount + distanceCount;
    for (unsigned i = 0; i < total;) {
        w = bits.Window();
        unsigned used = 0;
        const int symbol = lengthCode.Decode(w, used);
        if (symbol < 0)
            return false;
        w >>= used;
        bits.Skip(used);
        if (symbol < 16) {
            lengths[i++] = static_cast<std::uint8_t>(symbol);
            continue;
        }
        std::uint8_t value = 0;
        unsigned repeat = 0;
        if (symbol == 16) {
            if (i == 0)
                return false;
            value = lengths[i - 1];
            repeat = 3 + static_cast<unsigned>(w & 3);
            bits.Skip(2);
        } else if (symbol == 17) {
            repeat = 3 + static_cast<unsigned>(w & 7);
            bits.Skip(3);
        } else {
            repeat = 11 + static_cast<unsigned>(w & 127);
            bits.Skip(7);
        }
        if (repeat > total - i || bits.Past())
            return false;
        for (; repeat > 0; --repeat)
            lengths[i++] = value;
    }
    // A block without an end-of-block code could never end.
    return !bits.Past() && lengths[256] != 0 && literals.Build(lengths.data(), literalCount)
           && distances.Build(lengths.data() + literalCount, distanceCount);
}

// The symbols of one block up to its end-of-block code; counts what they hold into bytes.
// As many codes are taken from one window as it holds whole, a match only with all its bits
// there (a code of 15 bits, 5 extra, 15 and 13 for its distance), so that a run of literals
// costs a look-up and a shift each.
bool SkipSymbols(Bits& bits, const Code& literals, const Code& distances, std::size_t& bytes, std::size_t limit)
{
    constexpr unsigned MatchBits = 48;
    for (;;) {
        std::uint64_t w = bits.Window();
        if (bits.Past())
            return false;
        unsigned avail = MatchBits, consumed = 0;
        while (avail >= MaxCodeBits) {
            unsigned used = 0;
            int symbol = literals.Decode(w, used);
            if (symbol < 0)
                return false;
            if (symbol < 256) {
                w >>= used;
                avail -= used;
                consumed += used;
                if (++bytes > limit)
                    return false;
                continue;
            }
            if (symbol == EndOfBlock) {
                bits.Skip(consumed + used);
                return !bits.Past();
            }
            if (avail < MatchBits)
                break; // the match's bits may not all be here: from a full window
            w >>= used;
            unsigned taken = used;
            symbol -= FirstLengthSymbol;
            if (symbol >= static_cast<int>(LengthBase.size()))
                return false;
            const unsigned lengthExtra = LengthExtra[static_cast<std::size_t>(symbol)];
            const std::size_t length = LengthBase[static_cast<std::size_t>(symbol)] + (w & Mask(lengthExtra));
            w >>= lengthExtra;
            taken += lengthExtra;
            const int d = distances.Decode(w, used);
            if (d < 0 || d >= static_cast<int>(DistanceBase.size()))
                return false;
            w >>= used;
            taken += used;
            const unsigned distanceExtra = DistanceExtra[static_cast<std::size_t>(d)];
            const std::size_t distance = DistanceBase[static_cast<std::size_t>(d)] + (w & Mask(distanceExtra));
            w >>= distanceExtra;
            taken += distanceExtra;
            if (distance > bytes || length > limit - bytes)
                return false;
            bytes += length;
            avail -= taken;
            consumed += taken;
        }
        bits.Skip(consumed);
    }
}

} // namespace

bool WalkDeflateBlocks(const std::uint8_t* stream, std::size_t size, std::size_t expectedBytes, DeflateBlockEnd& end)
{
    Bits bits(stream, size);
    std::size_t bytes = 0;
    Code literals, distances;
    for (;;) {
        const std::size_t header = bits.Position();
        const std::uint64_t w = bits.Window();
        bits.Skip(3);
        if (bits.Past())
            return false;
        const bool last = (w & 1) != 0;
        switch (w >> 1 & 3) {
        case 0: { // stored: a byte-aligned length, its complement, and as many bytes
            bits.AlignToByte();
            if (bits.BytesLeft() < 4)
                return false;
            const std::uint64_t lengths = bits.Window();
            const auto length = static_cast<std::size_t>(lengths & 0xFFFF);
            if ((lengths >> 16 & 0xFFFF) != (~lengths & 0xFFFF))
                return false;
            bits.Skip(32);
            if (bits.BytesLeft() < length || length > expectedBytes - bytes)
                return false;
            bits.Skip(8 * length);
            bytes += length;
            break;
        }
        case 1:
            if (!FixedCodes(literals, distances) || !SkipSymbols(bits, literals, distances, bytes, expectedBytes))
                return false;
            break;
        case 2:
            if (!DynamicCodes(bits, literals, distances) || !SkipSymbols(bits, literals, distances, bytes, expectedBytes))
                return false;
            break;
        default:
            return false;
        }
        if (last) {
            if (bytes != expectedBytes)
                return false;
            end.finalHeaderBit = header;
            end.endBit = bits.Position();
            return true;
        }
    }
}

std::size_t MakeDeflateGoOn(std::uint8_t* stream, const DeflateBlockEnd& end)
{
    stream[end.finalHeaderBit >> 3] = static_cast<std::uint8_t>(stream[end.finalHeaderBit >> 3]
                                                                & ~(1u << (end.finalHeaderBit & 7)));
    // The empty stored block: three zero header bits (not final, stored), zeros up to the
    // byte boundary, then its length 0 and the complement of that.
    const std::size_t first = end.endBit >> 3;
    const std::size_t aligned = (end.endBit + 3 + 7) >> 3;
    stream[first] = static_cast<std::uint8_t>(stream[first] & Mask(static_cast<unsigned>(end.endBit & 7)));
    for (std::size_t i = first + 1; i < aligned; ++i)
        stream[i] = 0;
    const std::uint8_t empty[4] = {0x00, 0x00, 0xFF, 0xFF};
    std::memcpy(stream + aligned, empty, 4);
    return aligned + 4;
}

} // namespace velura
