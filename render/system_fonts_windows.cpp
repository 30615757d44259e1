// The system's own font lookup on Windows, which has none by family: the Windows font folder's
// Arial, and the Simplified Chinese face of the fonts the program carries.
#include <system_error>

#include "base/paths.hpp"
#include "render/font.hpp"
#include "render/font_catalogue.hpp"

namespace vt {

namespace fs = std::filesystem;

std::optional<FontFace> system_font_lookup(const std::string& family) {
    // Windows has no lookup by family: the one family asked for, Arial, is arial.ttf in the
    // Windows font folder.
    (void)family;
    const fs::path file = windows_fonts_folder() / "arial.ttf";
    std::error_code ec;
    if (fs::is_regular_file(file, ec)) {
        return FontFace{file, 0};
    }
    return std::nullopt;
}

std::optional<FontFace> system_chinese_face() {
    // The Windows fonts come first where a default or CJK font is picked; this is the face the
    // program brings along for machines without them.
    return simplified_chinese_face_in(resource_dir() / "fonts");
}

}  // namespace vt
