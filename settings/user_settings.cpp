/*
 * Keeps the user's settings in a JSON file and reads them back one value at a time. Both
 * directions walk the table that fields() builds: loading checks the file's size, then the text's
 * nesting, then hands each known key to its reader, while saving calls each writer in turn and
 * replaces the file atomically. A refused value costs only its own key, which is reported by name,
 * and the rest still load. The functions at the end convert colours, box sizes and decimals to and
 * from text.
 */
#include "settings/user_settings.hpp"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <functional>
#include <limits>
#include <system_error>

#include <nlohmann/json.hpp>

#include "base/atomic_file.hpp"
#include "base/numbers.hpp"
#include "base/paths.hpp"
#include "text/clock_entries.hpp"

namespace vt {
namespace fs = std::filesystem;
using nlohmann::ordered_json;

namespace {

constexpr const char* SETTINGS_FILE_NAME = "settings.json";

// Stops the parse at the first container nested deeper than the limit, before any of it is
// built (the document's copy and dump recurse once per level).
class DepthCheck : public nlohmann::json_sax<ordered_json> {
public:
    // Scalars open no container, so they pass without touching the depth.
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    // Returning false makes the parser stop at once. The count goes up before it is compared, so
    // the outermost container is depth 1 and one at exactly MAX_SETTINGS_DEPTH still passes.
    bool start_object(std::size_t) override { return ++depth_ <= MAX_SETTINGS_DEPTH; }
    bool key(string_t&) override { return true; }
    // The comma keeps the count balanced and answers true whatever the new depth is; returning the
    // decremented value itself would stop the parse when the outermost container closes at 0.
    bool end_object() override { return --depth_, true; }
    bool start_array(std::size_t) override { return ++depth_ <= MAX_SETTINGS_DEPTH; }
    bool end_array() override { return --depth_, true; }
    // Malformed text ends the check with false too, so the caller sees one answer for broken and
    // for too deeply nested text.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;
    }

private:
    // Containers open at this point of the parse. Siblings do not add up: [[],[]] reaches 2, not
    // 3.
    int depth_ = 0;
};

bool nested_within_limit(std::string_view text) {
    DepthCheck check;
    // Strict parsing also refuses anything but whitespace after the document's end, so two objects
    // in a row fail here.
    return ordered_json::sax_parse(text, &check, nlohmann::detail::input_format_t::json,
                                   /*strict=*/true);
}

std::optional<std::string> text_of(const ordered_json& v) {
    // The type is tested first because get() throws on a mismatch, while the readers here report a
    // refusal as an empty optional.
    if (!v.is_string()) {
        return std::nullopt;
    }
    return v.get<std::string>();
}

std::optional<bool> flag_of(const ordered_json& v) {
    if (!v.is_boolean()) {
        return std::nullopt;
    }
    return v.get<bool>();
}

// A JSON integer (a whole float such as 20.0 is refused: the entries hold integers) within
// [lo, hi].
std::optional<int> int_of(const ordered_json& v, long long lo, long long hi) {
    long long value = 0;
    if (v.is_number_integer()) {
        value = v.get<std::int64_t>();
    } else if (v.is_number_unsigned()) {
        const auto u = v.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(hi)) {
            return std::nullopt;
        }
        value = static_cast<long long>(u);
    } else {
        return std::nullopt;
    }
    if (value < lo || value > hi) {
        return std::nullopt;
    }
    // The cast loses nothing as long as the caller's bounds lie within int, which the range test
    // above then enforces.
    return static_cast<int>(value);
}

// A finite JSON number within [lo, hi] (integers count).
std::optional<double> decimal_of(const ordered_json& v, double lo, double hi) {
    if (!v.is_number()) {
        return std::nullopt;
    }
    const double d = v.get<double>();
    // NaN compares false with both bounds, so the range test alone would let it through; isfinite
    // is what turns it away.
    if (!std::isfinite(d) || d < lo || d > hi) {
        return std::nullopt;
    }
    return d;
}

// A path stored as UTF-8 text that names an existing file (or folder) now; an empty text is
// the empty path (nothing chosen).
std::optional<fs::path> existing_of(const ordered_json& v, bool folder) {
    const auto t = text_of(v);
    if (!t) {
        return std::nullopt;
    }
    if (t->empty()) {
        return fs::path();
    }
    const fs::path p = path_from_utf8(*t);
    // With an error_code the file system reports failure through `ec` instead of throwing, so a
    // path that cannot be examined is refused like one that does not exist.
    std::error_code ec;
    const bool ok = folder ? fs::is_directory(p, ec) : fs::is_regular_file(p, ec);
    if (!ok || ec) {
        return std::nullopt;
    }
    return p;
}

