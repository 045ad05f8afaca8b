// Word splitting and locale-free number reading for the text model formats.
//
// A text ends at its first NUL: the word rules skip and end words at codes 1..32, and taking
// NUL as the end keeps a stray NUL from producing endless empty words.
#include "geometry/text_words.h"

#include <tbb/parallel_for.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <system_error>

namespace velura {

namespace {

constexpr std::size_t ChunkBytes = std::size_t{1} << 20;

// Without quotes or separators the words are just the runs of characters above code 32,
// which can be cut into chunks at any blank and read in parallel.
bool HasPlainWords(std::string_view text, char separator) noexcept
{
    if (text.empty())
        return true;
    if (std::memchr(text.data(), '"', text.size()))
        return false;
    return separator == ' ' || !std::memchr(text.data(), separator, text.size());
}

// Cut points of text, each inner one on a blank so that no word is split; chunks depend on
// the text alone, never on the number of threads.
std::vector<std::size_t> BlankCuts(std::string_view text)
{
    std::vector<std::size_t> cuts{0};
    for (std::size_t at = ChunkBytes; at < text.size(); at += ChunkBytes) {
        std::size_t cut = std::max(at, cuts.back());
        while (cut < text.size() && static_cast<unsigned char>(text[cut]) > 32)
            ++cut;
        if (cut >= text.size())
            break;
        if (cut > cuts.back())
            cuts.push_back(cut);
    }
    cuts.push_back(text.size());
    return cuts;
}

// A word starts at every character above code 32 that follows a blank or the start: counted
// as such starts, each byte looked at with its predecessor alone, which the compiler turns
// into wide instructions.
std::size_t CountPlainWords(std::string_view text) noexcept
{
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    if (n == 0)
        return 0;
    std::size_t count = s[0] > 32;
    for (std::size_t i = 1; i < n; ++i)
        count += static_cast<std::size_t>((s[i] > 32) & (s[i - 1] <= 32));
    return count;
}

template <class T, class Parse>
void ParsePlainWords(std::string_view text, T* out, Parse parse)
{
    const std::size_t n = text.size();
    std::size_t pos = 0;
    while (true) {
        while (pos < n && static_cast<unsigned char>(text[pos]) <= 32)
            ++pos;
        if (pos == n)
            return;
        const std::size_t start = pos;
        while (pos < n && static_cast<unsigned char>(text[pos]) > 32)
            ++pos;
        *out++ = parse(text.substr(start, pos - start));
    }
}

template <class T, class Parse>
bool ParseExactly(std::string_view text, char separator, std::size_t expected, TNumberArray<T>& out, Parse parse)
{
    out.Clear();
    if (!HasPlainWords(text, separator)) {
        if (CountWordsUpTo(text, separator, expected) != expected)
            return false;
        out.Allocate(expected);
        std::string scratch;
        std::size_t i = 0;
        ForEachWord(text, separator, scratch, [&](std::string_view word) {
            out[i++] = parse(word);
            return true;
        });
        return true;
    }
    const std::vector<std::size_t> cuts = BlankCuts(text);
    const std::size_t chunks = cuts.size() - 1;
    std::vector<std::size_t> first(chunks + 1, 0);
    tbb::parallel_for(std::size_t{0}, chunks, [&](std::size_t c) {
        first[c + 1] = CountPlainWords(text.substr(cuts[c], cuts[c + 1] - cuts[c]));
    });
    for (std::size_t c = 0; c < chunks; ++c)
        first[c + 1] += first[c];
    if (first[chunks] != expected)
        return false;
    out.Allocate(expected);
    tbb::parallel_for(std::size_t{0}, chunks, [&](std::size_t c) {
        ParsePlainWords(text.substr(cuts[c], cuts[c + 1] - cuts[c]), out.data() + first[c], parse);
    });
    return true;
}

// The length of the valid UTF-8 prefix of s (the whole of it when valid).
std::size_t ValidUtf8Prefix(const unsigned char* s, std::size_t n) noexcept
{
    std::size_t i = 0;
    while (i < n) {
        while (i + 8 <= n) {
            std::uint64_t w;
            std::memcpy(&w, s + i, 8);
            if (w & 0x8080808080808080ull)
                break;
            i += 8;
        }
        if (i >= n)
            break;
        const unsigned c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t len = 0;
        if (c >= 0xC2 && c <= 0xDF)
            len = 2;
        else if (c >= 0xE0 && c <= 0xEF)
            len = 3;
        else if (c >= 0xF0 && c <= 0xF4)
            len = 4;
        else
            return i;
        if (i + len > n)
            return i;
        const unsigned c1 = s[i + 1];
        if ((c1 & 0xC0) != 0x80 || (c == 0xE0 && c1 < 0xA0) || (c == 0xED && c1 > 0x9F) || (c == 0xF0 && c1 < 0x90)
            || (c == 0xF4 && c1 > 0x8F))
            return i;
        for (std::size_t k = 2; k < len; ++k)
            if ((s[i + k] & 0xC0) != 0x80)
                return i;
        i += len;
    }
    return n;
}

} // namespace

void SplitWords(std::string_view text, char separator, TWords& out)
{
    out.clear();
    // The text ends at its first NUL, which is neither a blank nor part of a plain word.
    text = text.substr(0, text.find('\0'));
    std::string scratch;
    ForEachWord(text, separator, scratch, [&](std::string_view word) {
        // A word unescaped into scratch is kept in storage, whose strings never move.
        if (!scratch.empty() && word.data() == scratch.data())
            out.words.emplace_back(out.storage.emplace_back(word));
        else
            out.words.push_back(word);
        return true;
    });
}

double ReadReal(std::string_view word) noexcept
{
    // from_chars takes no leading '+', which the files do write ("+1").
    if (!word.empty() && word.front() == '+') {
        word.remove_prefix(1);
        if (!word.empty() && (word.front() == '-' || word.front() == '+'))
            return 0;
    }
    if (word.empty())
        return 0;
    double value = 0;
    const char* last = word.data() + word.size();
    const auto [ptr, ec] = std::from_chars(word.data(), last, value, std::chars_format::general);
    if (ec != std::errc{} || ptr != last || !std::isfinite(value))
        return 0;
    return value;
}

std::size_t CountWordsUpTo(std::string_view text, char separator, std::size_t limit)
{
    std::string scratch;
    std::size_t count = 0;
    ForEachWord(text, separator, scratch, [&](std::string_view) { return ++count <= limit; });
    return count;
}

std::int64_t ReadIndex(std::string_view word) noexcept
{
    // Short unsigned words, nearly every index of a file, without the general parser.
    if (!word.empty() && word.size() <= 18) {
        std::int64_t value = 0;
        bool digits = true;
        for (const char c : word) {
            if (c < '0' || c > '9') {
                digits = false;
                break;
            }
            value = value * 10 + (c - '0');
        }
        if (digits)
            return value;
    }
    if (!word.empty() && word.front() == '+') {
        word.remove_prefix(1);
        if (!word.empty() && (word.front() == '-' || word.front() == '+'))
            return 1;
    }
    if (word.empty())
        return 1;
    std::int64_t value = 0;
    const char* last = word.data() + word.size();
    const auto [ptr, ec] = std::from_chars(word.data(), last, value, 10);
    if (ec != std::errc{} || ptr != last)
        return 1;
    return value;
}

std::optional<std::int32_t> ReadInt32(std::string_view word) noexcept
{
    bool negative = false;
    if (!word.empty() && (word.front() == '+' || word.front() == '-')) {
        negative = word.front() == '-';
        word.remove_prefix(1);
    }
    if (word.empty())
        return std::nullopt;
    std::int64_t value = 0;
    for (const char c : word) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
        if (value > std::int64_t{1} << 31)
            return std::nullopt;
    }
    if (negative)
        value = -value;
    if (value > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<std::int32_t>(value);
}

std::string AsciiLower(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Large texts are checked in chunks whose starts are moved off continuation bytes, so no
// sequence is cut.
std::optional<std::size_t> FirstInvalidUtf8(std::string_view text)
{
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::vector<std::size_t> cuts{0};
    for (std::size_t at = 4 * ChunkBytes; at < n; at += 4 * ChunkBytes) {
        std::size_t cut = std::max(at, cuts.back());
        while (cut < n && (s[cut] & 0xC0) == 0x80)
            ++cut;
        if (cut >= n)
            break;
        if (cut > cuts.back())
            cuts.push_back(cut);
    }
    cuts.push_back(n);
    std::vector<char> bad(cuts.size() - 1, 0);
    tbb::parallel_for(std::size_t{0}, bad.size(), [&](std::size_t c) {
        bad[c] = ValidUtf8Prefix(s + cuts[c], cuts[c + 1] - cuts[c]) != cuts[c + 1] - cuts[c];
    });
    for (std::size_t c = 0; c < bad.size(); ++c)
        if (bad[c])
            return cuts[c] + ValidUtf8Prefix(s + cuts[c], cuts[c + 1] - cuts[c]);
    return std::nullopt;
}

bool ReadRealsExactly(std::string_view text, char separator, std::size_t expected, TNumberArray<double>& out)
{
    return ParseExactly(text, separator, expected, out, [](std::string_view word) { return ReadReal(word); });
}

bool ReadInt32sExactly(std::string_view text, char separator, std::size_t expected, TNumberArray<std::int32_t>& out)
{
    return ParseExactly(text, separator, expected, out,
                        [](std::string_view word) { return ReadInt32(word).value_or(0); });
}

} // namespace velura
