#pragma once
// Loaded fonts and the resolver that picks the font for a caption: point size or scale, the
// chosen file, a switch to a CJK font for CJK captions, and the fallbacks down to a built-in
// bitmap font, so a caption can always be drawn.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "render/font_catalogue.hpp"

namespace vt {

namespace detail {
struct FontData;
struct FontAccess;
struct RenderContext;
}  // namespace detail

// Keys (lower case) in a font's file name that mark it as a Latin-only font.
inline constexpr std::string_view LATIN_ONLY_KEYS[] = {"arial",   "times",   "tahoma",
                                                       "verdana", "calibri", "consola"};

// Em size used when neither the point size nor the scale is usable: 32 px at scale 1.0.
inline constexpr int BASE_FONT_PIXEL_SIZE = 32;

// Largest em size drawn, in pixels. Larger requests (a point size of 100000, say) are drawn at
// this size: beyond it one glyph bitmap alone would take hundreds of megabytes.
inline constexpr int MAX_FONT_PIXEL_SIZE = 2048;

// The em size in pixels: `point_size` when it is positive, else max(1, floor(32 * scale)) (a
// scale that is not a finite number counts as 0); at most MAX_FONT_PIXEL_SIZE.
int font_pixel_size(int point_size, double scale);

// True when `path` is empty or its lower-cased file name holds one of LATIN_ONLY_KEYS.
bool looks_latin_only(const std::filesystem::path& path);

// A loaded face at a pixel size (the em size), or the built-in bitmap font. Lays text out left to
// right with the face's advances and kerning (no complex shaping). A font from a resolver may have
// a fallback face: a character the font maps to no glyph (control characters aside) is then
// laid out and drawn with the fallback's glyph and advance, on the same baseline, when the
// fallback has one. Not copyable. A font and the fonts of the same resolver share caches: use
// them on one thread at a time.
class Font {
public:
    // Opens face `face_index` of `file` (0 = the first face of a collection) at `pixel_size`
    // (clamped to 1..MAX_FONT_PIXEL_SIZE). Nullptr when FreeType cannot load the file or cannot
    // set the size. The font gets caches of its own.
    static std::unique_ptr<Font> open(const std::filesystem::path& file, int pixel_size,
                                      int face_index = 0);
    // The built-in bitmap font (printable ASCII; other characters show as a box), scaled by a
    // whole factor to come near `pixel_size`. Never fails.
    static std::unique_ptr<Font> builtin(int pixel_size);

    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    // The face's family name ("DejaVu Sans"); may be empty when the file names none.
    std::string family_name() const;
    // The em size in pixels the font was loaded at.
    int pixel_size() const;
    // The file the face came from; empty for the built-in font.
    const std::filesystem::path& file() const;
    // The face's index in that file.
    int face_index() const;
    bool is_builtin() const;
    // True when the font maps `cp` to a real glyph (not the missing-glyph box).
    bool has_glyph(char32_t cp) const;
    // Distance in pixels from a line's top to its baseline.
    int ascender() const;
    // Distance in pixels between the baselines of stacked lines.
    int line_height() const;

private:
    friend struct detail::FontAccess;
    explicit Font(std::unique_ptr<detail::FontData> data);
    std::unique_ptr<detail::FontData> data_;
};

// What a caller asks for each time it needs a font (values already read from the controls).
struct FontRequest {
    int point_size = 0;  // font_pt_entry as an integer, 0 when it does not parse
    double scale = 1.0;  // the scale entry as a decimal
    FontFace face;       // the chosen face, may be empty
    bool prefer_cjk = false;
};

// Finds a face for `family` through the system's font lookup; nothing when there is none.
using SystemFontLookup = std::function<std::optional<FontFace>(const std::string& family)>;

// The lookup used for "arial.ttf": fontconfig's best match for the family (on Debian a DejaVu or
// Liberation face when Arial itself is not installed); on Windows arial.ttf in the Windows font
// folder (windows_fonts_folder()).
// Thread-safe.
std::optional<FontFace> system_font_lookup(const std::string& family);

// Tuning of a resolver: its system lookup (tests replace it) and the limits of its caches.
struct FontResolverOptions {
    SystemFontLookup system_lookup = system_font_lookup;
    // Where the CJK face is looked for before the catalogue (see find_cjk_face).
    ChineseFaceLookup chinese_lookup = system_chinese_face;
    std::size_t max_faces = 16;                 // loaded (path, size) faces kept
    std::size_t glyph_cache_bytes = 32u << 20;  // glyph masks, fill and outline
    std::size_t layer_cache_bytes = 16u << 20;  // recent caption layers
    std::size_t layer_cache_entries = 8;
};

// What the resolver's caches hold now (for tests and diagnostics).
struct FontCacheStats {
    std::size_t faces = 0;  // (path, size) entries, failures included
    std::size_t glyphs = 0;
    std::size_t glyph_bytes = 0;
    std::size_t layers = 0;
    std::size_t layer_bytes = 0;
};

// Resolves fonts with the fallbacks and owns the caches (faces by path+size, glyphs, layers).
// One resolver per thread: the UI thread has one, each export job makes its own.
class FontResolver {
public:
    FontResolver(FontCatalogue catalogue, std::filesystem::path resource_dir);
    FontResolver(FontCatalogue catalogue, std::filesystem::path resource_dir,
                 FontResolverOptions options);
    ~FontResolver();
    FontResolver(const FontResolver&) = delete;
    FontResolver& operator=(const FontResolver&) = delete;
    // Moving keeps every loaded font where it is: references from get_font stay valid.
    FontResolver(FontResolver&&) noexcept;
    FontResolver& operator=(FontResolver&&) noexcept;