// A colour stored as "#RRGGBB".
std::optional<Bgr> colour_of(const ordered_json& v) {
    const auto t = text_of(v);
    return t ? parse_color_text(*t) : std::nullopt;
}

// Where a window was: null (nothing kept) or [x, y], each within a million pixels of the
// origin, which no screen reaches.
constexpr int MAX_WINDOW_COORDINATE = 1000000;
// The two optionals mean different things: an empty outer one is a refused value, while a filled
// outer one holding an empty inner one is an accepted null. That is why the null case below
// returns std::optional<IntPair>() and not std::nullopt, which would read as a refusal.
std::optional<std::optional<IntPair>> window_at_of(const ordered_json& v) {
    if (v.is_null()) {
        return std::optional<IntPair>();
    }
    if (!v.is_array() || v.size() != 2) {
        return std::nullopt;
    }
    const auto x = int_of(v[0], -MAX_WINDOW_COORDINATE, MAX_WINDOW_COORDINATE);
    const auto y = int_of(v[1], -MAX_WINDOW_COORDINATE, MAX_WINDOW_COORDINATE);
    if (!x || !y) {
        return std::nullopt;
    }
    return std::optional<IntPair>(IntPair{*x, *y});
}

// Writes the two shapes window_at_of accepts, null or [x, y]; a change to one needs the same
// change in the other.
ordered_json window_at_json(const std::optional<IntPair>& at) {
    return at ? ordered_json::array({at->x, at->y}) : ordered_json(nullptr);
}

std::string utf8_of(const fs::path& p) {
    return path_to_utf8(p);
}

// The full int range in the wider type int_of takes its bounds in, for entries with no narrower
// limit of their own.
constexpr long long INT_LO = std::numeric_limits<int>::min();
constexpr long long INT_HI = std::numeric_limits<int>::max();

// One kept value: its key, how it is read into the settings (false: refused) and how it is
// written from them. The one list both directions use, so a value cannot be kept one way only.
struct Field {
    const char* key;
    std::function<bool(const ordered_json&, UserSettings&)> read;
    std::function<ordered_json(const UserSettings&)> write;
};

// Stores what `reader` makes of `v`, and leaves `target` untouched when the reader refuses. Only
// one optional layer is removed: for a window position, whose reader returns an optional of an
// optional, a null in the file still arrives as an empty position and counts as accepted.
template <typename T, typename Reader>
bool take(const ordered_json& v, T& target, Reader reader) {
    auto value = reader(v);
    if (!value) {
        return false;
    }
    target = std::move(*value);
    return true;
}

