// Numbers as Setup.ini holds them: strict decimal integers, and doubles and singles that read
// and write the same whatever the user's locale.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velura {

// An optional sign and decimal digits, surrounding blanks ignored, within 32 bits; anything
// else (empty, hex, trailing text, overflow) yields nothing.
std::optional<std::int32_t> ParseIniInteger(std::string_view text);

// A finite decimal number with "." or "," as the decimal separator, surrounding blanks
// ignored. Not-a-number, infinities, values out of the type's range and trailing text yield
// nothing: a NaN would slip through every clamp unchanged.
std::optional<double> ParseIniDouble(std::string_view text);
std::optional<float> ParseIniSingle(std::string_view text);

// The shortest text, with ".", that reads back as exactly the same value.
std::string FormatIniDouble(double value);
std::string FormatIniSingle(float value);

} // namespace velura
