#include "render/font_catalogue.hpp"

#include <algorithm>
#include <cstdlib>
#include <system_error>

#include "base/strings.hpp"
#include "base/utf8.hpp"
#include "render/freetype_handles.hpp"

namespace vt {

namespace fs = std::filesystem;

namespace {

// The fixed Windows font files; checked on every system (elsewhere they simply do not exist).
const fs::path WINDOWS_FONTS_DIR = fs::path("C:\\Windows\\Fonts");
constexpr const char* DEFAULT_WINDOWS_FILES[] = {"msyh.ttc", "simhei.ttf", "simsun.ttc"};
constexpr const char* CJK_WINDOWS_FILES[] = {"msyh.ttc", "simhei.ttf", "simsun.ttc", "deng.ttf"};

template <std::size_t N>
bool contains_any(const std::string& lower_text, const std::string_view (&keys)[N]) {
    return std::any_of(std::begin(keys), std::end(keys), [&](std::string_view key) {
        return lower_text.find(key) != std::string::npos;
    });
}

bool accepted_extension(const fs::path& file) {
    const std::string ext = file.extension().string();
    return std::find(std::begin(FONT_EXTENSIONS), std::end(FONT_EXTENSIONS), ext) !=
           std::end(FONT_EXTENSIONS);
}

bool is_file(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

// The entries of `folder` sorted by file name; empty when it cannot be listed.
std::vector<fs::directory_entry> sorted_entries(const fs::path& folder) {
    std::vector<fs::directory_entry> entries;
    std::error_code ec;
    fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        entries.push_back(*it);
    }
    std::sort(entries.begin(), entries.end(),
              [](const fs::directory_entry& a, const fs::directory_entry& b) {
                  return a.path().filename().native() < b.path().filename().native();
              });
    return entries;
}

void scan_folder(const fs::path& folder, FontCatalogue& catalogue) {
    const auto entries = sorted_entries(folder);
    std::vector<fs::path> subfolders;
    for (const auto& entry : entries) {
        std::error_code ec;
        if (entry.is_regular_file(ec)) {
            if (accepted_extension(entry.path())) {
                catalogue.add(entry.path().stem().string(), entry.path());
            }
        } else if (entry.is_directory(ec) && !entry.is_symlink(ec)) {
            subfolders.push_back(entry.path());
        }
    }
    for (const auto& sub : subfolders) {
        scan_folder(sub, catalogue);
    }
}

// True when face 0 of `file` has a glyph for `cp`; false when it cannot be opened.
bool face_has_char(FT_Library library, const fs::path& file, char32_t cp) {
    auto face = detail::open_ft_face(library, file, 0);
    return face && FT_Get_Char_Index(face.get(), cp) != 0;
}

// The first catalogue entry whose "name filename" holds a key and whose font has 星. Key lists
// like "noto" or "source" also match Latin-only families, which would draw CJK as empty boxes.
template <std::size_t N>
fs::path first_cjk_entry(const FontCatalogue& catalogue, const std::string_view (&keys)[N]) {
    detail::FtLibraryPtr library;
    for (const auto& [name, path] : catalogue.entries()) {
        const std::string text = ascii_lower(name + " " + path.filename().string());
        if (!contains_any(text, keys)) {
            continue;
        }
        if (!library) {
            library = detail::make_ft_library();
        }
        if (face_has_char(library.get(), path, CJK_PROBE_CHARACTER)) {
            return path;
        }
    }
    return {};
}

}  // namespace

bool FontCatalogue::add(std::string name, fs::path path) {
    if (index_.count(name) != 0) {
        return false;
    }
    index_.emplace(name, entries_.size());
    entries_.emplace_back(std::move(name), std::move(path));
    return true;
}

const fs::path* FontCatalogue::find(std::string_view name) const {
    const auto it = index_.find(std::string(name));
    return it == index_.end() ? nullptr : &entries_[it->second].second;
}

std::vector<fs::path> system_font_folders() {
#ifdef _WIN32
    return {WINDOWS_FONTS_DIR};
#else
    std::vector<fs::path> folders = {"/usr/share/fonts", "/usr/local/share/fonts"};
    const char* home = std::getenv("HOME");
    if (home != nullptr && *home != '\0') {
        folders.push_back(fs::path(home) / ".local" / "share" / "fonts");
        folders.push_back(fs::path(home) / ".fonts");
    }
    folders.emplace_back("/Library/Fonts");
    folders.emplace_back("/System/Library/Fonts");
    return folders;
#endif
}

FontCatalogue scan_font_folders(const std::vector<fs::path>& folders) {
    FontCatalogue catalogue;
    for (const auto& folder : folders) {
        std::error_code ec;
        if (fs::is_directory(folder, ec)) {
            scan_folder(folder, catalogue);
        }
    }
    return catalogue;
}

FontCatalogue scan_fonts_including_appdir(const fs::path& resource_dir) {
    auto folders = system_font_folders();
    std::error_code ec;
    const fs::path own = resource_dir / "fonts";
    if (!resource_dir.empty() && fs::is_directory(own, ec)) {
        folders.push_back(own);
    }
    return scan_font_folders(folders);
}

fs::path pick_default_font(const FontCatalogue& catalogue, const fs::path& resource_dir) {
    for (const char* name : DEFAULT_WINDOWS_FILES) {
        if (is_file(WINDOWS_FONTS_DIR / name)) {
            return WINDOWS_FONTS_DIR / name;
        }
    }
    if (auto found = first_cjk_entry(catalogue, DEFAULT_FONT_KEYS); !found.empty()) {
        return found;
    }
    return find_cjk_font(catalogue, resource_dir);
}

fs::path find_cjk_font(const FontCatalogue& catalogue, const fs::path& resource_dir) {
    for (const char* name : CJK_WINDOWS_FILES) {
        if (is_file(WINDOWS_FONTS_DIR / name)) {
            return WINDOWS_FONTS_DIR / name;
        }
    }
    if (auto found = first_cjk_entry(catalogue, CJK_CATALOGUE_KEYS); !found.empty()) {
        return found;
    }
    if (resource_dir.empty()) {
        return {};
    }
    const fs::path own = resource_dir / "fonts";
    std::error_code ec;
    if (!fs::is_directory(own, ec)) {
        return {};
    }
    for (const auto& entry : sorted_entries(own)) {
        const std::string name = entry.path().filename().string();
        // Only files: a folder that happens to be named like a font is no font.
        if (name.find('.') != std::string::npos &&
            contains_any(ascii_lower(name), CJK_FONTS_FOLDER_KEYS) && entry.is_regular_file(ec)) {
            return entry.path();
        }
    }
    return {};
}

bool contains_cjk(std::string_view utf8) {
    std::size_t i = 0;
    while (i < utf8.size()) {
        const char32_t cp = next_code_point(utf8, i);
        if (cp >= 0x4E00 && cp <= 0x9FFF) {
            return true;
        }
    }
    return false;
}

bool font_file_has_char(const fs::path& file, char32_t cp) {
    try {
        auto library = detail::make_ft_library();
        return face_has_char(library.get(), file, cp);
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace vt
