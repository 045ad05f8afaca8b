// Numbers typed into spin boxes, read the way a user means them whatever the locale:
// a decimal comma counts as a point, blanks around the number are allowed.
#pragma once

#include <optional>
#include <string_view>

namespace velura::ui {

// A finite decimal number filling the whole text, or nothing.
std::optional<double> ParseDecimalText(std::string_view text);
// A whole number filling the whole text (no fraction), within int, or nothing.
std::optional<int> ParseIntegerText(std::string_view text);

} // namespace velura::ui
