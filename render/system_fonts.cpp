/*
 * Turns a family name into a font file and a face index within it. On Windows the name plays no
 * part and the answer is Arial from a fixed path, or nothing; elsewhere fontconfig picks its best
 * match while one process-wide lock is held.
 */
#include "render/font.hpp"

#include <fontconfig/fontconfig.h>

#include <mutex>
#include <system_error>

namespace vt {

namespace fs = std::filesystem;

std::optional<SystemFontFile> system_font_lookup(const std::string& family) {
#ifdef _WIN32
    const fs::path file = fs::path("C:\\Windows\\Fonts") / "arial.ttf";
    std::error_code ec;
    if (fs::is_regular_file(file, ec)) {
        return SystemFontFile{file, 0};
    }
    return std::nullopt;
#else
    // Fontconfig's shared configuration is built on first use; keep callers from two threads
    // from racing through that.
    static std::mutex fontconfig_mutex;
    std::lock_guard lock(fontconfig_mutex);
    FcPattern* pattern = FcPatternCreate();
    if (pattern == nullptr) {
        return std::nullopt;
    }
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (match == nullptr) {
        return std::nullopt;
    }
    std::optional<SystemFontFile> found;
    FcChar8* file = nullptr;
    if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file != nullptr) {
        int index = 0;
        if (FcPatternGetInteger(match, FC_INDEX, 0, &index) != FcResultMatch) {
            // A match that states no index is taken as the first face of its file.
            index = 0;
        }
        // The string behind `file` belongs to `match`, so it is copied into a path before `match`
        // is destroyed.
        found = SystemFontFile{fs::path(reinterpret_cast<const char*>(file)), index};
    }
    FcPatternDestroy(match);
    return found;
#endif
}

}  // namespace vt
