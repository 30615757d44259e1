/*
 * Converts between UTF-8 and UTF-16, and filters or cuts UTF-8 text, without refusing any input.
 * utf8_sequence_length alone decides what is well formed: next_code_point and utf8_lossy ask it
 * directly, utf16_from_utf8 through next_code_point. The other direction joins surrogate pairs and
 * encodes each code point with append_utf8. code_point_starts and first_code_points do not check
 * the text, they only tell continuation bytes from others, so on malformed text their counts can
 * differ from the decoder's.
 */
#include "base/utf8.hpp"

namespace vt {

std::size_t utf8_sequence_length(std::string_view text, std::size_t i) {
    const auto b0 = static_cast<unsigned char>(text[i]);
    if (b0 < 0x80) {
        return 1;
    }
    // The range of the second byte narrows for the leads whose shortest forms, surrogates or
    // values past U+10FFFF must be refused.
    unsigned char lo = 0x80;
    unsigned char hi = 0xBF;
    std::size_t len = 0;
    // C0 and C1 are left out because they could only begin overlong forms of ASCII.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3;
        if (b0 == 0xE0) {
            lo = 0xA0;  // no overlong forms
        } else if (b0 == 0xED) {
            hi = 0x9F;  // no surrogates
        }
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4;
        if (b0 == 0xF0) {
            // With a second byte below 0x90 the value would be under U+10000, which three bytes
            // can hold.
            lo = 0x90;
        } else if (b0 == 0xF4) {
            hi = 0x8F;  // nothing beyond U+10FFFF
        }
    } else {
        return 0;
    }
    // Tested before any later byte is read, so a sequence cut off by the end of the text is not
    // read past it.
    if (i + len > text.size()) {
        return 0;
    }
    const auto b1 = static_cast<unsigned char>(text[i + 1]);
    if (b1 < lo || b1 > hi) {
        return 0;
    }
    for (std::size_t k = 2; k < len; ++k) {
        const auto b = static_cast<unsigned char>(text[i + k]);
        if (b < 0x80 || b > 0xBF) {
            return 0;
        }
    }
    return len;
}

char32_t next_code_point(std::string_view text, std::size_t& i) {
    const std::size_t len = utf8_sequence_length(text, i);
    if (len == 0) {
        // Going on by one byte keeps a good character that follows a broken one: E4 BD 41 gives
        // U+FFFD twice, then "A".
        ++i;
        return REPLACEMENT_CHARACTER;
    }
    // Masks for the lead byte's value bits, indexed by length; length 0 has returned above. E4 BD
    // A0 gives 4, then 0x13D, then U+4F60.
    static constexpr unsigned char LEAD_BITS[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    char32_t cp = static_cast<unsigned char>(text[i]) & LEAD_BITS[len];
    for (std::size_t k = 1; k < len; ++k) {
        cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    }
    i += len;
    return cp;
}

std::string utf8_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        if (const std::size_t len = utf8_sequence_length(bytes, i)) {
            out.append(bytes.substr(i, len));
            i += len;
        } else {
            ++i;
        }
    }
    return out;
}

std::u16string utf16_from_utf8(std::string_view text) {
    std::u16string out;
    // Enough for any input: four bytes make two units, and shorter sequences or bad bytes make
    // one.
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const char32_t cp = next_code_point(text, i);
        if (cp >= 0x10000) {
            // U+1F600 less 0x10000 is 0xF600; its upper bits 0x3D give D83D and its lower ten bits
            // 0x200 give DE00.
            out.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

namespace {

// Does not check cp: its caller replaces lone surrogates first, and a joined pair cannot exceed
// U+10FFFF.
void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

}  // namespace

std::string utf8_from_utf16(std::u16string_view text) {
    std::string out;
    // Three bytes per unit is the most needed, since a surrogate pair takes four bytes for two
    // units.
    out.reserve(text.size() * 3);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            append_utf8(out, 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) +
                                 (text[i + 1] - 0xDC00));
            // Skips the low half, which would otherwise be met alone and add a U+FFFD.
            ++i;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            append_utf8(out, REPLACEMENT_CHARACTER);
        } else {
            append_utf8(out, unit);
        }
    }
    return out;
}

std::vector<std::size_t> code_point_starts(std::string_view text) {
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (starts_code_point(text[i])) {
            starts.push_back(i);
        }
    }
    return starts;
}

std::string_view first_code_points(std::string_view text, std::size_t n) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (starts_code_point(text[i])) {
            // Cuts where the next character starts, so the last one kept has all its bytes: n = 1
            // on "é!" returns both bytes of "é".
            if (count == n) {
                return text.substr(0, i);
            }
            ++count;
        }
    }
    return text;
}

}  // namespace vt
