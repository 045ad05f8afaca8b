// Word splitting and locale-free number reading for the text model formats.
//
// A text ends at its first NUL: the word rules skip and end words at codes 1..32, and taking
// NUL as the end keeps a stray NUL from producing endless empty words.
#include "geometry/text_words.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace velura {

namespace {

constexpr bool IsBlank(char c) noexcept
{
    const auto u = static_cast<unsigned char>(c);
    return u >= 1 && u <= 32;
}

constexpr bool EndsPlainWord(char c, char separator) noexcept
{
    return static_cast<unsigned char>(c) <= 32 || c == separator;
}

} // namespace

void SplitWords(std::string_view text, char separator, TWords& out)
{
    out.clear();
    // The end of the text is its size or its first NUL, whichever comes first; NUL is
    // neither skipped as a blank nor part of a plain word, so each loop below stops at it.
    const char* const data = text.data();
    const std::size_t n = text.size();
    const auto at = [&](std::size_t i) { return i < n ? data[i] : '\0'; };
    std::size_t pos = 0;
    while (IsBlank(at(pos)))
        ++pos;
    while (at(pos) != '\0') {
        if (data[pos] == '"') {
            // Quoted word: runs to the closing quote; "" inside stands for one quote. Most
            // quoted words hold no doubled quote and stay a view into the text.
            ++pos;
            const std::size_t start = pos;
            std::string* unescaped = nullptr;
            std::size_t runStart = start;
            std::size_t end = pos; // set where the word stops
            while (true) {
                const char c = at(pos);
                if (c == '\0') { // unterminated: the word runs to the end of the text
                    end = pos;
                    break;
                }
                if (c != '"') {
                    ++pos;
                    continue;
                }
                if (at(pos + 1) == '"') {
                    if (!unescaped)
                        unescaped = &out.storage.emplace_back();
                    unescaped->append(text.substr(runStart, pos + 1 - runStart));
                    pos += 2;
                    runStart = pos;
                    continue;
                }
                end = pos;
                ++pos;
                break;
            }
            if (unescaped) {
                unescaped->append(text.substr(runStart, end - runStart));
                out.words.emplace_back(*unescaped);
            } else {
                out.words.push_back(text.substr(start, end - start));
            }
        } else {
            const std::size_t start = pos;
            while (pos < n && !EndsPlainWord(data[pos], separator))
                ++pos;
            out.words.push_back(text.substr(start, pos - start));
        }
        while (IsBlank(at(pos)))
            ++pos;
        if (at(pos) == separator && separator != '\0') {
            ++pos;
            const bool last = at(pos) == '\0';
            while (IsBlank(at(pos)))
                ++pos;
            if (last)
                out.words.emplace_back();
        }
    }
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

} // namespace velura
