/*
 * Scans font folders into a name-to-file catalogue and picks from it a default face and a face
 * that can draw Chinese. FontCatalogue::add() keeps the first file of each name, so the order in
 * which folders are listed is also their priority. The two pick functions try fixed Windows files,
 * then the caller's lookup, then catalogue entries, then the program's own folder. The lookup's
 * answer and the catalogue entries must prove with FreeType that they hold a probe character,
 * while Windows files and files of the own folder are taken by name alone. Probing functions work
 * on a FreeType library of their own, so they share no handle.
 */
#include "render/font_catalogue.hpp"

#include <algorithm>
#include <cstdlib>
#include <system_error>

#include "base/files.hpp"
#include "base/paths.hpp"
#include "base/strings.hpp"
#include "base/utf8.hpp"
#include "render/freetype_handles.hpp"

namespace vt {

namespace fs = std::filesystem;

namespace {

// The fixed Windows font files; checked on every system (elsewhere they simply do not exist).
// On Windows the folder is the system's own, wherever Windows is installed.
const fs::path WINDOWS_FONTS_DIR =
    ON_WINDOWS ? windows_fonts_folder() : fs::path("C:\\Windows\\Fonts");
constexpr const char* DEFAULT_WINDOWS_FILES[] = {"msyh.ttc", "simhei.ttf", "simsun.ttc"};
constexpr const char* CJK_WINDOWS_FILES[] = {"msyh.ttc", "simhei.ttf", "simsun.ttc", "deng.ttf"};

// Only the text is lowered by the callers, so the keys must already be lower case.
template <std::size_t N>
bool contains_any(const std::string& lower_text, const std::string_view (&keys)[N]) {
    return std::any_of(std::begin(keys), std::end(keys), [&](std::string_view key) {
        return lower_text.find(key) != std::string::npos;
    });
}

// The extension includes its dot. A file named just ".ttf" has no extension by the rules of
// std::filesystem and is refused.
bool accepted_extension(const fs::path& file) {
    const std::string ext = path_to_utf8(file.extension());
    return std::find(std::begin(FONT_EXTENSIONS), std::end(FONT_EXTENSIONS), ext) !=
           std::end(FONT_EXTENSIONS);
}

// The error_code form turns a failed query into false instead of an exception. Symbolic links are
// followed, so a link to a font file counts.
bool is_file(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

// The entries of `folder` sorted by file name; empty when it cannot be listed.
std::vector<fs::directory_entry> sorted_entries(const fs::path& folder) {
    std::vector<fs::directory_entry> entries;
    std::error_code ec;
    fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
    // A range-for would throw when stepping fails. Here a failed step ends the loop, and the
    // entries read so far are kept.
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        entries.push_back(*it);
    }
    std::sort(entries.begin(), entries.end(),
              [](const fs::directory_entry& a, const fs::directory_entry& b) {
                  // Native names compare by code unit, without regard to locale: "Zen.ttf" comes
                  // before "arial.ttf".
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
                // The stem drops the extension, so "a.ttc" and "a.ttf" both ask for the name "a".
                // The sorted order brings "a.ttc" first, and add() then refuses the other.
                catalogue.add(path_to_utf8(entry.path().stem()), entry.path());
            }
        } else if (entry.is_directory(ec) && !entry.is_symlink(ec)) {
            // Linked folders are not collected, since a link to a parent folder would make the
            // recursion run in circles.
            subfolders.push_back(entry.path());
        }
    }
    // Going down only after the folder's own files are in lets a file here win over one of the
    // same stem further down.
    for (const auto& sub : subfolders) {
        scan_folder(sub, catalogue);
    }
}

// True when face `face_index` of `file` has a glyph for `cp`; false when it cannot be opened.
bool face_has_char(FT_Library library, const fs::path& file, char32_t cp, int face_index = 0) {
    // The face belongs to `library`, so the caller must keep the library alive for the whole call.
    auto face = detail::open_ft_face(library, file, face_index);
    // FreeType returns glyph index 0 for a character the face does not map, so 0 means "missing"
    // here.
    return face && FT_Get_Char_Index(face.get(), cp) != 0;
}

// The first catalogue entry whose "name filename" holds a key and whose font has 星. Key lists
// like "noto" or "source" also match Latin-only families, which would draw CJK as empty boxes.
template <std::size_t N>
fs::path first_cjk_entry(const FontCatalogue& catalogue, const std::string_view (&keys)[N]) {
    // Made at the first key match and reused for later ones, so a catalogue without a match never
    // starts FreeType.
    detail::FtLibraryPtr library;
    for (const auto& [name, path] : catalogue.entries()) {
        // An entry "A" for Noto.ttf gives "a noto.ttf", which holds the key "noto" although the
        // name alone does not.
        const std::string text = ascii_lower(name + " " + path_to_utf8(path.filename()));
        if (!contains_any(text, keys)) {
            continue;
        }
        if (!library) {
            library = detail::make_ft_library();
        }
        // Tests face 0, the same face the pick functions return for a file found here.
        if (face_has_char(library.get(), path, CJK_PROBE_CHARACTER)) {
            return path;
        }
    }
    return {};
}

}  // namespace

