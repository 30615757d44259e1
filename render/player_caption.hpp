#pragma once
// The caption as a subtitle renderer of the ASS kind draws it (libass, which most players on
// Windows and Linux use, and VSFilter, whose font metrics libass follows): the font sizes and
// the place to write into an ASS event so that the player shows the caption draw_caption draws,
// the same size and in the same spot.

#include <string>
#include <string_view>
#include <vector>

#include "base/types.hpp"
#include "render/caption_style.hpp"
#include "render/font.hpp"

namespace vt {

// How an ASS renderer scales a face. It takes an ASS font size as the face's whole height, its
// OS/2 usWinAscent + usWinDescent (FreeType's ascender − descender when the OS/2 table gives
// none), rather than its em, which is why a plain "size = em" caption comes out smaller (to
// 69 % of the em for Noto Sans CJK, 86 % for DejaVu Sans); and it puts a top-aligned line's
// first baseline the face's ascent (usWinAscent, or the ascender) below the line's top.
struct AssFaceMetrics {
    double height_per_em = 1;  // that height over the em
    double ascent_per_em = 1;  // that ascent over the em
    friend bool operator==(const AssFaceMetrics&, const AssFaceMetrics&) = default;
};

// The metrics of the face `font` draws with (not its fallback's). The built-in bitmap font,
// which no player has, gets its own line height and ascent.
AssFaceMetrics ass_face_metrics(const Font& font);

// A part of a caption that one face draws.
struct PlayerTextRun {
    std::string text;      // UTF-8, line feeds kept
    std::string family;    // the face's family name ("" when it names none)
    double font_size = 0;  // the ASS font size that gives the face draw_caption's em
    // The letter spacing (ASS \fsp, pixels after each glyph) that puts the run's line's last
    // glyph where draw_caption puts it: draw_caption's advances are hinted to whole pixels,
    // a player's are not.
    double spacing = 0;
    friend bool operator==(const PlayerTextRun&, const PlayerTextRun&) = default;
};

// A caption laid out for an ASS renderer, in picture pixels (PlayResX/PlayResY the picture's
// size, so script pixels are picture pixels).
struct PlayerCaption {
    // The caption split where the face that draws it changes (a character the chosen face lacks
    // comes from the CJK face, as in draw_caption) and after each line feed; empty for an empty
    // caption.
    std::vector<PlayerTextRun> runs;
    // The \pos of the text with top-left alignment (\an7): the pen's start on the first line
    // and the top of that line, as the renderer measures it, so that the ink lands where
    // draw_caption puts it.
    double x = 0;
    double y = 0;
    // draw_caption's layer: its top-left (the position, moved to the picture's edge when
    // negative) and its size (the ink box and a one-pixel border); the box, when on, is this
    // grown by its padding on every side.
    IntPair layer_origin;
    IntPair layer_size;
    bool has_ink = false;
};

// `caption` (UTF-8, may hold '\n') in `style` at `pos` (the layer's top-left, as draw_caption
// takes it) as an ASS renderer should draw it. The jagged effect has no ASS form and is left
// out. Same thread as `fonts`.
PlayerCaption player_caption(std::string_view caption, IntPair pos, const CaptionStyle& style,
                             FontResolver& fonts);

}  // namespace vt
