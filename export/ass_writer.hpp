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

// A caption as dialogue text: braces become parentheses (no override tags can be injected),
// the two characters "\n" and every line feed become the ASS line break "\N".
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