// The table is built on the first call and shared afterwards. Each entry pairs a reader with a
// writer for the same member, so a new setting needs one entry here, and its reader has to accept
// the form its writer produces or the value is refused on the next load.
const std::vector<Field>& fields() {
    static const std::vector<Field> list = {
        {"time_format", [](auto& v, auto& s) { return take(v, s.time_format, text_of); },
         [](auto& s) { return ordered_json(s.time_format); }},
        {"position_mode",
         [](auto& v, auto& s) {
             return take(v, s.position_mode, [](auto& j) {
                 const auto t = text_of(j);
                 // The mode is kept as its label text, so position_mode_label and
                 // position_mode_of_label have to agree for a saved mode to load again.
                 return t ? position_mode_of_label(*t) : std::nullopt;
             });
         },
         [](auto& s) { return ordered_json(std::string(position_mode_label(s.position_mode))); }},
        {"position_x",
         [](auto& v, auto& s) {
             return take(v, s.position.x, [](auto& j) { return int_of(j, INT_LO, INT_HI); });
         },
         [](auto& s) { return ordered_json(s.position.x); }},
        {"position_y",
         [](auto& v, auto& s) {
             return take(v, s.position.y, [](auto& j) { return int_of(j, INT_LO, INT_HI); });
         },
         [](auto& s) { return ordered_json(s.position.y); }},
        {"font_scale",
         [](auto& v, auto& s) {
             return take(v, s.font_scale, [](auto& j) {
                 // The scale entry's reader takes any number, but no caption is drawn at 0.
                 const auto d = decimal_of(j, 0, MAX_FONT_SCALE);
                 return d && *d > 0 ? d : std::nullopt;
             });
         },
         [](auto& s) { return ordered_json(s.font_scale); }},
        {"point_size",
         [](auto& v, auto& s) {
             return take(v, s.point_size, [](auto& j) { return int_of(j, 0, MAX_CAPTION_PIXELS); });
         },
         [](auto& s) { return ordered_json(s.point_size); }},
        {"font_path",
         [](auto& v, auto& s) {
             // The file is looked for at load time, so a font moved or deleted since the save
             // refuses this entry and the font file already in the settings stays.
             return take(v, s.font.file, [](auto& j) { return existing_of(j, false); });
         },
         [](auto& s) { return ordered_json(utf8_of(s.font.file)); }},
        {"font_face_index",
         [](auto& v, auto& s) {
             return take(v, s.font.index,
                         [](auto& j) { return int_of(j, 0, MAX_FONT_FACE_INDEX); });
         },
         [](auto& s) { return ordered_json(s.font.index); }},
        {"font_name", [](auto& v, auto& s) { return take(v, s.font_name, text_of); },
         [](auto& s) { return ordered_json(s.font_name); }},
        {"color", [](auto& v, auto& s) { return take(v, s.color, colour_of); },
         [](auto& s) { return ordered_json(color_text(s.color)); }},
        {"stroke_color", [](auto& v, auto& s) { return take(v, s.stroke_color, colour_of); },
         [](auto& s) { return ordered_json(color_text(s.stroke_color)); }},
        {"stroke_width",
         [](auto& v, auto& s) {
             return take(v, s.stroke_width,
                         [](auto& j) { return int_of(j, 0, MAX_CAPTION_PIXELS); });
         },
         [](auto& s) { return ordered_json(s.stroke_width); }},
        {"weekday_enabled", [](auto& v, auto& s) { return take(v, s.weekday_enabled, flag_of); },
         [](auto& s) { return ordered_json(s.weekday_enabled); }},
        {"weekday_after_date",
         [](auto& v, auto& s) { return take(v, s.weekday_after_date, flag_of); },
         [](auto& s) { return ordered_json(s.weekday_after_date); }},
        {"custom_after_date",
         [](auto& v, auto& s) { return take(v, s.custom_after_date, flag_of); },
         [](auto& s) { return ordered_json(s.custom_after_date); }},
        {"custom_text", [](auto& v, auto& s) { return take(v, s.custom_text, text_of); },
         [](auto& s) { return ordered_json(s.custom_text); }},
        {"separator", [](auto& v, auto& s) { return take(v, s.separator, text_of); },
         [](auto& s) { return ordered_json(s.separator); }},
        {"jagged_strength",
         [](auto& v, auto& s) {
             return take(v, s.jagged_strength,
                         [](auto& j) { return int_of(j, 0, MAX_JAGGED_STRENGTH); });
         },
         [](auto& s) { return ordered_json(s.jagged_strength); }},
        {"box_enabled", [](auto& v, auto& s) { return take(v, s.box.enabled, flag_of); },
         [](auto& s) { return ordered_json(s.box.enabled); }},
        {"box_color", [](auto& v, auto& s) { return take(v, s.box.color, colour_of); },
         [](auto& s) { return ordered_json(color_text(s.box.color)); }},
        {"box_opacity",
         [](auto& v, auto& s) {
             return take(v, s.box.opacity, [](auto& j) { return int_of(j, 0, 100); });
         },
         [](auto& s) { return ordered_json(s.box.opacity); }},
        {"box_padding",
         [](auto& v, auto& s) {
             return take(v, s.box.padding, [](auto& j) { return int_of(j, 0, MAX_BOX_PADDING); });
         },
         [](auto& s) { return ordered_json(s.box.padding); }},
        {"shadow_enabled", [](auto& v, auto& s) { return take(v, s.shadow.enabled, flag_of); },
         [](auto& s) { return ordered_json(s.shadow.enabled); }},
        {"shadow_offset",
         [](auto& v, auto& s) {
             return take(v, s.shadow.offset,
                         [](auto& j) { return int_of(j, 0, MAX_SHADOW_OFFSET); });
         },
         [](auto& s) { return ordered_json(s.shadow.offset); }},
        {"output_mode",
         [](auto& v, auto& s) {
             return take(v, s.output_mode, [](auto& j) {
                 const auto t = text_of(j);
                 return t ? output_mode_of_label(*t) : std::nullopt;
             });
         },
         [](auto& s) { return ordered_json(std::string(output_mode_label(s.output_mode))); }},
        {"keep_ext", [](auto& v, auto& s) { return take(v, s.keep_ext, flag_of); },
         [](auto& s) { return ordered_json(s.keep_ext); }},
        {"clock_offset",
         [](auto& v, auto& s) {
             // The return type is spelled out because the two returns, std::nullopt and `t`, have
             // different types and could not be deduced together.
             return take(v, s.clock_offset, [](auto& j) -> std::optional<std::string> {
                 const auto t = text_of(j);
                 // The parse only decides whether the text is acceptable; the setting keeps the
                 // text as it was written, not the parsed offset.
                 if (!t || !parse_clock_offset(*t)) {
                     return std::nullopt;
                 }
                 return t;
             });
         },
         [](auto& s) { return ordered_json(s.clock_offset); }},
        {"camera_local_time",
         [](auto& v, auto& s) { return take(v, s.camera_local_time, flag_of); },
         [](auto& s) { return ordered_json(s.camera_local_time); }},
        {"read_capture_time_on_select",
         [](auto& v, auto& s) { return take(v, s.read_capture_time_on_select, flag_of); },
         [](auto& s) { return ordered_json(s.read_capture_time_on_select); }},
        {"preview_box",
         [](auto& v, auto& s) {
             return take(v, s.preview_box, [](auto& j) {
                 auto t = text_of(j);
                 // Only a size spelled as in PREVIEW_BOX_SIZES is accepted, so box_size_text has
                 // to produce that same spelling for a saved box to load.
                 return t ? parse_box_size_text(*t) : std::nullopt;
             });
         },
         [](auto& s) { return ordered_json(box_size_text(s.preview_box)); }},
        {"preview_zoom",
         [](auto& v, auto& s) {
             return take(v, s.preview_zoom,
                         [](auto& j) { return decimal_of(j, MIN_PREVIEW_ZOOM, MAX_PREVIEW_ZOOM); });
         },
         [](auto& s) { return ordered_json(s.preview_zoom); }},
        {"last_input_folder",
         [](auto& v, auto& s) {
             // A folder that is gone at load time, on an unplugged drive for instance, is refused
             // like a value of the wrong type.
             return take(v, s.last_input_folder, [](auto& j) { return existing_of(j, true); });
         },
         [](auto& s) { return ordered_json(utf8_of(s.last_input_folder)); }},
        {"main_window_at", [](auto& v, auto& s) { return take(v, s.main_window_at, window_at_of); },
         [](auto& s) { return window_at_json(s.main_window_at); }},
        {"preview_window_at",
         [](auto& v, auto& s) { return take(v, s.preview_window_at, window_at_of); },
         [](auto& s) { return window_at_json(s.preview_window_at); }},
    };
    return list;
}

}  // namespace

