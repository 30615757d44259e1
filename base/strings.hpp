#pragma once
// Small text helpers shared by the modules. ASCII only: bytes of other characters pass through.

#include <string>
#include <string_view>

namespace vt {

// True for the ASCII white space: space, tab, line feed, carriage return, form feed, vertical
// tab (what std::isspace accepts in the "C" locale, whatever locale is set).
constexpr bool is_ascii_space(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

constexpr bool is_ascii_digit(char c) {
    return c >= '0' && c <= '9';
}

// `c` with A-Z turned into a-z; every other byte unchanged.
constexpr char ascii_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// `s` with A-Z turned into a-z.
inline std::string ascii_lower(std::string s) {
    for (char& c : s) {
        c = ascii_lower(c);
    }
    return s;
}

// `s` without the ASCII white space (see is_ascii_space) at either end. A view into `s`.
constexpr std::string_view trim_ascii(std::string_view s) {
    std::size_t first = 0;
    std::size_t last = s.size();
    while (first < last && is_ascii_space(s[first])) {
        ++first;
    }
    while (last > first && is_ascii_space(s[last - 1])) {
        --last;
    }
    return s.substr(first, last - first);
}

}  // namespace vt
