#pragma once
// Reading numbers typed into entries.

#include <optional>
#include <string_view>

namespace vt {

// A decimal integer with optional sign; surrounding white space is ignored. Nothing when the
// text is not exactly that or does not fit an int.
std::optional<int> parse_int(std::string_view text);

// A finite decimal number (sign, digits, point, exponent); surrounding white space is ignored.
std::optional<double> parse_decimal(std::string_view text);

}  // namespace vt
