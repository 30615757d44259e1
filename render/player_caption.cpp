#include "render/player_caption.hpp"

#include <algorithm>

#include "base/utf8.hpp"
#include "render/draw_text.hpp"
#include "render/font_internal.hpp"

#include FT_TRUETYPE_TABLES_H

namespace vt {
namespace {

using detail::FontData;

AssFaceMetrics metrics_of(const FontData& data) {
    if (!data.face) {
        const double em = std::max(1, data.pixel_size);
        return {data.line_height / em, data.ascender / em};
    }
    const FT_Face face = data.face.get();
    const double upem = face->units_per_EM > 0 ? face->units_per_EM : 1000.0;
    // The renderers read the Windows metrics as signed values; a font whose two add up to
    // nothing is scaled by FreeType's own ascender and descender instead.
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    if (os2 != nullptr) {
        const int ascent = static_cast<short>(os2->usWinAscent);
        const int descent = static_cast<short>(os2->usWinDescent);
        if (ascent + descent != 0) {
            return {(ascent + descent) / upem, ascent / upem};
        }
    }
    int ascender = face->ascender;
    int descender = face->descender;
    if (ascender - descender == 0) {
        ascender = static_cast<int>(face->bbox.yMax);
        descender = static_cast<int>(face->bbox.yMin);
    }
    if (ascender - descender == 0) {
        return {};
    }
    return {(ascender - descender) / upem, ascender / upem};
}

PlayerTextRun run_of(const FontData& data) {
    PlayerTextRun run;
    run.family = data.family;
    run.font_size = metrics_of(data).height_per_em * data.pixel_size;
    return run;
}

}  // namespace

AssFaceMetrics ass_face_metrics(const Font& font) {
    return metrics_of(detail::FontAccess::data(font));
}

PlayerCaption player_caption(std::string_view caption, IntPair pos, const CaptionStyle& style,
                             FontResolver& fonts) {
    PlayerCaption out;
    Font& font = caption_font(caption, style, fonts);
    FontData& main = detail::FontAccess::data(font);

    // Split by face as draw_text picks them, and by line. The first line's faces decide where
    // its baseline sits below the line's top (the tallest ascent among them).
    double first_line_ascent = 0;
    bool first_line = true;
    const FontData* current = nullptr;
    bool line_start = true;
    // The pen as draw_text moves it (hinted advances, 26.6) and as an unhinting renderer does
    // (the faces' linear advances, with the same kerning), for the line being read.
    long pen = 0;
    double linear_pen = 0;
    int glyphs = 0;
    long last_pen = 0;
    double last_linear_pen = 0;
    std::uint32_t previous = 0;
    const FontData* previous_face = nullptr;
    std::size_t line_first_run = 0;
    // Letter spacing (\fsp) spreads the difference over the line so that its last glyph
    // starts where draw_text starts it: hinting rounds each advance, which adds up to several
    // pixels over a caption at small sizes.
    const auto end_line = [&] {
        const double spacing =
            glyphs >= 2 ? (static_cast<double>(last_pen) - last_linear_pen) / (glyphs - 1) : 0.0;
        for (std::size_t r = line_first_run; r < out.runs.size(); ++r) {
            out.runs[r].spacing = spacing;
        }
        line_first_run = out.runs.size();
        pen = 0;
        linear_pen = 0;
        glyphs = 0;
        previous = 0;
        previous_face = nullptr;
    };
    std::size_t i = 0;
    while (i < caption.size()) {
        const std::size_t begin = i;
        const char32_t cp = next_code_point(caption, i);
        const std::string_view bytes = caption.substr(begin, i - begin);
        if (cp == U'\n') {
            if (out.runs.empty()) {
                out.runs.push_back(run_of(main));
                current = &main;
            }
            out.runs.back().text.append(bytes);
            end_line();
            first_line = false;
            line_start = true;
            continue;
        }
        FontData* face = &main;
        detail::CharInfo info = main.char_info(cp);
        if (info.glyph == 0) {
            if (FontData* other = main.fallback_for(cp)) {
                face = other;
                info = other->char_info(cp);
            }
        }
        if (face == previous_face) {
            const long kern = face->kerning(previous, info.glyph);
            pen += kern;
            linear_pen += kern / 64.0;
        }
        last_pen = (pen + 32) >> 6;
        last_linear_pen = linear_pen;
        ++glyphs;
        pen += info.advance;
        linear_pen += static_cast<double>(info.linear_advance) / 65536.0;
        previous = info.glyph;
        previous_face = face;
        if (first_line) {
            first_line_ascent =
                std::max(first_line_ascent, metrics_of(*face).ascent_per_em * face->pixel_size);
        }
        if (face != current || line_start || out.runs.empty()) {
            out.runs.push_back(run_of(*face));
            current = face;
            line_start = false;
        }
        out.runs.back().text.append(bytes);
    }
    end_line();

    const int stroke = std::max(0, style.stroke_width);
    const InkExtent ink = measure_ink(caption, font, stroke);
    out.has_ink = ink.right > ink.left;
    const IntPair size{std::max(1, ink.right - ink.left), std::max(1, ink.bottom - ink.top)};
    out.layer_origin = {std::max(0, pos.x), std::max(0, pos.y)};
    out.layer_size = {size.x + 2, size.y + 2};
    // draw_caption puts the ink's top-left one pixel inside the layer; the pen and the first
    // baseline sit where the layout had them relative to the ink.
    const double pen_x = out.layer_origin.x + 1 - ink.left;
    const double baseline = out.layer_origin.y + 1 - ink.top + font.ascender();
    out.x = pen_x;
    out.y = baseline - first_line_ascent;
    return out;
}

}  // namespace vt
