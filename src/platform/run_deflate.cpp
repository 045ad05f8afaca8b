// Runs and repeated rows matched at fixed distances, coded as one DEFLATE block with codes of its own.
#include "platform/run_deflate.h"

#include "platform/deflate_codes.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace velura {

namespace {

using namespace deflate;

constexpr std::size_t LiteralLengthSymbols = 286;
constexpr std::size_t DistanceSymbols = 30;
constexpr std::size_t CodeLengthSymbols = 19;
constexpr unsigned CodeLengthBits = 7; // the longest code of the code-length code
constexpr std::size_t StoredMax = 65535;
constexpr std::size_t Reach = 32768; // the farthest a match may reach back
constexpr unsigned HashBits = 14;

// A literal byte (distance 0) or a match of length bytes that many bytes back.
struct Symbol {
    std::uint16_t value;
    std::uint16_t distance;
};

unsigned LengthIndex(unsigned length) noexcept
{
    if (length == MaxMatch)
        return 28; // 258 has a code of its own
    const unsigned v = length - MinMatch;
    if (v < 8)
        return v;
    const unsigned bits = static_cast<unsigned>(std::bit_width(v)) - 1;
    return 4 * (bits - 1) + ((v >> (bits - 2)) & 3u);
}

unsigned DistanceIndex(unsigned distance) noexcept
{
    const unsigned v = distance - 1;
    if (v < 4)
        return v;
    const unsigned bits = static_cast<unsigned>(std::bit_width(v)) - 1;
    return 2 * bits + ((v >> (bits - 1)) & 1u);
}

// How many bytes from a and b agree, up to limit.
unsigned MatchLength(const std::uint8_t* a, const std::uint8_t* b, unsigned limit) noexcept
{
    unsigned n = 0;
    for (; n + 8 <= limit; n += 8) {
        std::uint64_t x = 0, y = 0;
        std::memcpy(&x, a + n, 8);
        std::memcpy(&y, b + n, 8);
        if (x != y)
            return n + static_cast<unsigned>(std::countr_zero(x ^ y)) / 8;
    }
    while (n < limit && a[n] == b[n])
        ++n;
    return n;
}

constexpr unsigned ShortMatch = 16;

std::size_t Hash(const std::uint8_t* at) noexcept
{
    std::uint32_t four = 0;
    std::memcpy(&four, at, 4);
    return (four * 0x9E3779B1u) >> (32 - HashBits);
}

// How many bytes from data on, up to limit, are value.
std::size_t RunLength(const std::uint8_t* data, std::uint8_t value, std::size_t limit) noexcept
{
    std::size_t n = 0;
#if defined(__SSE2__)
    const __m128i v = _mm_set1_epi8(static_cast<char>(value));
    for (; n + 16 <= limit; n += 16) {
        const auto same = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + n)), v)));
        if (same != 0xFFFFu)
            return n + static_cast<std::size_t>(std::countr_zero(~same));
    }
#endif
    while (n < limit && data[n] == value)
        ++n;
    return n;
}

// Huffman code lengths of at most limit bits for the frequencies, 0 for symbols that do not
// occur; at least two symbols get a code, as every reader takes a code. Where the tree
// grows deeper than limit, the frequencies are halved (none below 1) until it does not.
template <std::size_t N>
void CodeLengths(const std::array<std::uint32_t, N>& frequencies, unsigned limit, std::array<std::uint8_t, N>& lengths)
{
    lengths.fill(0);
    std::array<std::uint32_t, N> f = frequencies;
    std::array<std::uint16_t, N> leaves{};
    std::size_t count = 0;
    for (std::size_t s = 0; s < N; ++s)
        if (f[s] > 0)
            leaves[count++] = static_cast<std::uint16_t>(s);
    if (count < 2) {
        const std::size_t a = count == 1 ? leaves[0] : 0;
        lengths[a] = 1;
        lengths[a == 0 ? 1 : 0] = 1;
        return;
    }
    std::array<std::uint64_t, 2 * N> weight{};
    std::array<std::uint16_t, 2 * N> parent{};
    std::array<std::uint16_t, 2 * N> depth{};
    for (;;) {
        std::sort(leaves.begin(), leaves.begin() + static_cast<std::ptrdiff_t>(count),
                  [&f](std::uint16_t a, std::uint16_t b) { return f[a] != f[b] ? f[a] < f[b] : a < b; });
        for (std::size_t i = 0; i < count; ++i)
            weight[i] = f[leaves[i]];
        // Two queues: the leaves in order, and the inner nodes, made in order of weight.
        std::size_t leaf = 0, inner = count;
        const auto take = [&](std::size_t made) {
            if (leaf < count && (inner >= made || weight[leaf] <= weight[inner]))
                return leaf++;
            return inner++;
        };
        for (std::size_t made = count; made < 2 * count - 1; ++made) {
            const std::size_t a = take(made), b = take(made);
            weight[made] = weight[a] + weight[b];
            parent[a] = parent[b] = static_cast<std::uint16_t>(made);
        }
        const std::size_t root = 2 * count - 2;
        depth[root] = 0;
        unsigned deepest = 0;
        for (std::size_t k = root; k-- > 0;) {
            depth[k] = static_cast<std::uint16_t>(depth[parent[k]] + 1);
            if (k < count)
                deepest = std::max<unsigned>(deepest, depth[k]);
        }
        if (deepest <= limit) {
            for (std::size_t i = 0; i < count; ++i)
                lengths[leaves[i]] = static_cast<std::uint8_t>(depth[i]);
            return;
        }
        for (std::size_t i = 0; i < count; ++i)
            f[leaves[i]] = (f[leaves[i]] + 1) / 2;
    }
}