bool FontCatalogue::add(std::string name, fs::path path, int face_index) {
    if (index_.count(name) != 0) {
        return false;
    }
    // The size before the push is the new entry's position: the third entry gets 2. The name is
    // copied here because the next line moves it away, and all three containers must grow together
    // to stay in step.
    index_.emplace(name, entries_.size());
    entries_.emplace_back(std::move(name), std::move(path));
    face_indices_.push_back(face_index);
    return true;
}

std::optional<FontFace> FontCatalogue::find_face(std::string_view name) const {
    const auto it = index_.find(std::string(name));
    if (it == index_.end()) {
        return std::nullopt;
    }
    // Path and face index sit at the same position in two vectors. The result is a copy, so later
    // additions do not affect it.
    return FontFace{entries_[it->second].second, face_indices_[it->second]};
}

std::optional<std::string> FontCatalogue::name_of(const FontFace& face) const {
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        // Paths are compared as written, without asking the file system, so two spellings of one
        // file do not match.
        if (entries_[i].second == face.file && face_indices_[i] == face.index) {
            return entries_[i].first;
        }
    }
    return std::nullopt;
}

const fs::path* FontCatalogue::find(std::string_view name) const {
    const auto it = index_.find(std::string(name));
    return it == index_.end() ? nullptr : &entries_[it->second].second;
}

// On Windows this also runs while the constants at the top are initialised, so it must not rely on
// globals of other source files that need run-time initialisation.
fs::path windows_fonts_folder() {
    const fs::path windows = env_path("WINDIR");
    return windows.empty() ? fs::path("C:\\Windows\\Fonts") : windows / "Fonts";
}

std::vector<fs::path> windows_font_folders() {
    // The system folder stands first, so its fonts win over a user's fonts of the same stem.
    std::vector<fs::path> folders = {windows_fonts_folder()};
    const fs::path local = env_path("LOCALAPPDATA");
    if (!local.empty()) {
        folders.push_back(local / "Microsoft" / "Windows" / "Fonts");
    }
    return folders;
}

std::vector<fs::path> system_font_folders() {
    if constexpr (ON_WINDOWS) {
        return windows_font_folders();
    }
    std::vector<fs::path> folders = {"/usr/share/fonts", "/usr/local/share/fonts"};
    const fs::path home = env_path("HOME");
    if (!home.empty()) {
        folders.push_back(home / ".local" / "share" / "fonts");
        folders.push_back(home / ".fonts");
    }
    // These need no check for macOS, because scan_font_folders() passes over folders that do not
    // exist.
    folders.emplace_back("/Library/Fonts");
    folders.emplace_back("/System/Library/Fonts");
    return folders;
}

