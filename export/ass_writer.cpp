/*
 * Turns timed captions into the text of an ASS subtitle script and puts such text into files. Two
 * builders share the script head and the events section: build_ass_text places all its events at
 * one point and lets the style draw the box, while build_caption_ass places each caption by
 * itself, draws its box as a shape on a lower layer and switches fonts between runs. Both send
 * times, colours and caption text through the same small formatters. The builders return strings
 * and touch no file; writing is a separate step that either replaces a given path or finds an
 * unused name.
 */
#include "export/ass_writer.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <system_error>

#include "base/atomic_file.hpp"
#include "base/numbers.hpp"
#include "base/paths.hpp"
#include "base/strings.hpp"
#include "base/utf8.hpp"

namespace vt {
namespace {

constexpr std::string_view STYLE_NAME = "st_time";

// What both writers' scripts begin with, up to their one style: the script's size, the video's,
// with borders scaled by it, and the styles' field list. `cut_long_lines`: a caption that runs
// off the picture is cut there, as the burn-in cuts it, never wrapped onto a second line by the
// renderer.
std::string script_head(int v_w, int v_h, bool cut_long_lines, std::size_t reserve) {
    // The UTF-8 byte order mark, which tells a reader the encoding of the script; it has to be the
    // very first bytes.
    std::string out = "\xEF\xBB\xBF";
    out.reserve(reserve);
    out.append("[Script Info]\nScriptType: v4.00+\n");
    out.append("PlayResX: ").append(std::to_string(v_w)).append("\n");
    out.append("PlayResY: ").append(std::to_string(v_h)).append("\n");
    out.append("ScaledBorderAndShadow: yes\n");
    if (cut_long_lines) {
        out.append("WrapStyle: 2\n");
    }
    out.append("\n[V4+ Styles]\n");
    out.append(
        "Format: Name,Fontname,Fontsize,PrimaryColour,SecondaryColour,OutlineColour,BackColour,"
        "Bold,Italic,Underline,StrikeOut,ScaleX,ScaleY,Spacing,Angle,BorderStyle,Outline,Shadow,"
        "Alignment,MarginL,MarginR,MarginV,Encoding\n");
    return out;
}

// The style line, then the events' section and its field list; each event follows on a line of
// its own, begun with a line feed.
void end_styles(std::string& out, const std::string& style) {
    out.append(style).append("\n\n[Events]\n");
    out.append("Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text");
}

}  // namespace

std::string hex_from_bgr_tuple(Bgr bgr) {
    // Exactly '#', six digits and the terminating null.
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "#%02X%02X%02X", bgr.r, bgr.g, bgr.b);
    return buffer;
}

// ASS writes colours as blue, green, red, so the pairs are taken from the back: "#FF8000" becomes
// "&H0080FF&". Surrounding blanks and every leading '#' are dropped first. Text that is not six
// characters long then gives white, "&HFFFFFF&". Characters are counted as code points, so a pair
// never cuts a multi-byte one in half.
std::string bgr_hex(std::string_view h) {
    std::string_view s = trim_ascii(h);
    while (!s.empty() && s.front() == '#') {
        s.remove_prefix(1);
    }
    auto starts = code_point_starts(s);
    if (starts.size() != 6) {
        s = "FFFFFF";
        starts = {0, 1, 2, 3, 4, 5};
    }
    // The end of the string serves as a seventh start, which pair(4) needs to find where the last
    // pair ends.
    starts.push_back(s.size());
    auto pair = [&](int i) { return s.substr(starts[i], starts[i + 2] - starts[i]); };
    std::string out = "&H";
    out.append(pair(4)).append(pair(2)).append(pair(0)).append("&");
    return out;
}

// Hours are not padded and may grow beyond two digits. 3,723,456 ms is 3723 s and 456 ms, then 1 h
// and 123 s, written "1:02:03.45".
std::string ass_time(std::int64_t ms) {
    const auto [s, ms_of_second] = floor_divide(ms, 1000);
    // Hundredths are cut, not rounded: 999 ms gives 99, where rounding would give 100 and need a
    // carry into the seconds. Equal inputs give equal text, so an event that ends at the
    // millisecond where the next starts still meets it exactly.
    const std::int64_t cs = ms_of_second / 10;
    const auto [hours, s_of_hour] = floor_divide(s, 3600);
    const std::int64_t minutes = s_of_hour / 60;
    const std::int64_t seconds = s_of_hour % 60;
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "%lld:%02lld:%02lld.%02lld", static_cast<long long>(hours),
                  static_cast<long long>(minutes), static_cast<long long>(seconds),
                  static_cast<long long>(cs));
    return buffer;
}

