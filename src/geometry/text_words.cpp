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