FontCatalogue scan_font_folders(const std::vector<fs::path>& folders) {
    FontCatalogue catalogue;
    for (const auto& folder : folders) {
        std::error_code ec;
        // A folder listed twice does no harm: on the second visit its stems are already taken.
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
    // An empty resource_dir would turn `own` into the relative path "fonts", looked up in the
    // working directory. Being added last, the program's fonts give way to system fonts of the
    // same stem.
    if (!resource_dir.empty() && fs::is_directory(own, ec)) {
        folders.push_back(own);
    }
    return scan_font_folders(folders);
}

namespace {

// The default font file once no Windows file and no system Chinese face is found: the first
// key-matched catalogue entry that draws CJK, else the CJK font.
fs::path default_font_file(const FontCatalogue& catalogue, const fs::path& resource_dir) {
    if (auto found = first_cjk_entry(catalogue, DEFAULT_FONT_KEYS); !found.empty()) {
        return found;
    }
    // The three default Windows files were already found missing, so from its fixed list this call
    // can normally add only deng.ttf.
    return find_cjk_font(catalogue, resource_dir);
}

// The first of the Windows files that exists.
template <std::size_t N>
std::optional<fs::path> first_windows_file(const char* const (&names)[N]) {
    for (const char* name : names) {
        if (is_file(WINDOWS_FONTS_DIR / name)) {
            return WINDOWS_FONTS_DIR / name;
        }
    }
    return std::nullopt;
}

// The face the system names for Chinese, when it can draw CJK.
std::optional<FontFace> usable_chinese_face(const ChineseFaceLookup& chinese) {
    // Calling an empty std::function would throw, so it counts as a lookup that found nothing.
    if (!chinese) {
        return std::nullopt;
    }
    const std::optional<FontFace> face = chinese();
    if (!face || face->empty() ||
        !font_file_has_char(face->file, CJK_PROBE_CHARACTER, face->index)) {
        return std::nullopt;
    }
    return face;
}

}  // namespace

FontFace pick_default_face(const FontCatalogue& catalogue, const fs::path& resource_dir,
                           const ChineseFaceLookup& chinese) {
    if (auto file = first_windows_file(DEFAULT_WINDOWS_FILES)) {
        // The file may be a collection (.ttc), so a face must be named; these files use the first.
        return {*file, 0};
    }
    if (auto face = usable_chinese_face(chinese)) {
        return *face;
    }
    // The path may be empty here, so callers have to test the result with empty().
    return {default_font_file(catalogue, resource_dir), 0};
}

FontFace find_cjk_face(const FontCatalogue& catalogue, const fs::path& resource_dir,
                       const ChineseFaceLookup& chinese) {
    if (auto file = first_windows_file(CJK_WINDOWS_FILES)) {
        return {*file, 0};
    }
    if (auto face = usable_chinese_face(chinese)) {
        return *face;
    }
    return {find_cjk_font(catalogue, resource_dir), 0};
}

fs::path find_cjk_font(const FontCatalogue& catalogue, const fs::path& resource_dir) {
    // find_cjk_face() has already tried this list, but direct callers and pick_default_face() rely
    // on it being tried here.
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
    // Looks only at the folder's top level and goes by name, without opening any font.
    for (const auto& entry : sorted_entries(own)) {
        const std::string name = path_to_utf8(entry.path().filename());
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
        // Moves `i` past the bytes it has read; the loop depends on that to end.
        const char32_t cp = next_code_point(utf8, i);
        // 星 (U+661F) lies inside the range. Kana such as あ (U+3042) lies below it, so text in kana
        // alone gives false.
        if (cp >= 0x4E00 && cp <= 0x9FFF) {
            return true;
        }
    }
    return false;
}

namespace {

// The first face of `file` whose family name ends in " SC", through `library`.
std::optional<int> simplified_chinese_face(FT_Library library, const fs::path& file) {
    // Face -1 opens nothing but tells how many faces the file holds.
    const auto probe = detail::open_ft_face(library, file, -1);
    // A file that cannot be opened counts as having no faces, which skips the loop.
    const long faces = probe ? probe->num_faces : 0;
    for (long i = 0; i < faces; ++i) {
        const auto face = detail::open_ft_face(library, file, int(i));
        // FreeType may leave the family name null, and a string_view must not be built from null.
        if (!face || face->family_name == nullptr) {
            continue;
        }
        const std::string_view family(face->family_name);
        // "Noto Sans CJK SC" has 16 characters, so the tail from 13 is " SC". The length test
        // keeps the subtraction from wrapping and refuses a name that is nothing but the suffix.
        if (family.size() > 3 && family.substr(family.size() - 3) == " SC") {
            return int(i);
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<FontFace> simplified_chinese_face_in(const fs::path& folder) {
    try {
        detail::FtLibraryPtr library;
        for (const auto& entry : sorted_entries(folder)) {
            std::error_code ec;
            if (!entry.is_regular_file(ec) || !accepted_extension(entry.path())) {
                continue;
            }
            // One library serves the whole folder, and a folder without font files starts none.
            if (!library) {
                library = detail::make_ft_library();
            }
            if (const auto index = simplified_chinese_face(library.get(), entry.path())) {
                return FontFace{entry.path(), *index};
            }
        }
    } catch (const std::exception&) {
        // FreeType did not start: no face.
    }
    return std::nullopt;
}

std::optional<int> simplified_chinese_face_of(const fs::path& file) {
    try {
        // A library per call lets threads run this side by side, since FreeType does not allow
        // faces to be opened on one library from several threads at once.
        auto library = detail::make_ft_library();
        return simplified_chinese_face(library.get(), file);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

bool font_file_has_char(const fs::path& file, char32_t cp, int face_index) {
    try {
        auto library = detail::make_ft_library();
        return face_has_char(library.get(), file, cp, face_index);
    } catch (const std::exception&) {
        // A failed start reads like a missing glyph, so usable_chinese_face() drops the face and
        // the search goes on.
        return false;
    }
}

}  // namespace vt
