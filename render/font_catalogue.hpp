#pragma once
// The font catalogue: every font file found in the system's font folders and the program's own
// `fonts` folder, and the choice of a default and a CJK-capable font from it.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/font_face.hpp"

namespace vt {

// Font file extensions accepted by the scan, compared case-sensitively (".Ttf" is refused).
inline constexpr std::string_view FONT_EXTENSIONS[] = {".ttf", ".otf", ".ttc",
                                                       ".TTF", ".OTF", ".TTC"};

// Keys (lower case) that mark a catalogue entry as a likely CJK font for the default pick.
inline constexpr std::string_view DEFAULT_FONT_KEYS[] = {"msyh", "yahei",  "simhei",   "simsun",
                                                         "noto", "source", "pingfang", "deng"};
// Keys for the CJK search over the catalogue.
inline constexpr std::string_view CJK_CATALOGUE_KEYS[] = {
    "msyh", "micros", "yahei", "simhei", "simsun", "deng", "noto", "source", "pingfang"};
// Keys for the CJK search over the program's own `fonts` folder.
inline constexpr std::string_view CJK_FONTS_FOLDER_KEYS[] = {"noto",   "source",   "msyh", "simhei",
                                                             "simsun", "pingfang", "deng"};

// The character a CJK font must have for a key-matched catalogue entry to be taken (星).
inline constexpr char32_t CJK_PROBE_CHARACTER = 0x661F;

// Insertion-ordered font catalogue: name (file name without extension) -> path; first wins.
// A plain value; not synchronised (build it once, then only read it).
class FontCatalogue {
public:
    // Adds `name` -> `path` (face `face_index` of it) at the end. False (and no change) when
    // `name` is already present.
    bool add(std::string name, std::filesystem::path path, int face_index = 0);
    // The path stored for `name` (exact, case-sensitive), or nullptr when absent. The pointer
    // stays valid until the catalogue is next changed.
    const std::filesystem::path* find(std::string_view name) const;
    // The face stored for `name`, or nothing when absent.
    std::optional<FontFace> find_face(std::string_view name) const;
    // The first name stored for `face`, or nothing when no entry holds it.
    std::optional<std::string> name_of(const FontFace& face) const;
    // Every entry in insertion order.
    const std::vector<std::pair<std::string, std::filesystem::path>>& entries() const {
        return entries_;
    }
    bool empty() const { return entries_.empty(); }
    std::size_t size() const { return entries_.size(); }

private:
    std::vector<std::pair<std::string, std::filesystem::path>> entries_;
    std::vector<int> face_indices_;  // parallel to entries_
    std::unordered_map<std::string, std::size_t> index_;
};

// The Windows font folder: %WINDIR%\Fonts, or C:\Windows\Fonts when WINDIR is unset. Only
// meaningful on Windows.
std::filesystem::path windows_fonts_folder();

// The font folders of Windows in search order: the Windows font folder, then the folder of the
// fonts installed for the current user only, %LOCALAPPDATA%\Microsoft\Windows\Fonts (left out
// when LOCALAPPDATA is unset). Only meaningful on Windows.
std::vector<std::filesystem::path> windows_font_folders();

// The system's font folders in search order. Windows: windows_font_folders(). Elsewhere:
// /usr/share/fonts, /usr/local/share/fonts, ~/.local/share/fonts, ~/.fonts, /Library/Fonts,
// /System/Library/Fonts (the home folder from $HOME; its two entries are left out without it).
// Folders are listed whether or not they exist.
std::vector<std::filesystem::path> system_font_folders();

// Walks each existing folder in turn, recursively and top-down (a folder's own files before its
// subfolders; the entries of every folder sorted by name, so the order does not depend on the
// file system), adding every file with an accepted extension under its stem unless the stem is
// already present. Missing or unreadable folders are skipped; symbolic links to folders are not
// followed. Never throws for file-system errors.
FontCatalogue scan_font_folders(const std::vector<std::filesystem::path>& folders);

// The start-up scan: system_font_folders(), then `resource_dir`/fonts when that folder exists.
FontCatalogue scan_fonts_including_appdir(const std::filesystem::path& resource_dir);

// The system's own best face for Simplified Chinese text, with its index in a collection.
// Elsewhere than Windows through fontconfig (regular upright sans-serif for the language zh-cn);
// on Windows, which has no such lookup, the Simplified Chinese face of the fonts the program
// carries (simplified_chinese_face_in(resource_dir()/fonts)). Nothing when it finds nothing.
// Thread-safe.
std::optional<FontFace> system_chinese_face();

// The Simplified Chinese face among the font files directly in `folder` (accepted extensions,
// sorted by name): the first face, in file and face order, whose family name ends in " SC"
// (Noto Sans CJK SC, Source Han Sans SC). A CJK collection such as NotoSansCJK-Regular.ttc
// holds the Japanese face first, whose glyph forms differ from Chinese ones; this names the
// face to use instead. Nothing when no face fits or the folder cannot be listed. Opens the
// files with FreeType; thread-safe.
std::optional<FontFace> simplified_chinese_face_in(const std::filesystem::path& folder);

// The index of the first face of `file` whose family name ends in " SC", by the same rule;
// nothing for a file without one (a single-face font, a Japanese or Korean collection) or one
// FreeType cannot open. Thread-safe.
std::optional<int> simplified_chinese_face_of(const std::filesystem::path& file);

// A lookup such as system_chinese_face; empty for none.
using ChineseFaceLookup = std::function<std::optional<FontFace>()>;

// The default face, the program's one choice of a default font: the first existing of
// C:\Windows\Fonts\{msyh.ttc, simhei.ttf, simsun.ttc}; else the face `chinese` names when it
// has a glyph for 星 (on Debian the Simplified Chinese regular face of the Noto CJK collection
// rather than its first, Japanese, face); else face 0 of the first catalogue entry whose
// lower-cased "name filename" holds a default key and whose font has a glyph for 星 (entries
// without one are passed over); else find_cjk_font() at face 0. Empty when nothing fits. Opens
// candidate font files with FreeType; thread-safe.
FontFace pick_default_face(const FontCatalogue& catalogue,
                           const std::filesystem::path& resource_dir,
                           const ChineseFaceLookup& chinese);

// The CJK face, in the same way: the first existing of the Windows CJK files; else the face
// `chinese` names when it has a glyph for 星; else find_cjk_font() at face 0.
FontFace find_cjk_face(const FontCatalogue& catalogue, const std::filesystem::path& resource_dir,
                       const ChineseFaceLookup& chinese);

// A CJK-capable font: the first existing of C:\Windows\Fonts\{msyh.ttc, simhei.ttf, simsun.ttc,
// deng.ttf}; else the first catalogue entry whose lower-cased "name filename" holds a CJK key and
// whose font has a glyph for 星; else the first file directly in `resource_dir`/fonts (sorted by
// name) whose name holds a dot and a `fonts`-folder key; else empty. Thread-safe.
std::filesystem::path find_cjk_font(const FontCatalogue& catalogue,
                                    const std::filesystem::path& resource_dir);

// True when the UTF-8 text holds a character in U+4E00..U+9FFF (CJK Unified Ideographs).
// Ill-formed bytes count as no character; empty text gives false.
bool contains_cjk(std::string_view utf8);

// True when face `face_index` of the font file has a glyph for `cp`; false when it cannot be
// opened. Opens the file with FreeType each time; thread-safe.
bool font_file_has_char(const std::filesystem::path& file, char32_t cp, int face_index = 0);

}  // namespace vt
