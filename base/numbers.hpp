#pragma once
// Reading numbers typed into entries, and integer division that rounds down.

#include <cstdint>
#include <optional>
#include <string_view>

namespace vt {

// `a` / `b` rounded towards minus infinity, with the remainder that goes with it (quotient *
// b + remainder == a; 0 <= remainder < b for b > 0), as a count of whole units and what is left
// of a time before 1970 wants it. `b` must not be 0.
struct FloorDivision {
    std::int64_t quotient = 0;
    std::int64_t remainder = 0;
    friend bool operator==(const FloorDivision&, const FloorDivision&) = default;
};
constexpr FloorDivision floor_divide(std::int64_t a, std::int64_t b) {
    FloorDivision d{a / b, a % b};
    if (d.remainder != 0 && (d.remainder < 0) != (b < 0)) {
        --d.quotient;
        d.remainder += b;
    }
    return d;
}

// A decimal integer with optional sign; surrounding white space is ignored. Nothing when the
// text is not exactly that or does not fit an int.
std::optional<int> parse_int(std::string_view text);

// A finite decimal number (sign, digits, point, exponent); surrounding white space is ignored.
std::optional<double> parse_decimal(std::string_view text);

}  // namespace vt