fs::path get_user_settings_path(const UserStateEnv& env) {
    return get_user_config_dir(env) / SETTINGS_FILE_NAME;
}

// Starts from the default settings and applies the document's entries over them. Keys that match
// no field are passed over and are not listed as refused, so a file holding extra keys still
// loads.
LoadedSettings parse_user_settings(std::string_view text) {
    LoadedSettings loaded;
    // The order matters: the size limit bounds the work of the depth check, and the depth check,
    // which builds nothing, has to pass before the real parse builds the document. The size is
    // tested here as well as in load_user_settings because this function also takes text that did
    // not come from there.
    if (text.size() > MAX_SETTINGS_FILE_BYTES || !nested_within_limit(text)) {
        return loaded;
    }
    const ordered_json doc = ordered_json::parse(text, nullptr, /*allow_exceptions=*/false);
    // With exceptions off, a failed parse gives a discarded value, which is not an object either,
    // so this one test covers it together with valid documents such as [] or 42.
    if (!doc.is_object()) {
        return loaded;
    }
    // Says that a settings object was found, not that anything in it was accepted: {} sets it too.
    loaded.file_read = true;
    for (const auto& [key, value] : doc.items()) {
        for (const Field& field : fields()) {
            if (key != field.key) {
                continue;
            }
            // A refused value leaves what an earlier duplicate of the key (or the default) set.
            UserSettings candidate = loaded.values;
            if (field.read(value, candidate)) {
                loaded.values = std::move(candidate);
                // The index alone cannot show whether the file gave it, since a stated value may
                // equal the default, so its presence is recorded apart. A refused index does not
                // count as stated.
                if (key == "font_face_index") {
                    loaded.font_face_stated = true;
                }
            } else {
                loaded.refused.push_back(key);
            }
        }
    }
    return loaded;
}

// A missing, oversized or unreadable file gives the plain defaults with nothing listed as refused,
// the same result as text that is not a settings object.
LoadedSettings load_user_settings(const UserStateEnv& env) {
    const fs::path path = get_user_settings_path(env);
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) {
        return {};
    }
    const auto size = fs::file_size(path, ec);
    // Checked before the buffer is allocated, so a huge file is never pulled into memory.
    if (ec || size > MAX_SETTINGS_FILE_BYTES) {
        return {};
    }
    // Binary mode keeps the bytes read in step with file_size. In text mode Windows turns each CR
    // LF into one LF, so the read would come up short and be taken for a failure.
    std::ifstream in(path, std::ios::binary);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // read() sets the fail state when it gets fewer bytes than asked for, so this catches a file
    // that did not open as well as one that shrank after its size was taken. An empty file passes
    // here and is turned down by the parse.
    if (!in) {
        return {};
    }
    return parse_user_settings(bytes);
}