std::string ass_escape_text(std::string_view text) {
    // ASS has no escape for a backslash: a renderer reads "\N", "\n" and "\h" after one
    // wherever it stands. A WORD JOINER (U+2060) after every backslash keeps the letter from
    // it; it is invisible and takes no room, so the text shows as typed.
    constexpr std::string_view WORD_JOINER = "\xE2\x81\xA0";
    std::string out;
    out.reserve(text.size() + 8);
    // Going byte by byte is enough for UTF-8, since the bytes handled here are ASCII and never
    // occur inside a longer sequence.
    for (const char c : text) {
        switch (c) {
            // Braces would open an override block and hide the text in it, so they are shown as
            // parentheses.
            case '{':
                out.push_back('(');
                break;
            case '}':
                out.push_back(')');
                break;
            case '\\':
                out.push_back('\\');
                out.append(WORD_JOINER);
                break;
            case '\n':
                // A raw line feed would end the Dialogue line and cut the caption off; "\N" is the
                // ASS line break.
                out.append("\\N");
                break;
            case '\r':
                // The file's lines end at a carriage return; the burn-in breaks no line there.
                break;
            default:
                out.push_back(c);
        }
    }
    return out;
}

// ASS alpha runs the other way from opacity: 00 is opaque and FF invisible. Adding 50 rounds to
// the nearest step, so opacity 60 gives (15300 + 50) / 100 = 153 and alpha 102, written 66. The
// layout is "&H", alpha, blue, green, red with no closing '&'; build_caption_ass cuts the result
// by position and depends on it.
std::string ass_colour_with_alpha(Bgr bgr, int opacity) {
    const int alpha = 255 - (std::clamp(opacity, 0, 100) * 255 + 50) / 100;
    char text[16];
    std::snprintf(text, sizeof text, "&H%02X%02X%02X%02X", alpha, bgr.b, bgr.g, bgr.r);
    return text;
}

std::string build_ass_text(int v_w, int v_h, const std::vector<AssEvent>& events,
                           std::string_view font_name, int font_size, std::string_view color_hex,
                           std::string_view outline_hex, int outline_w, int x, int y,
                           const CaptionBox& box, const CaptionShadow& shadow, int angle) {
    const std::string primary = bgr_hex(color_hex);
    // With border style 3 the renderer fills a box behind the text, using the outline colour as
    // its paint and the outline width as its padding. The colour, width and border style therefore
    // switch together, and an enabled box takes the place of the requested outline.
    const std::string outline =
        box.enabled ? ass_colour_with_alpha(box.color, box.opacity) : bgr_hex(outline_hex);
    const int outline_width =
        box.enabled ? std::clamp(box.padding, 0, MAX_BOX_PADDING) : std::max(0, outline_w);
    const int border_style = box.enabled ? 3 : 1;
    const int shadow_depth = shadow.enabled ? std::clamp(shadow.offset, 0, MAX_SHADOW_OFFSET) : 0;
    const int size = std::max(8, font_size);

    std::string out = script_head(v_w, v_h, false, 512 + events.size() * 96);
    std::string style = "Style: ";
    style.append(STYLE_NAME).append(",").append(font_name).append(",");
    style.append(std::to_string(size)).append(",").append(primary).append(",&H000000FF,");
    style.append(outline).append(",&H7F000000,0,0,0,0,100,100,0,0,");
    style.append(std::to_string(border_style)).append(",").append(std::to_string(outline_width));
    // Alignment 7 is top left, so the \pos point below is the caption's top left corner.
    style.append(",").append(std::to_string(shadow_depth)).append(",7,10,10,10,1");
    end_styles(out, style);

    // Built once because all events share it: x 20, y 40 and angle 15 give "{\pos(20,40)\frz15}".
    // Without an \org tag the text turns about the \pos point.
    std::string position = "{\\pos(" + std::to_string(x) + "," + std::to_string(y) + ")";
    if (angle != 0) {
        position += "\\frz" + std::to_string(angle);
    }
    position += "}";
    for (const auto& e : events) {
        out.append("\nDialogue: 0,").append(ass_time(e.start_ms)).append(",");
        out.append(ass_time(e.end_ms)).append(",").append(STYLE_NAME).append(",,0,0,0,,");
        out.append(position).append(ass_escape_text(e.text));
    }
    return out;
}

