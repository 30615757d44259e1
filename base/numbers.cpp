/*
 * Turns typed text into numbers with std::from_chars, which ignores the locale. Both functions
 * trim the text, take off a leading plus, and accept the rest only when the parse used all of it.
 */
#include "base/numbers.hpp"

#include <charconv>
#include <cmath>

#include "base/strings.hpp"

namespace vt {

std::optional<int> parse_int(std::string_view text) {
    auto s = trim_ascii(text);
    // from_chars takes a minus but no plus, so the plus goes here. Without the inner test "+-5"
    // would read as -5.
    if (!s.empty() && s.front() == '+') {
        s.remove_prefix(1);
        if (!s.empty() && s.front() == '-') {
            return std::nullopt;
        }
    }
    int value = 0;
    const auto* end = s.data() + s.size();
    auto [ptr, ec] = std::from_chars(s.data(), end, value);
    // "12px" parses as 12 but leaves ptr before end, so it is refused.
    if (s.empty() || ec != std::errc() || ptr != end) {
        return std::nullopt;
    }
    return value;
}

std::optional<double> parse_decimal(std::string_view text) {
    auto s = trim_ascii(text);
    if (!s.empty() && s.front() == '+') {
        s.remove_prefix(1);
        if (!s.empty() && s.front() == '-') {
            return std::nullopt;
        }
    }
    double value = 0;
    const auto* end = s.data() + s.size();
    auto [ptr, ec] = std::from_chars(s.data(), end, value, std::chars_format::general);
    // from_chars also reads "inf" and "nan", which isfinite turns away.
    if (s.empty() || ec != std::errc() || ptr != end || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

}  // namespace vt
