#pragma once
// The ASS (v4.00+) subtitle file of the soft-subtitle export, and its colour and time texts.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/types.hpp"

namespace vt {

// One caption: shown from start_ms to end_ms (milliseconds from the start of the video).
struct AssEvent {
    std::int64_t start_ms = 0;
    std::int64_t end_ms = 0;
    std::string text;  // UTF-8, may hold line feeds
    friend bool operator==(const AssEvent&, const AssEvent&) = default;
};

// "#RRGGBB" (upper-case hex) of a BGR colour.
std::string hex_from_bgr_tuple(Bgr bgr);

// The ASS colour "&HBBGGRR&" of a "#RRGGBB" text: white space trimmed, leading '#'s removed;
// anything that is not then exactly six characters long counts as "FFFFFF". Letter case is
// kept and the characters are not checked to be hex digits.
std::string bgr_hex(std::string_view h);

// The ASS time "H:MM:SS.CC" of `ms` milliseconds; hours unpadded, milliseconds truncated to
// centiseconds (floor division, as for negative values too).
std::string ass_time(std::int64_t ms);

// A caption as dialogue text that a renderer shows as it is: braces become parentheses (no
// override tags can be injected), every line feed becomes the ASS line break "\N", a carriage
// return is dropped (it would end the file's line), and every backslash is followed by U+2060
// WORD JOINER, so that a typed "\N", "\n" or "\h" shows as typed instead of acting as a break
// or a hard space.
std::string ass_escape_text(std::string_view text);

// The ASS colour with alpha "&HAABBGGRR" of `bgr` at `opacity` percent (0..100; ASS counts
// transparency, so 100 % is alpha 00 and 0 % is FF).
std::string ass_colour_with_alpha(Bgr bgr, int opacity);

// The whole file as bytes: UTF-8 with a byte-order mark, lines joined by single line feeds, no
// line feed after the last line. One style "st_time" anchored top-left (font size at least 8,
// outline width at least 0), one dialogue line per event in order, each with {\pos(x,y)};
// with a non-zero `angle` also \frz (counter-clockwise degrees about that point).
// With `box` on, the style is an opaque box (BorderStyle 3): renderers draw it in the outline
// colour, here the box's colour and opacity, as far around the text as the outline width,
// here the box's padding; the text then has no outline of its own. With `shadow` on, the
// style's Shadow depth is its offset (a plain shadow: the style cannot soften it). Both off:
// the style as above.
std::string build_ass_text(int v_w, int v_h, const std::vector<AssEvent>& events,
                           std::string_view font_name, int font_size, std::string_view color_hex,
                           std::string_view outline_hex, int outline_w, int x, int y,
                           const CaptionBox& box = {}, const CaptionShadow& shadow = {},
                           int angle = 0);

// A part of a caption drawn in one face: its text (escaped when written), the face's family and
// ASS font size, and the letter spacing (\fsp, script pixels after each character).
struct AssTextRun {
    std::string text;
    std::string font_name;
    double font_size = 0;
    double spacing = 0;
    friend bool operator==(const AssTextRun&, const AssTextRun&) = default;
};

// A point in script pixels (fractions are written to the hundredth).
struct AssPoint {
    double x = 0;
    double y = 0;
    friend bool operator==(const AssPoint&, const AssPoint&) = default;
};

// A rectangle in whole script pixels.
struct AssRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const AssRect&, const AssRect&) = default;
};

// One caption laid out for the player: shown from start_ms to end_ms, its runs drawn from
// `position` (\pos with top-left alignment), and the box's rectangle, drawn under the text
// while the look's box is on (an empty one draws nothing).
struct AssCaption {
    std::int64_t start_ms = 0;
    std::int64_t end_ms = 0;
    std::vector<AssTextRun> runs;
    AssPoint position;
    AssRect box;
    friend bool operator==(const AssCaption&, const AssCaption&) = default;
};

// What every caption of the track shares.
struct AssCaptionLook {
    std::string font_name;  // the style's face; a run in another face says so itself
    double font_size = 32;  // the style's ASS font size (at least 1)
    Bgr color{255, 255, 255};
    Bgr outline_color{0, 0, 0};
    int outline_width = 0;    // the text's own outline in pixels (none when <= 0)
    CaptionBox box;           // its colour and opacity; its place is each caption's
    CaptionShadow shadow;     // its offset (a plain shadow: ASS cannot soften it alone)
    int shadow_opacity = 70;  // percent
    // A non-zero angle turns every caption counter-clockwise by that many degrees about
    // `turn_origin`.
    int angle = 0;
    AssPoint turn_origin;
};

// The whole file of a laid-out caption track, as build_ass_text's layout (UTF-8 with a BOM,
// line-feed separated, the style "st_time" anchored top-left) with these differences:
// "WrapStyle: 2" (lines break only where the caption breaks them); the
// style has the look's fractional font size, its outline (BorderStyle 1) and its shadow depth,
// with the shadow's colour black at the look's opacity; each caption is one dialogue line on
// layer 1 with {\pos(x,y)} (and \org, \frz when turned) and its runs, a run whose face or
// size differs from the one before it opening with {\fn...\fs...}, every run's text escaped
// by ass_escape_text, and {\fsp...} before a run whose spacing differs from the one before it
// (0 at the start); with the box on, a line on layer 0 before it draws the box's rectangle
// in its colour and opacity (\p1, no outline or shadow), so that it is as large as the box
// the burn-in draws rather than what the renderer would make of BorderStyle 3.
std::string build_caption_ass(int v_w, int v_h, const std::vector<AssCaption>& captions,
                              const AssCaptionLook& look);

// A number as ASS takes it: at most two decimals, no trailing zeros, '.' whatever the locale.
std::string ass_number(double value);

// Writes build_ass_text(...) to `path_ass`, replacing an existing file. Throws
// std::system_error when the file cannot be written.
void build_ass_timeline_simple(const std::filesystem::path& path_ass, int v_w, int v_h,
                               const std::vector<AssEvent>& events, std::string_view font_name,
                               int font_size, std::string_view color_hex,
                               std::string_view outline_hex, int outline_w, int x, int y);

// Creates a new file "ts_<seconds>.ass" in `dir` and writes `content` into it. The file is made
// exclusively (O_CREAT|O_EXCL|O_NOFOLLOW): an existing file or a link placed under that name is
// never opened, followed or changed; the next free name "ts_<seconds>_1.ass", "_2", ... is taken
// instead. Returns the path. Throws std::system_error when no file can be made or written (a
// partly written file is removed).
std::filesystem::path write_temp_ass_file(std::string_view content,
                                          const std::filesystem::path& dir, std::int64_t seconds);

// write_temp_ass_file in the system temporary folder with the current seconds since 1970.
std::filesystem::path write_temp_ass_file(std::string_view content);

}  // namespace vt