// The canonical codes of the lengths, reversed as DEFLATE sends them, lowest bit first.
template <std::size_t N>
std::array<std::uint16_t, N> Codes(const std::array<std::uint8_t, N>& lengths)
{
    std::array<unsigned, MaxCodeBits + 2> counts{}, next{};
    for (std::uint8_t len : lengths)
        ++counts[len];
    counts[0] = 0;
    for (unsigned len = 1; len <= MaxCodeBits; ++len)
        next[len] = (next[len - 1] + counts[len - 1]) << 1;
    std::array<std::uint16_t, N> codes{};
    for (std::size_t s = 0; s < N; ++s) {
        const unsigned len = lengths[s];
        if (len == 0)
            continue;
        unsigned code = next[len]++, reversed = 0;
        for (unsigned i = 0; i < len; ++i, code >>= 1)
            reversed = reversed << 1 | (code & 1u);
        codes[s] = static_cast<std::uint16_t>(reversed);
    }
    return codes;
}

class BitWriter {
public:
    explicit BitWriter(std::vector<std::uint8_t>& out) : out_(out) {}
    void Put(std::uint32_t bits, unsigned count)
    {
        acc_ |= std::uint64_t{bits} << n_;
        n_ += count;
        while (n_ >= 8) {
            out_.push_back(static_cast<std::uint8_t>(acc_));
            acc_ >>= 8;
            n_ -= 8;
        }
    }
    void AlignToByte()
    {
        if (n_ > 0)
            out_.push_back(static_cast<std::uint8_t>(acc_));
        acc_ = 0;
        n_ = 0;
    }
    void Bytes(const std::uint8_t* data, std::size_t size) { out_.insert(out_.end(), data, data + size); }

private:
    std::vector<std::uint8_t>& out_;
    std::uint64_t acc_ = 0;
    unsigned n_ = 0;
};

// A code-length symbol (0-15, or 16, 17, 18 with its repeat count less the least).
struct LengthSymbol {
    std::uint8_t symbol;
    std::uint8_t extra;
};

constexpr unsigned ExtraBitsOf(unsigned lengthSymbol) noexcept
{
    return lengthSymbol == 16 ? 2 : lengthSymbol == 17 ? 3 : lengthSymbol == 18 ? 7 : 0;
}

// The code lengths as a block's header sends them, runs of them shortened.
std::vector<LengthSymbol> RunsOfLengths(const std::uint8_t* lengths, std::size_t n)
{
    std::vector<LengthSymbol> out;
    for (std::size_t i = 0; i < n;) {
        const std::uint8_t value = lengths[i];
        std::size_t run = 1;
        while (i + run < n && lengths[i + run] == value)
            ++run;
        i += run;
        if (value == 0) {
            for (; run >= 11; run -= std::min<std::size_t>(run, 138))
                out.push_back({18, static_cast<std::uint8_t>(std::min<std::size_t>(run, 138) - 11)});
            if (run >= 3) {
                out.push_back({17, static_cast<std::uint8_t>(run - 3)});
                run = 0;
            }
        } else {
            out.push_back({value, 0});
            --run;
            for (; run >= 3; run -= std::min<std::size_t>(run, 6))
                out.push_back({16, static_cast<std::uint8_t>(std::min<std::size_t>(run, 6) - 3)});
        }
        for (; run > 0; --run)
            out.push_back({value, 0});
    }
    return out;
}