// Writes at most two decimals without trailing zeros: 32.5 stays "32.5" and 40.0 becomes "40".
// Values that are not finite become "0", as words like "inf" would be no number to a renderer.
std::string ass_number(double value) {
    if (!std::isfinite(value)) {
        return "0";
    }
    // Hundredths, rounded once here, so that -0.001 is written 0 and not -0.
    const double hundredths = std::round(value * 100.0);
    if (hundredths == 0) {
        return "0";
    }
    // std::to_chars ignores the locale; a decimal comma would split a field of the style line in
    // two.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, hundredths / 100.0,
                                      std::chars_format::fixed, 2);
    std::string text(buffer, result.ptr);
    // Two decimals are present here, so the loop stops at the point at the latest: "100.00"
    // shrinks to "100." and not to "1".
    while (!text.empty() && text.back() == '0') {
        text.pop_back();
    }
    if (!text.empty() && text.back() == '.') {
        text.pop_back();
    }
    return text;
}

namespace {

// A family name inside an override tag: a brace or a backslash would end the tag.
std::string tag_font_name(std::string_view name) {
    std::string out;
    for (const char c : name) {
        if (c != '{' && c != '}' && c != '\\') {
            out.push_back(c);
        }
    }
    return out;
}

// Returned without braces so that the caller can add more tags to the same block. The box and the
// text of a caption have different positions; the common \org point makes them turn together as
// one piece.
std::string placement_tags(AssPoint at, const AssCaptionLook& look) {
    std::string tags = "\\pos(" + ass_number(at.x) + "," + ass_number(at.y) + ")";
    if (look.angle != 0) {
        tags += "\\org(" + ass_number(look.turn_origin.x) + "," + ass_number(look.turn_origin.y) +
                ")\\frz" + std::to_string(look.angle);
    }
    return tags;
}

}  // namespace

