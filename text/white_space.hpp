#pragma once
// White space in UTF-8 text: the ASCII spaces and controls plus the Unicode spaces (no-break,
// ideographic, ...), so that a start time typed with a full-width space still reads.

#include <cstddef>
#include <string_view>

namespace vt {

// Byte length of the white-space character that starts at `pos` in `s`; 0 when there is none
// (or `pos` is at the end).
inline std::size_t space_at(std::string_view s, std::size_t pos) {
    if (pos >= s.size()) {
        return 0;
    }
    const auto b0 = static_cast<unsigned char>(s[pos]);
    if ((b0 >= 0x09 && b0 <= 0x0D) || (b0 >= 0x1C && b0 <= 0x20)) {
        return 1;
    }
    if (b0 < 0xC2 || pos + 1 >= s.size()) {
        return 0;
    }
    const auto b1 = static_cast<unsigned char>(s[pos + 1]);
    if (b0 == 0xC2) {
        return b1 == 0x85 || b1 == 0xA0 ? 2 : 0;  // U+0085, U+00A0
    }
    if (pos + 2 >= s.size()) {
        return 0;
    }
    const auto b2 = static_cast<unsigned char>(s[pos + 2]);
    const bool found = (b0 == 0xE1 && b1 == 0x9A && b2 == 0x80) ||  // U+1680
                       (b0 == 0xE2 && b1 == 0x80 &&
                        ((b2 >= 0x80 && b2 <= 0x8A) ||                // U+2000-200A
                         b2 == 0xA8 || b2 == 0xA9 || b2 == 0xAF)) ||  // U+2028, 2029, 202F
                       (b0 == 0xE2 && b1 == 0x81 && b2 == 0x9F) ||    // U+205F
                       (b0 == 0xE3 && b1 == 0x80 && b2 == 0x80);      // U+3000
    return found ? 3 : 0;
}

// Byte length of the white-space character that ends just before `end` in `s`; 0 when none.
inline std::size_t space_before(std::string_view s, std::size_t end) {
    for (std::size_t len = 1; len <= 3 && len <= end; ++len) {
        if (space_at(s, end - len) == len) {
            return len;
        }
    }
    return 0;
}

// `s` without white space at either end.
inline std::string_view trim_space(std::string_view s) {
    std::size_t first = 0;
    while (const std::size_t n = space_at(s, first)) {
        first += n;
    }
    std::size_t last = s.size();
    while (last > first) {
        const std::size_t n = space_before(s, last);
        if (n == 0) {
            break;
        }
        last -= n;
    }
    return s.substr(first, last - first);
}

}  // namespace vt