void Stored(const std::uint8_t* data, std::size_t size, bool last, BitWriter& bits)
{
    std::size_t at = 0;
    do {
        const std::size_t n = std::min(StoredMax, size - at);
        bits.Put(last && at + n == size ? 1 : 0, 1);
        bits.Put(0, 2);
        bits.AlignToByte();
        const auto len = static_cast<std::uint16_t>(n);
        const std::uint8_t header[4] = {static_cast<std::uint8_t>(len), static_cast<std::uint8_t>(len >> 8),
                                        static_cast<std::uint8_t>(~len), static_cast<std::uint8_t>(~len >> 8)};
        bits.Bytes(header, 4);
        if (n > 0)
            bits.Bytes(data + at, n);
        at += n;
    } while (at < size);
}

} // namespace

void DeflateRuns(const std::uint8_t* data, std::size_t size, std::size_t row, bool last, std::vector<std::uint8_t>& out)
{
    thread_local std::vector<Symbol> symbols;
    symbols.clear();
    std::array<std::uint32_t, LiteralLengthSymbols> literalFrequency{};
    std::array<std::uint32_t, DistanceSymbols> distanceFrequency{};
    // Besides the fixed distances, the last two places where the next four bytes were met, as
    // far as they have been looked up: the places of literals, of the starts of matches and of
    // the bytes within short ones, so that the bytes of a long match cost nothing, and yet an
    // edge that moves along from row to row is found again in the row above.
    thread_local std::vector<std::uint32_t> lastSeen;
    lastSeen.assign(std::size_t{2} << HashBits, 0);
    const std::array<std::size_t, 4> distances = {1, 4, row <= Reach ? row : 0, 2 * row <= Reach ? 2 * row : 0};
    for (std::size_t i = 0; i < size;) {
        // Within a run, the longest matches at distance 1 come at once, each read once: the
        // same symbols the search below would find, since it takes distance 1 first and a
        // match of the longest length ends it.
        if (i > 0 && data[i] == data[i - 1] && size - i >= MaxMatch) {
            const std::size_t run = RunLength(data + i, data[i], size - i);
            if (run >= MaxMatch) {
                const std::size_t matches = run / MaxMatch;
                symbols.insert(symbols.end(), matches, Symbol{static_cast<std::uint16_t>(MaxMatch), 1});
                literalFrequency[FirstLengthSymbol + LengthIndex(MaxMatch)] += static_cast<std::uint32_t>(matches);
                distanceFrequency[0] += static_cast<std::uint32_t>(matches);
                i += matches * MaxMatch;
                continue;
            }
        }
        const auto limit = static_cast<unsigned>(std::min<std::size_t>(MaxMatch, size - i));
        unsigned best = 0;
        std::size_t bestDistance = 0;
        if (limit >= MinMatch) {
            for (std::size_t d : distances) {
                if (d == 0 || d > i)
                    continue;
                const unsigned len = MatchLength(data + i, data + i - d, limit);
                if (len > best) {
                    best = len;
                    bestDistance = d;
                    if (len == limit)
                        break;
                }
            }
            if (best < limit && limit >= 4) {
                std::uint32_t* slot = &lastSeen[2 * Hash(data + i)];
                // Places are kept one up, 0 standing for none; the newer of two first.
                for (int k = 0; k < 2; ++k) {
                    if (slot[k] == 0 || i - (slot[k] - 1) > Reach)
                        continue;
                    const std::size_t d = i - (slot[k] - 1);
                    const unsigned len = MatchLength(data + i, data + i - d, limit);
                    if (len > best) {
                        best = len;
                        bestDistance = d;
                    }
                }
                slot[1] = slot[0];
                slot[0] = static_cast<std::uint32_t>(i + 1);
            }
        }
        // The places within a short match are kept too, as a full search would have them.
        if (best >= MinMatch && best < ShortMatch)
            for (std::size_t k = i + 1; k < i + best && k + 4 <= size; ++k) {
                std::uint32_t* slot = &lastSeen[2 * Hash(data + k)];
                slot[1] = slot[0];
                slot[0] = static_cast<std::uint32_t>(k + 1);
            }
        if (best >= MinMatch) {
            symbols.push_back({static_cast<std::uint16_t>(best), static_cast<std::uint16_t>(bestDistance)});
            ++literalFrequency[FirstLengthSymbol + LengthIndex(best)];
            ++distanceFrequency[DistanceIndex(static_cast<unsigned>(bestDistance))];
            i += best;
        } else {
            symbols.push_back({data[i], 0});
            ++literalFrequency[data[i]];
            ++i;
        }
    }
    literalFrequency[EndOfBlock] = 1;

    std::array<std::uint8_t, LiteralLengthSymbols> literalLengths{};
    std::array<std::uint8_t, DistanceSymbols> distanceLengths{};
    CodeLengths(literalFrequency, MaxCodeBits, literalLengths);
    CodeLengths(distanceFrequency, MaxCodeBits, distanceLengths);
    std::size_t literalCount = LiteralLengthSymbols, distanceCount = DistanceSymbols;
    while (literalCount > 257 && literalLengths[literalCount - 1] == 0)
        --literalCount;
    while (distanceCount > 1 && distanceLengths[distanceCount - 1] == 0)
        --distanceCount;
    std::array<std::uint8_t, LiteralLengthSymbols + DistanceSymbols> all{};
    std::copy_n(literalLengths.begin(), literalCount, all.begin());
    std::copy_n(distanceLengths.begin(), distanceCount, all.begin() + static_cast<std::ptrdiff_t>(literalCount));
    const std::vector<LengthSymbol> header = RunsOfLengths(all.data(), literalCount + distanceCount);
    std::array<std::uint32_t, CodeLengthSymbols> lengthFrequency{};
    for (const LengthSymbol& s : header)
        ++lengthFrequency[s.symbol];
    std::array<std::uint8_t, CodeLengthSymbols> lengthLengths{};
    CodeLengths(lengthFrequency, CodeLengthBits, lengthLengths);
    std::size_t lengthCount = CodeLengthSymbols;
    while (lengthCount > 4 && lengthLengths[CodeLengthOrder[lengthCount - 1]] == 0)
        --lengthCount;

    // The block's size in bits, against the bytes stored as they are.
    std::uint64_t blockBits = 3 + 14 + 3 * lengthCount + literalLengths[EndOfBlock];
    for (const LengthSymbol& s : header)
        blockBits += lengthLengths[s.symbol] + ExtraBitsOf(s.symbol);
    for (std::size_t s = 0; s < LiteralLengthSymbols; ++s)
        blockBits += std::uint64_t{literalFrequency[s]} * literalLengths[s]
                     + (s >= FirstLengthSymbol ? std::uint64_t{literalFrequency[s]} * LengthExtra[s - FirstLengthSymbol] : 0);
    for (std::size_t s = 0; s < DistanceSymbols; ++s)
        blockBits += std::uint64_t{distanceFrequency[s]} * (distanceLengths[s] + DistanceExtra[s]);
    const std::uint64_t storedBits = 8 * (size + 5 * (size / StoredMax + 1));
    BitWriter bits(out);
    out.reserve(out.size() + std::min(blockBits, storedBits) / 8 + 16);
    if (blockBits >= storedBits) {
        Stored(data, size, last, bits);
        if (!last)
            Stored(nullptr, 0, false, bits); // the empty block that ends every stream that goes on
        return;
    }

    const auto literalCodes = Codes(literalLengths);
    const auto distanceCodes = Codes(distanceLengths);
    const auto lengthCodes = Codes(lengthLengths);
    bits.Put(last ? 1 : 0, 1);
    bits.Put(2, 2); // dynamic codes
    bits.Put(static_cast<std::uint32_t>(literalCount - 257), 5);
    bits.Put(static_cast<std::uint32_t>(distanceCount - 1), 5);
    bits.Put(static_cast<std::uint32_t>(lengthCount - 4), 4);
    for (std::size_t k = 0; k < lengthCount; ++k)
        bits.Put(lengthLengths[CodeLengthOrder[k]], 3);
    for (const LengthSymbol& s : header) {
        bits.Put(lengthCodes[s.symbol], lengthLengths[s.symbol]);
        bits.Put(s.extra, ExtraBitsOf(s.symbol));
    }
    for (const Symbol& s : symbols) {
        if (s.distance == 0) {
            bits.Put(literalCodes[s.value], literalLengths[s.value]);
            continue;
        }
        const unsigned li = LengthIndex(s.value);
        bits.Put(literalCodes[FirstLengthSymbol + li], literalLengths[FirstLengthSymbol + li]);
        bits.Put(s.value - LengthBase[li], LengthExtra[li]);
        const unsigned di = DistanceIndex(s.distance);
        bits.Put(distanceCodes[di], distanceLengths[di]);
        bits.Put(s.distance - DistanceBase[di], DistanceExtra[di]);
    }
    bits.Put(literalCodes[EndOfBlock], literalLengths[EndOfBlock]);
    if (!last) {
        // An empty stored block, which ends on a byte boundary.
        bits.Put(0, 3);
        bits.AlignToByte();
        const std::uint8_t empty[4] = {0x00, 0x00, 0xFF, 0xFF};
        bits.Bytes(empty, 4);
    }
    bits.AlignToByte();
}

} // namespace velura
