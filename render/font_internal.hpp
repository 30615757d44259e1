#pragma once
// What the drawing code needs from a font (library internal).

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "render/font.hpp"
#include "render/freetype_handles.hpp"
#include "render/render_cache.hpp"

namespace vt::detail {

// A character's glyph, its (hinted) advance in 26.6 pixels, and the advance of the unhinted
// glyph in 16.16 pixels, which renderers that do not hint (libass) lay text out with.
struct CharInfo {
    std::uint32_t glyph = 0;
    std::int32_t advance = 0;
    std::int64_t linear_advance = 0;
};

struct FontData {
    FontData(std::shared_ptr<RenderContext> context, int pixel_size);
    ~FontData();
    FontData(const FontData&) = delete;
    FontData& operator=(const FontData&) = delete;

    // The glyph and advance for `cp` (glyph 0, the missing-glyph box, when the font has none).
    CharInfo char_info(char32_t cp);
    // The mask of `glyph`: its fill when `outline` is 0, else the glyph stroked with an outline
    // of that many pixels. Cached in the context; never null (failures come back empty).
    GlyphPtr glyph(std::uint32_t glyph, int outline);
    // Kerning between two glyphs in 26.6 pixels; 0 when the face has none.
    long kerning(std::uint32_t left, std::uint32_t right) const;
    // The face that draws `cp` in place of this one, which lacks it: the fallback face, loaded
    // at this size on first need, when it has a glyph for `cp`; null otherwise (and for control
    // characters, which keep whatever this face draws).
    FontData* fallback_for(char32_t cp);

    std::shared_ptr<RenderContext> context;  // first, so it outlives the face
    std::uint64_t id;                        // unique per loaded font: the caches' face+size key
    int pixel_size;
    std::filesystem::path file;
    int face_index = 0;
    std::optional<FontFace> fallback_face;  // set by the resolver
    std::string family;
    FtFacePtr face;         // null for the built-in font
    int builtin_scale = 0;  // pixels per bitmap cell of the built-in font
    int ascender = 0;
    int line_height = 1;
    bool has_kerning = false;

private:
    CharInfo load_char_info(char32_t cp);
    GlyphBitmap render_glyph(std::uint32_t glyph, int outline);
    GlyphBitmap render_builtin_glyph(std::uint32_t glyph, int outline) const;

    std::unique_ptr<Font> fallback_;
    bool fallback_tried_ = false;
    std::array<CharInfo, 128> ascii_{};
    std::array<bool, 128> ascii_known_{};
    std::unordered_map<char32_t, CharInfo> others_;
};

struct FontAccess {
    static FontData& data(Font& font) { return *font.data_; }
    static const FontData& data(const Font& font) { return *font.data_; }
    static std::unique_ptr<Font> make(std::unique_ptr<FontData> data) {
        return std::unique_ptr<Font>(new Font(std::move(data)));
    }
};

// Loads face `face_index` of `file` at `pixel_size` sharing `context`; nullptr on failure.
std::unique_ptr<Font> load_font(std::shared_ptr<RenderContext> context,
                                const std::filesystem::path& file, int face_index, int pixel_size);
// The built-in bitmap font at `pixel_size`, sharing `context`.
std::unique_ptr<Font> make_builtin_font(std::shared_ptr<RenderContext> context, int pixel_size);

// Grows a mask by `radius` pixels in every direction (a square neighbourhood), for glyphs that
// FreeType cannot stroke (bitmap glyphs) and for the built-in font.
GlyphBitmap dilate_glyph(const GlyphBitmap& glyph, int radius);

}  // namespace vt::detail
