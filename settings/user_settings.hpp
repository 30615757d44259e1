#pragma once
// The user's settings kept between runs (settings.json beside the notice's state file): the
// style and text options, the output mode, the preview's box and zoom, the folder of the
// last input and where the windows were. No widgets here; the application reads and writes its
// controls from a UserSettings value.

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/font_face.hpp"
#include "base/limits.hpp"
#include "base/modes.hpp"
#include "base/types.hpp"
#include "base/user_folder.hpp"
#include "text/time_format.hpp"

namespace vt {

// The preview box sizes the size list offers, in the order it shows them.
inline constexpr std::array<const char*, 4> PREVIEW_BOX_SIZES = {"960x540", "1280x720", "1600x900",
                                                                 "1920x1080"};

// A kept value must meet the limits of base/limits.hpp to be taken (beyond them the program
// draws the same as at the limit, so a larger value can only come from a damaged or hostile
// file).
// A settings file larger than this is not read at all.
inline constexpr std::size_t MAX_SETTINGS_FILE_BYTES = MAX_KEPT_FILE_BYTES;
// A settings file nested deeper than this is not read at all: arrays and objects, the top
// level counting as one ({"a": []} is two deep). The state file's bound.
inline constexpr int MAX_SETTINGS_DEPTH = MAX_STATE_DEPTH;

// What is kept. Defaults are the program's start-up values.
struct UserSettings {
    std::string time_format{DEFAULT_TIME_FORMAT};
    PositionMode position_mode = PositionMode::Custom;  // kept as its label
    IntPair position{20, 40};
    double font_scale = 1.0;
    int point_size = 0;
    // The font the user chose (from the list or a file), with its face; empty: none chosen,
    // so each start picks its own default.
    FontFace font;
    // The name selected in the font list; empty: none.
    std::string font_name;
    Bgr color{255, 255, 255};
    Bgr stroke_color{0, 0, 0};
    int stroke_width = 0;
    bool weekday_enabled = false;
    bool weekday_after_date = false;
    bool custom_after_date = false;
    std::string custom_text;
    std::string separator = " ";
    int jagged_strength = 0;
    // "底框" and "阴影": off unless the user turned them on.
    CaptionBox box;
    CaptionShadow shadow;
    OutputMode output_mode = OutputMode::BurnIn;  // kept as its label
    bool keep_ext = true;
    // "选择视频时读取拍摄时间": a new input's capture time becomes the start time.
    bool read_capture_time_on_select = true;
    // "时间校正" as typed (text/clock_entries.hpp); a text that does not read is not kept.
    std::string clock_offset = "0";
    // A creation time is read as the camera's local time ("按相机本地时间").
    bool camera_local_time = false;
    IntPair preview_box{960, 540};
    double preview_zoom = 100;
    // Where the open-file dialog starts; empty: the dialog's own default.
    std::filesystem::path last_input_folder;
    // Where the user left the windows, in the windows' own pixels: the main window's frame
    // (its top-left corner) and the preview's inside; nothing: where the program puts them.
    // Kept as [x, y], or null. The program takes them only where they fit the screen it finds.
    std::optional<IntPair> main_window_at;
    std::optional<IntPair> preview_window_at;

    friend bool operator==(const UserSettings&, const UserSettings&) = default;
};

// The result of reading the settings file: the values (defaults where the file had nothing
// usable) and the keys whose stored value was refused (wrong type, out of range, a font file
// or folder that no longer exists), in file order. Keys the program does not know are ignored
// and not listed.
struct LoadedSettings {
    UserSettings values;
    std::vector<std::string> refused;
    // False when the file was missing, unreadable, too large, too deep or not a JSON object;
    // then every value is a default.
    bool file_read = false;
    // True when the file stated the font's face index (files written before the index was
    // kept do not); without it values.font.index is 0 and the reader picks the face (see
    // kept_font_face).
    bool font_face_stated = false;
};

// get_user_config_dir(env) / "settings.json".
std::filesystem::path get_user_settings_path(
    const UserStateEnv& env = UserStateEnv::from_process());

// Reads the settings from `text` (the file's content). Each value is taken only when it has
// the stored type and meets the limit its control sets; otherwise its default stands. Never
// throws except std::bad_alloc.
LoadedSettings parse_user_settings(std::string_view text);

// Reads the settings file (see parse_user_settings); a missing, unreadable or oversized file
// gives the defaults. Never throws except std::bad_alloc.
LoadedSettings load_user_settings(const UserStateEnv& env = UserStateEnv::from_process());

// The settings as the file holds them: a JSON object in UTF-8 with two-space indentation.
std::string user_settings_text(const UserSettings& settings);

// Writes every value to the settings file, replacing it atomically and keeping its
// permissions (as the state file is written). The notice's state file is not touched. Returns
// false on any failure; never throws.
bool save_user_settings(const UserSettings& settings,
                        const UserStateEnv& env = UserStateEnv::from_process());

// "#RRGGBB" (upper-case hex) for a colour, and back; nothing unless exactly that form.
std::string color_text(Bgr color);
std::optional<Bgr> parse_color_text(std::string_view text);

// "960x540" for a box size, and back: parse_box_size reads any width "x" height of positive
// integers, parse_box_size_text only one of PREVIEW_BOX_SIZES. Nothing for other text.
std::string box_size_text(IntPair box);
std::optional<IntPair> parse_box_size(std::string_view text);
std::optional<IntPair> parse_box_size_text(std::string_view text);

// A decimal as a scripting language prints it: the shortest text that reads back to the same
// number, with ".0" added to a whole number ("1.0", "1.5", "100.0").
std::string decimal_text(double value);

}  // namespace vt
