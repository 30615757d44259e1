/*
 * Decodes UTF-8 by letting the lead byte choose the length, the payload bits and the smallest
 * value allowed, then adding six bits per continuation byte.
 */
#include "render/utf8.hpp"

namespace vt {

char32_t next_code_point(std::string_view text, std::size_t& i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80) {
        ++i;
        return lead;
    }
    int length = 0;
    char32_t cp = 0;
    char32_t min_value = 0;
    // C0 and C1 are left out because they could only begin overlong forms.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        cp = lead & 0x1F;
        min_value = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        cp = lead & 0x0F;
        min_value = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        cp = lead & 0x07;
        min_value = 0x10000;
    } else {
        ++i;
        return REPLACEMENT_CHARACTER;
    }
    if (i + length > text.size()) {
        ++i;
        return REPLACEMENT_CHARACTER;
    }
    for (int k = 1; k < length; ++k) {
        const unsigned char c = byte(i + k);
        if ((c & 0xC0) != 0x80) {
            ++i;
            return REPLACEMENT_CHARACTER;
        }
        // E4 B8 AD builds 0x4, 0x138, then 0x4E2D.
        cp = (cp << 6) | (c & 0x3F);
    }
    // E0 80 80 decodes to 0, below 0x800, so it is refused as overlong; ED A0 80 gives the
    // surrogate 0xD800.
    if (cp < min_value || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return REPLACEMENT_CHARACTER;
    }
    i += length;
    return cp;
}

}  // namespace vt