    // The font for `request`: the em size from font_pixel_size(); the chosen face, or the CJK
    // face when prefer_cjk is set and the chosen file looks Latin-only; when the file is missing
    // the CJK face; else "arial.ttf" through the system lookup; when a load fails "arial.ttf",
    // and last the built-in bitmap font. Never fails. Characters the font lacks are drawn from
    // the CJK face, glyph by glyph (see Font); those that face lacks too keep the font's own
    // missing-glyph box. Loads (and failures) are cached by
    // (path, size); the same request as the previous call costs a few comparisons. The
    // reference stays valid until the next get_font call.
    Font& get_font(const FontRequest& request);

    // The family name of `file` loaded at `pixel_size` (for ASS font names); nothing when the
    // file does not load or names no family. Does not touch the caches.
    std::optional<std::string> family_name_of(const std::filesystem::path& file, int pixel_size,
                                              int face_index = 0);

    // find_cjk_face() of the catalogue, the resource folder and the options' Chinese lookup,
    // worked out once.
    const FontFace& cjk_face();

    const FontCatalogue& catalogue() const { return catalogue_; }
    FontCacheStats cache_stats() const;

private:
    struct FaceKey;
    struct FaceCache;

    Font& resolve(const FontRequest& request, int size);
    // The face at `size` from the cache, else loaded (and cached, failures too), with the CJK
    // face as its fallback for missing characters. Null when it does not load.
    Font* load(const std::filesystem::path& file, int face_index, int size);
    Font& arial_or_builtin(int size);

    FontCatalogue catalogue_;
    std::filesystem::path resource_dir_;
    FontResolverOptions options_;
    std::shared_ptr<detail::RenderContext> context_;
    std::unique_ptr<FaceCache> faces_;
    std::optional<FontFace> cjk_face_;
    std::optional<std::optional<FontFace>> arial_;

    // The previous request and its answer, so an unchanged request (every frame of a job) is
    // answered without touching the caches.
    struct Memo {
        Font* font = nullptr;
        int size = 0;
        bool prefer_cjk = false;
        FontFace face;
    } memo_;
};

}  // namespace vt
