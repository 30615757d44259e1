#pragma once
// UTF-8 text: reading code points, dropping undecodable bytes, cutting by code points.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vt {

// The replacement character given for bytes that are not well-formed UTF-8.
inline constexpr char32_t REPLACEMENT_CHARACTER = 0xFFFD;

// Byte length of the well-formed UTF-8 sequence that starts at byte `i` of `text` (1 to 4), or
// 0 when the bytes there are not one: a stray continuation byte, a truncated or overlong
// sequence, a surrogate, a value above U+10FFFF. Requires i < text.size().
std::size_t utf8_sequence_length(std::string_view text, std::size_t i);

// Decodes the code point that starts at byte `i` of `text` and advances `i` past it. A byte that
// does not start a well-formed sequence gives U+FFFD and advances `i` by one byte, so every
// input is consumed. Requires i < text.size().
char32_t next_code_point(std::string_view text, std::size_t& i);

// Bytes decoded as UTF-8 with undecodable bytes dropped (nothing else changed).
std::string utf8_lossy(std::string_view bytes);

// True for a byte that is not a UTF-8 continuation byte (10xxxxxx), that is, one that starts a
// character. Counting such bytes counts the characters of well-formed text.
constexpr bool starts_code_point(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
}

// `text` as UTF-16 (what Windows' wide-character calls take). Bytes that are not well-formed
// UTF-8 become U+FFFD each, so every input converts.
std::u16string utf16_from_utf8(std::string_view text);

// UTF-16 `text` as UTF-8. An unpaired surrogate becomes U+FFFD, so every input converts.
std::string utf8_from_utf16(std::u16string_view text);

// Byte offsets of the bytes of `text` that start a character (see starts_code_point).
std::vector<std::size_t> code_point_starts(std::string_view text);

// The first `n` characters of `text` (counted as starts_code_point counts them); all of it when
// it has no more. A view into `text`.
std::string_view first_code_points(std::string_view text, std::size_t n);

}  // namespace vt
