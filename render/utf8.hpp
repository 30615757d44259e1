#pragma once
// Reading UTF-8 text one code point at a time.

#include <cstddef>
#include <string_view>

namespace vt {

// The replacement character given for bytes that are not well-formed UTF-8.
inline constexpr char32_t REPLACEMENT_CHARACTER = 0xFFFD;

// Decodes the code point that starts at byte `i` of `text` and advances `i` past it. A byte that
// does not start a well-formed sequence (stray continuation byte, truncated or overlong
// sequence, surrogate, value above U+10FFFF) gives U+FFFD and advances `i` by one byte, so every
// input is consumed. Requires i < text.size().
char32_t next_code_point(std::string_view text, std::size_t& i);

}  // namespace vt
