#pragma once
// Small text helpers shared by the modules.

#include <string_view>

namespace vt {

// `s` without the ASCII white space (space, tab, line feed, carriage return, form feed,
// vertical tab) at either end. A view into `s`.
constexpr std::string_view trim_ascii(std::string_view s) {
    constexpr std::string_view ws = " \t\n\r\f\v";
    const auto first = s.find_first_not_of(ws);
    if (first == std::string_view::npos) {
        return {};
    }
    return s.substr(first, s.find_last_not_of(ws) - first + 1);
}

}  // namespace vt
