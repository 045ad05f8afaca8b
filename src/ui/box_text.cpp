// Parsing of typed spin-box texts.
#include "ui/box_text.h"

#include <charconv>
#include <cmath>
#include <string>

namespace velura::ui {

namespace {

// Turns the text of a spin box into a number or into nothing. Both parsers cut the blanks and one
// leading plus, hand the rest to from_chars and accept the result only when the whole text was
// consumed.
std::string_view Trimmed(std::string_view text)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

// from_chars takes no leading '+'; a user may type one.
std::string_view WithoutPlus(std::string_view text)
{
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    return text;
}

} // namespace

std::optional<double> ParseDecimalText(std::string_view text)
{
    // A copy, since commas are replaced in place: "1,5" becomes "1.5" and is read as 1.5, while
    // "1,234.5" becomes "1.234.5", where from_chars stops at the second point, so nothing is
    // returned.
    std::string number(WithoutPlus(Trimmed(text)));
    if (number.empty())
        return std::nullopt;
    for (char& c : number)
        if (c == ',')
            c = '.';
    // Digits, sign, point and exponent only: from_chars would also take "inf" and "nan".
    for (char c : number)
        if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == 'e' || c == 'E'))
            return std::nullopt;
    double value = 0;
    const char* end = number.data() + number.size();
    const auto [ptr, ec] = std::from_chars(number.data(), end, value, std::chars_format::general);
    if (ec != std::errc() || ptr != end || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<int> ParseIntegerText(std::string_view text)
{
    const std::string_view number = WithoutPlus(Trimmed(text));
    int value = 0;
    const char* end = number.data() + number.size();
    const auto [ptr, ec] = std::from_chars(number.data(), end, value);
    // With "2.5" from_chars stops at the point, and a number beyond int sets ec; both give
    // nothing.
    if (number.empty() || ec != std::errc() || ptr != end)
        return std::nullopt;
    return value;
}

} // namespace velura::ui
