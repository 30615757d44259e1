// The system's own font lookup elsewhere than Windows: fontconfig's best match.
#include <fontconfig/fontconfig.h>

#include <mutex>

#include "base/paths.hpp"
#include "render/font.hpp"
#include "render/font_catalogue.hpp"

namespace vt {

namespace {

// Fontconfig's shared configuration is built on first use; keep callers from two threads from
// racing through that.
std::mutex fontconfig_mutex;

// Fontconfig's best match for `pattern` (which this takes over): its file and face index.
std::optional<FontFace> best_match(FcPattern* pattern) {
    std::lock_guard lock(fontconfig_mutex);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (match == nullptr) {
        return std::nullopt;
    }
    std::optional<FontFace> found;
    FcChar8* file = nullptr;
    if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file != nullptr) {
        int index = 0;
        if (FcPatternGetInteger(match, FC_INDEX, 0, &index) != FcResultMatch) {
            index = 0;
        }
        found = FontFace{path_from_utf8(reinterpret_cast<const char*>(file)), index};
    }
    FcPatternDestroy(match);
    return found;
}

}  // namespace

std::optional<FontFace> system_font_lookup(const std::string& family) {
    FcPattern* pattern = FcPatternCreate();
    if (pattern == nullptr) {
        return std::nullopt;
    }
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    return best_match(pattern);
}

std::optional<FontFace> system_chinese_face() {
    FcPattern* pattern = FcPatternCreate();
    if (pattern == nullptr) {
        return std::nullopt;
    }
    // What a Chinese desktop uses for plain text: its sans-serif, regular and upright, with
    // the glyph forms of the language zh-cn.
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("sans-serif"));
    FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>("zh-cn"));
    FcPatternAddInteger(pattern, FC_WEIGHT, FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
    return best_match(pattern);
}

}  // namespace vt