std::string user_settings_text(const UserSettings& settings) {
    ordered_json doc = ordered_json::object();
    for (const Field& field : fields()) {
        // ordered_json keeps keys in the order they are inserted, so the file lists the settings
        // in the order of fields().
        doc[field.key] = field.write(settings);
    }
    // Invalid UTF-8 (a hand-edited text, a path from a foreign system) is written replaced,
    // not left to fail the whole save.
    return doc.dump(2, ' ', false, ordered_json::error_handler_t::replace) + "\n";
}

bool save_user_settings(const UserSettings& settings, const UserStateEnv& env) {
    // The path, the text and the write are all evaluated inside the try, so an exception from any
    // of them becomes the same false as a write that reports failure.
    try {
        return write_file_atomically(get_user_settings_path(env), user_settings_text(settings));
    } catch (...) {
        return false;
    }
}

// Writes red first although Bgr holds blue first, and each byte as its high four bits, then its
// low four. Red 255, green 128, blue 0 gives "#FF8000": 128 >> 4 is 8 and 128 & 15 is 0.
std::string color_text(Bgr color) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string out = "#";
    for (const std::uint8_t c : {color.r, color.g, color.b}) {
        out += HEX[c >> 4];
        out += HEX[c & 15];
    }
    return out;
}

std::optional<Bgr> parse_color_text(std::string_view text) {
    // The exact length refuses short forms such as "#FFF" and keeps all six digit reads below
    // inside the text.
    if (text.size() != 7 || text[0] != '#') {
        return std::nullopt;
    }
    std::uint8_t rgb[3];
    for (int i = 0; i < 3; ++i) {
        // The digit pairs start at offsets 1, 3 and 5, just past the '#'.
        const char* first = text.data() + 1 + 2 * i;
        // Both characters are tested because from_chars stops at the first one it cannot use and
        // still succeeds: "4G" would come out as 4. The cast is needed since isxdigit is undefined
        // for negative char values.
        if (!std::isxdigit(static_cast<unsigned char>(first[0])) ||
            !std::isxdigit(static_cast<unsigned char>(first[1]))) {
            return std::nullopt;
        }
        unsigned value = 0;
        std::from_chars(first, first + 2, value, 16);
        rgb[i] = static_cast<std::uint8_t>(value);
    }
    // The bytes were read red first and Bgr is filled blue first, so the order is reversed:
    // "#FF8000" becomes Bgr{0, 128, 255}.
    return Bgr{rgb[2], rgb[1], rgb[0]};
}

std::string box_size_text(IntPair box) {
    return std::to_string(box.x) + "x" + std::to_string(box.y);
}

std::optional<IntPair> parse_box_size(std::string_view text) {
    // The cut is at the first lowercase 'x', so "640x360" splits into 640 and 360, while "640X360"
    // has no cut and is refused.
    const auto cut = text.find('x');
    if (cut == std::string_view::npos) {
        return std::nullopt;
    }
    const auto w = parse_int(text.substr(0, cut));
    const auto h = parse_int(text.substr(cut + 1));
    // Both sides have to be positive; "0x360" parses as numbers but is no usable box.
    if (!w || !h || *w <= 0 || *h <= 0) {
        return std::nullopt;
    }
    return IntPair{*w, *h};
}

std::optional<IntPair> parse_box_size_text(std::string_view text) {
    for (std::string_view size : PREVIEW_BOX_SIZES) {
        // The comparison is on the text, not on the numbers, so another spelling of a listed size
        // does not match it.
        if (text == size) {
            return parse_box_size(size);
        }
    }
    return std::nullopt;
}

std::string decimal_text(double value) {
    char buffer[64];
    // Without a precision, to_chars writes the shortest text that reads back as the same double,
    // whatever the locale. That takes at most 24 characters, so the buffer cannot run out and only
    // the end pointer is used.
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    std::string out(buffer, end);
    // Marks a whole number as a decimal: 2 comes out of to_chars as "2" and leaves as "2.0". 0.5
    // already has its point, 1e+300 its exponent, and infinities and NaN are left as they are.
    if (std::isfinite(value) && out.find_first_of(".e") == std::string::npos) {
        out += ".0";
    }
    return out;
}

}  // namespace vt
