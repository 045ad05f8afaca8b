// Locale-independent number reading and writing for Setup.ini.
#include "app/ini_numbers.h"

#include <array>
#include <charconv>
#include <cmath>
#include <system_error>

namespace velura {

namespace {

std::string_view Trimmed(std::string_view text)
{
    constexpr std::string_view blanks = " \t\r\n\v\f";
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

// std::from_chars takes no leading "+"; accept one, but never in front of another sign.
bool StripPlus(std::string_view& text)
{
    if (text.empty() || text.front() != '+')
        return true;
    text.remove_prefix(1);
    return !text.empty() && text.front() != '+' && text.front() != '-';
}

template <typename Real>
std::optional<Real> ParseReal(std::string_view text)
{
    text = Trimmed(text);
    if (!StripPlus(text) || text.empty())
        return std::nullopt;

    // A file written where the decimal separator is a comma holds "0,5": one comma and no
    // point is read as a decimal comma. Anything with more separators is not a number.
    std::string buffer(text);
    const auto comma = buffer.find(',');
    if (comma != std::string::npos) {
        if (buffer.find(',', comma + 1) != std::string::npos || buffer.find('.') != std::string::npos)
            return std::nullopt;
        buffer[comma] = '.';
    }

    Real value{};
    const char* const end = buffer.data() + buffer.size();
    const auto [ptr, ec] = std::from_chars(buffer.data(), end, value, std::chars_format::general);
    if (ec != std::errc() || ptr != end || !std::isfinite(value))
        return std::nullopt;
    return value;
}

template <typename Real>
std::string FormatReal(Real value)
{
    std::array<char, 64> buffer{};
    const auto [ptr, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    if (ec != std::errc())
        return "0"; // cannot happen: the buffer holds the longest shortest form
    return std::string(buffer.data(), ptr);
}

} // namespace

std::optional<std::int32_t> ParseIniInteger(std::string_view text)
{
    text = Trimmed(text);
    if (!StripPlus(text) || text.empty())
        return std::nullopt;
    std::int32_t value = 0;
    const char* const end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value, 10);
    if (ec != std::errc() || ptr != end)
        return std::nullopt;
    return value;
}

std::optional<double> ParseIniDouble(std::string_view text) { return ParseReal<double>(text); }
std::optional<float> ParseIniSingle(std::string_view text) { return ParseReal<float>(text); }

std::string FormatIniDouble(double value) { return FormatReal(value); }
std::string FormatIniSingle(float value) { return FormatReal(value); }

} // namespace velura