std::string build_caption_ass(int v_w, int v_h, const std::vector<AssCaption>& captions,
                              const AssCaptionLook& look) {
    // A size that is not finite, or is below 1, becomes 1.
    const double size = std::max(1.0, std::isfinite(look.font_size) ? look.font_size : 1.0);
    const int outline_width = std::max(0, look.outline_width);
    const int shadow_depth =
        look.shadow.enabled ? std::clamp(look.shadow.offset, 0, MAX_SHADOW_OFFSET) : 0;
    const std::string shadow_colour = ass_colour_with_alpha({0, 0, 0}, look.shadow_opacity);

    // Room per caption is only an estimate, larger with a box because that adds a second Dialogue
    // line.
    std::string out =
        script_head(v_w, v_h, true, 512 + captions.size() * (look.box.enabled ? 200 : 110));
    std::string style = "Style: ";
    style.append(STYLE_NAME).append(",").append(look.font_name).append(",");
    style.append(ass_number(size)).append(",").append(bgr_hex(hex_from_bgr_tuple(look.color)));
    style.append(",&H000000FF,").append(bgr_hex(hex_from_bgr_tuple(look.outline_color)));
    style.append(",").append(shadow_colour).append(",0,0,0,0,100,100,0,0,1,");
    style.append(std::to_string(outline_width)).append(",").append(std::to_string(shadow_depth));
    style.append(",7,10,10,10,1");
    end_styles(out, style);

    const std::string box_colour = ass_colour_with_alpha(look.box.color, look.box.opacity);
    // \1c takes the colour without its alpha, \1a the alpha alone.
    const std::string box_paint =
        "\\1c&H" + box_colour.substr(4) + "&\\1a&H" + box_colour.substr(2, 2) + "&";
    for (const AssCaption& c : captions) {
        const std::string times = ass_time(c.start_ms) + "," + ass_time(c.end_ms) + ",";
        // An empty or fully transparent box gets no event. The box goes on layer 0 and the text on
        // layer 1, which keeps the text on top whatever the order of lines.
        if (look.box.enabled && c.box.width > 0 && c.box.height > 0 && look.box.opacity > 0) {
            const std::string w = std::to_string(c.box.width);
            const std::string h = std::to_string(c.box.height);
            out.append("\nDialogue: 0,").append(times).append(STYLE_NAME).append(",,0,0,0,,{");
            out.append(placement_tags({double(c.box.x), double(c.box.y)}, look));
            // The style's outline and shadow would also apply to the shape, so both are set to 0.
            // The drawing starts at its own origin, which \pos moves to the box corner: 300 by 80
            // gives "m 0 0 l 300 0 300 80 0 80".
            out.append("\\bord0\\shad0").append(box_paint).append("\\p1}m 0 0 l ");
            out.append(w).append(" 0 ").append(w).append(" ").append(h).append(" 0 ").append(h);
        }
        out.append("\nDialogue: 1,").append(times).append(STYLE_NAME).append(",,0,0,0,,{");
        out.append(placement_tags(c.position, look)).append("}");
        // These follow what the renderer has in force. Override tags last until the end of their
        // event, so each caption starts again from the style's face, size and zero spacing, and a
        // tag is written only on a change.
        std::string face = look.font_name;
        double face_size = size;
        std::string spacing = "0";
        for (const AssTextRun& run : c.runs) {
            const double run_size = std::max(1.0, run.font_size);
            // Sizes are compared as they would be written, so 32.001 after 32 adds no tag.
            if (run.font_name != face || ass_number(run_size) != ass_number(face_size)) {
                out.append("{\\fn").append(tag_font_name(run.font_name)).append("\\fs");
                out.append(ass_number(run_size)).append("}");
                face = run.font_name;
                face_size = run_size;
            }
            if (const std::string run_spacing = ass_number(run.spacing); run_spacing != spacing) {
                out.append("{\\fsp").append(run_spacing).append("}");
                spacing = run_spacing;
            }
            out.append(ass_escape_text(run.text));
        }
    }
    return out;
}

void build_ass_timeline_simple(const std::filesystem::path& path_ass, int v_w, int v_h,
                               const std::vector<AssEvent>& events, std::string_view font_name,
                               int font_size, std::string_view color_hex,
                               std::string_view outline_hex, int outline_w, int x, int y) {
    const std::string content = build_ass_text(v_w, v_h, events, font_name, font_size, color_hex,
                                               outline_hex, outline_w, x, y);
    // An errno of zero is replaced by EIO, so the exception never carries a code that means
    // success.
    if (!write_file_atomically(path_ass, content)) {
        throw std::system_error(errno ? errno : EIO, std::generic_category(),
                                "cannot write " + path_to_utf8(path_ass));
    }
}

// Tries "ts_100.ass", then "ts_100_1.ass" and so on up to "ts_100_9999.ass" for seconds = 100. A
// taken name is learnt from the attempt to create the file, not from a check beforehand. Any other
// error is thrown at once, as a new name would not cure it. The caller gets the path and has to
// remove the file itself.
std::filesystem::path write_temp_ass_file(std::string_view content,
                                          const std::filesystem::path& dir, std::int64_t seconds) {
    constexpr int MAX_VARIANTS = 10000;
    const std::string stem = "ts_" + std::to_string(seconds);
    for (int k = 0; k < MAX_VARIANTS; ++k) {
        const auto path = dir / (k == 0 ? stem + ".ass" : stem + "_" + std::to_string(k) + ".ass");
        const std::error_code error = write_new_file(path, content);
        if (error == std::errc::file_exists) {
            continue;
        }
        if (error) {
            throw std::system_error(error, "cannot write " + path_to_utf8(path));
        }
        return path;
    }
    throw std::system_error(std::make_error_code(std::errc::file_exists),
                            "no free name for " + path_to_utf8(dir / (stem + ".ass")));
}

// Calls within the same second share a stem and are told apart by the numbered suffix.
std::filesystem::path write_temp_ass_file(std::string_view content) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count();
    return write_temp_ass_file(content, std::filesystem::temp_directory_path(), seconds);
}

}  // namespace vt
