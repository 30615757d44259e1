/*
 * Checks how the user's settings travel between a UserSettings value, its JSON text and the file
 * on disk. The round-trip tests save into a temporary root, load from the same root and compare
 * whole values, so one lost field fails the comparison. The table of broken texts goes straight to
 * the parser and tells two outcomes apart: a text that is refused as a whole and gives the
 * defaults, and a readable object in which bad values are refused key by key while the good ones
 * are kept. The remaining tests pin the written form: key order, colour notation and decimals.
 */
#include "settings/user_settings.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "base/paths.hpp"
#include "tests/notice/state_files.hpp"
#include "tests/support/test_support.hpp"

namespace vt {

// Failures show the settings as the file would hold them.
void PrintTo(const UserSettings& s, std::ostream* os) {
    *os << user_settings_text(s);
}

namespace {

namespace fs = std::filesystem;
using test::linux_env;
using test::read_bytes;
using test::state_file_in;
using test::TempDir;
using test::write_bytes;

// Derived from the state file's path, so the tests expect the two files to be neighbours in one
// folder; the directory count in the save test relies on that.
fs::path settings_file_in(const fs::path& root) {
    return state_file_in(root).parent_path() / "settings.json";
}

// `depth` nested arrays around 0.
std::string nested_arrays(int depth) {
    // A depth of 2 gives "[[0]]". Brackets are added by count, not by recursion, so a depth of
    // 200000 costs the test nothing but a long string.
    return std::string(static_cast<std::size_t>(depth), '[') + "0" +
           std::string(static_cast<std::size_t>(depth), ']');
}

// Dumping through the JSON library adds the surrounding quotes and escapes backslashes or quotes
// in the path. The result can therefore be spliced into a JSON text as a complete value, with no
// quotes around it there.
std::string json_text(const fs::path& p) {
    return nlohmann::json(path_to_utf8(p)).dump();
}

// Every value away from its default, with a real font file and an existing folder.
UserSettings changed_settings(const fs::path& folder) {
    // A field left at its default here would hide a save or load that drops it, since the loaded
    // value would match anyway. The tests compare only the whole struct with the defaults, so a
    // new setting has to be added here by hand.
    UserSettings s;
    s.time_format = "%Y年%m月%d日 %H:%M";
    s.position_mode = PositionMode::BottomRight;
    s.position = {-15, 1234};
    s.font_scale = 2.75;
    s.point_size = 48;
    s.font = {test::noto_sans_cjk(), 2};
    s.font_name = "NotoSansCJK-Regular (Noto Sans CJK SC)";
    // Stored blue, green, red: 10, 200, 30 is written to the file as "#1EC80A", with red 30 (1E)
    // first.
    s.color = {10, 200, 30};
    s.stroke_color = {255, 1, 128};
    s.stroke_width = 3;
    s.weekday_enabled = true;
    s.weekday_after_date = true;
    s.custom_after_date = true;
    // Mixes non-ASCII characters with a tab and double quotes, which JSON has to escape, so the
    // round trip also covers escaping.
    s.custom_text = "工地 A\t\"东门\"";
    s.separator = "\n";
    s.jagged_strength = 7;
    s.box = {true, {0, 0, 255}, 45, 12};
    s.shadow = {true, 6};
    s.output_mode = OutputMode::Mkv;
    s.keep_ext = false;
    s.read_capture_time_on_select = false;
    s.clock_offset = "+1 天 -08:00:00";
    s.camera_local_time = true;
    s.preview_box = {1600, 900};
    s.preview_zoom = 137.5;
    // Has to be a folder that exists while the settings are loaded, because a path that is not a
    // folder is refused on reading.
    s.last_input_folder = folder;
    // Negative coordinates are valid for a window, as with a second screen to the left of the main
    // one.
    s.main_window_at = IntPair{-1912, 31};
    s.preview_window_at = IntPair{940, -8};
    return s;
}

TEST(UserSettings, EveryValueSurvivesSaveAndLoad) {
    TempDir root;
    const auto env = linux_env(root.path());
    const UserSettings saved = changed_settings(root.path());
    // Guards the test itself: if the saved settings equalled the defaults, a load that read
    // nothing would still pass the comparison below.
    ASSERT_NE(saved, UserSettings{});
    ASSERT_TRUE(save_user_settings(saved, env));

    const LoadedSettings loaded = load_user_settings(env);
    EXPECT_TRUE(loaded.file_read);
    EXPECT_TRUE(loaded.refused.empty());
    EXPECT_EQ(loaded.values, saved);
    EXPECT_EQ(get_user_settings_path(env), settings_file_in(root.path()));
}

// A missing file reports file_read as false, like an unreadable one, and lists no refused keys;
// the caller gets usable defaults in either case.
TEST(UserSettings, MissingFileGivesTheDefaults) {
    TempDir root;
    const LoadedSettings loaded = load_user_settings(linux_env(root.path()));
    EXPECT_FALSE(loaded.file_read);
    EXPECT_TRUE(loaded.refused.empty());
    EXPECT_EQ(loaded.values, UserSettings{});
}

// Saves twice on purpose: the first save creates the file so that it has a mode to keep, the
// second replaces its contents with different ones.
TEST(UserSettings, SavingLeavesTheStateFileAloneAndKeepsTheSettingsFileMode) {
    TempDir root;
    const auto env = linux_env(root.path());
    // Holds a key of no meaning to the settings, and is compared byte for byte at the end, so even
    // a rewrite with equal content but other spacing would show.
    const std::string state = "{\"notice_accepted\": true, \"notice_version\": 1, \"x\": [1]}";
    write_bytes(state_file_in(root.path()), state);
    ASSERT_TRUE(save_user_settings(UserSettings{}, env));
    const fs::path file = settings_file_in(root.path());
#ifndef _WIN32  // Windows files have no mode bits
    ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
#endif

    ASSERT_TRUE(save_user_settings(changed_settings(root.path()), env));
#ifndef _WIN32
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    // The mask drops the file type bits that st_mode also carries and leaves the permissions.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
#endif
    EXPECT_EQ(read_bytes(state_file_in(root.path())), state);
    // Nothing but the two files: no temporary file is left behind.
    int entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(file.parent_path())) {
        ++entries;
    }
    EXPECT_EQ(entries, 2);
}

// The text lacks its closing brace, so it is refused as a whole. The save must then write a
// complete new file: loading it again refuses nothing, which shows that the bad "x" and 99 were
// not carried over.
TEST(UserSettings, ABrokenFileIsReplacedByTheNextSave) {
    TempDir root;
    const auto env = linux_env(root.path());
    write_bytes(settings_file_in(root.path()),
                R"({"position_x": "x", "jagged_strength": 99, "position_y": 77)");
    LoadedSettings loaded = load_user_settings(env);
    ASSERT_FALSE(loaded.file_read);
    // Moves one value after the failed load, so that the second load has something to bring back
    // besides what the first one returned.
    loaded.values.position.x = 5;
    ASSERT_TRUE(save_user_settings(loaded.values, env));

    const LoadedSettings again = load_user_settings(env);
    EXPECT_TRUE(again.file_read);
    EXPECT_TRUE(again.refused.empty());
    EXPECT_EQ(again.values, loaded.values);
}

// One row of the table: a text, and what parsing it must give. The expected settings are not
// spelled out; they are the defaults after `kept` has been applied, so a row names just the values
// that survive.
struct BrokenCase {
    const char* name;
    std::string text;
    bool read;                                // the file counts as a settings object
    std::vector<std::string> refused;         // keys refused, in file order
    std::function<void(UserSettings&)> kept;  // the good values the file also holds
};

TEST(UserSettings, BrokenFilesFallBackValueByValue) {
    // Must live until the loop ends: the JSON texts name this folder, and a row's lambda captures
    // it by reference and reads its path when called.
    TempDir folder;
    const std::string font = json_text(test::dejavu_sans());
    // Never created, so the path is well formed but leads to no file.
    const std::string gone = json_text(folder / "gone.ttf");
    const std::string a_file = json_text(test::dejavu_sans());
    const std::string a_folder = json_text(folder.path());
    const auto nothing = [](UserSettings&) {};

    // The enclosing object counts as one level of nesting: MAX_SETTINGS_DEPTH - 1 arrays inside it
    // just fit, and one more makes the whole text unread. Numbers fail in two ways: 3000000000 is
    // valid JSON but beyond a 32-bit int, so just its key is refused, while 1e999 overflows a
    // double and the whole text is lost. A whole-number setting refuses 2.0 as well as 20.5, yet a
    // decimal setting takes 200 without a point.
    const BrokenCase cases[] = {
        {"empty file", "", false, {}, nothing},
        {"not JSON", "{oops", false, {}, nothing},
        {"cut short", R"({"position_x": 7, "position_y": )", false, {}, nothing},
        {"top level a list", R"([{"position_x": 7}])", false, {}, nothing},
        {"top level a text", R"("settings")", false, {}, nothing},
        {"top level null", "null", false, {}, nothing},
        {"ill-formed UTF-8",
         "{\"custom_text\": \"\xff\xfe\", \"position_x\": 7}",
         false,
         {},
         nothing},
        {"nested far too deep",
         R"({"position_x": 7, "extra": )" + nested_arrays(200000) + "}",
         false,
         {},
         nothing},
        {"nested one past the limit",
         R"({"position_x": 7, "extra": )" + nested_arrays(MAX_SETTINGS_DEPTH) + "}",
         false,
         {},
         nothing},
        {"nested up to the limit",
         R"({"position_x": 7, "extra": )" + nested_arrays(MAX_SETTINGS_DEPTH - 1) + "}",
         true,
         {},
         [](UserSettings& s) { s.position.x = 7; }},
        {"larger than any settings file",
         R"({"position_x": 7, "custom_text": ")" + std::string(MAX_SETTINGS_FILE_BYTES, 'a') +
             "\"}",
         false,
         {},
         nothing},
        {"wrong types",
         R"({"time_format": 5, "position_x": "20", "keep_ext": 1, "color": [255, 0, 0],
             "custom_text": null, "weekday_enabled": "true", "preview_box": [960, 540],
             "position_y": 33})",
         true,
         {"time_format", "position_x", "keep_ext", "color", "custom_text", "weekday_enabled",
          "preview_box"},
         [](UserSettings& s) { s.position.y = 33; }},
        {"a correction that does not read",
         R"({"clock_offset": "-8 小时", "camera_local_time": "yes", "position_y": 33})",
         true,
         {"clock_offset", "camera_local_time"},
         [](UserSettings& s) { s.position.y = 33; }},
        {"a correction that reads",
         R"({"clock_offset": "-08:00:00"})",
         true,
         {},
         [](UserSettings& s) { s.clock_offset = "-08:00:00"; }},
        {"numbers out of range",
         R"({"jagged_strength": 11, "preview_zoom": 49.9, "point_size": -1,
             "stroke_width": 2049, "font_scale": 0, "position_x": 3000000000,
             "position_y": -2147483649, "separator": ""})",
         true,
         {"jagged_strength", "preview_zoom", "point_size", "stroke_width", "font_scale",
          "position_x", "position_y"},
         [](UserSettings& s) { s.separator = ""; }},
        {"limits themselves",
         R"({"preview_zoom": 200, "point_size": 2048, "stroke_width": 0, "font_scale": 64,
             "position_x": -2147483648, "jagged_strength": 0})",
         true,
         {},
         [](UserSettings& s) {
             // The text also sets stroke_width and jagged_strength to 0. They are not repeated
             // here, so the row holds only while their defaults are 0.
             s.preview_zoom = 200;
             s.point_size = 2048;
             s.font_scale = 64;
             s.position.x = -2147483648;
         }},
        {"where the windows were: a second screen on the left, none kept",
         R"({"main_window_at": [-1920, 40], "preview_window_at": null})",
         true,
         {},
         [](UserSettings& s) {
             // The null for the preview window is accepted as "no position kept" and is not listed
             // as refused, unlike the null for custom_text in the wrong types row.
             s.main_window_at = IntPair{-1920, 40};
         }},
        {"where the windows were: not a pair of whole numbers within reach",
         R"({"main_window_at": [1, 2, 3], "preview_window_at": [0, 1000001]})",
         true,
         {"main_window_at", "preview_window_at"},
         nothing},
        {"where the windows were: as text, or in halves",
         R"({"main_window_at": "10,20", "preview_window_at": [1.5, 2]})",
         true,
         {"main_window_at", "preview_window_at"},
         nothing},
        {"box and shadow out of range",
         R"({"box_opacity": 101, "box_padding": -1, "shadow_offset": 51, "box_color": "black",
             "box_enabled": true, "shadow_enabled": true})",
         true,
         {"box_opacity", "box_padding", "shadow_offset", "box_color"},
         [](UserSettings& s) {
             // The switches are kept although their neighbours in the same group are refused: a
             // group is not dropped for one bad member.
             s.box.enabled = true;
             s.shadow.enabled = true;
         }},
        {"box and shadow at their limits",
         R"({"box_opacity": 0, "box_padding": 200, "shadow_offset": 50, "box_color": "#FF8000"})",
         true,
         {},
         [](UserSettings& s) {
             s.box.opacity = 0;
             s.box.padding = 200;
             s.shadow.offset = 50;
             // "#FF8000" has red FF, green 80 and blue 00, which the struct holds in reverse.
             s.box.color = {0, 0x80, 0xFF};
         }},
        {"not a whole number",
         R"({"position_x": 20.5, "stroke_width": 2.0, "preview_zoom": 75.5})",
         true,
         {"position_x", "stroke_width"},
         [](UserSettings& s) { s.preview_zoom = 75.5; }},
        {"a number beyond any decimal",
         R"({"font_scale": 1e999, "position_x": 7})",
         false,
         {},
         nothing},
        {"choices the controls do not offer",
         R"({"position_mode": " 左上", "output_mode": "mp4", "preview_box": "800x600",
             "keep_ext": false})",
         true,
         {"position_mode", "output_mode", "preview_box"},
         [](UserSettings& s) { s.keep_ext = false; }},
        {"choices the controls offer",
         R"({"position_mode": "左下", "output_mode": "MKV", "preview_box": "1920x1080"})",
         true,
         {},
         [](UserSettings& s) {
             s.position_mode = PositionMode::BottomLeft;
             s.output_mode = OutputMode::Mkv;
             s.preview_box = {1920, 1080};
         }},
        {"colours not in #RRGGBB",
         R"({"color": "#12345", "stroke_color": "#GG0000", "custom_text": "#00ff7F"})",
         true,
         {"color", "stroke_color"},
         [](UserSettings& s) { s.custom_text = "#00ff7F"; }},
        {"colours in any case",
         R"({"color": "#00ff7F", "stroke_color": "#ABCDEF"})",
         true,
         {},
         [](UserSettings& s) {
             // "#00ff7F" gives blue 7f, green ff, red 00; upper and lower case digits may be mixed
             // within one colour.
             s.color = {0x7f, 0xff, 0x00};
             s.stroke_color = {0xef, 0xcd, 0xab};
         }},
        {"a font that no longer exists",
         R"({"font_path": )" + gone + R"(, "font_name": "gone"})",
         true,
         {"font_path"},
         [](UserSettings& s) { s.font_name = "gone"; }},
        {"a font path that is a folder, a folder that is a file",
         R"({"font_path": )" + a_folder + R"(, "last_input_folder": )" + a_file + "}",
         true,
         {"font_path", "last_input_folder"},
         nothing},
        {"an existing font and folder",
         R"({"font_path": )" + font + R"(, "last_input_folder": )" + a_folder + "}",
         true,
         {},
         [&](UserSettings& s) {
             // The text has no face index, so the index stays at its default beside the new file.
             s.font.file = test::dejavu_sans();
             s.last_input_folder = folder.path();
         }},
        {"empty paths mean the defaults",
         R"({"font_path": "", "last_input_folder": ""})",
         true,
         {},
         nothing},
        {"keys the program does not know",
         R"({"future": {"a": [1, 2]}, "input_path": "/x.mp4", "start_time": "2020-01-01",
             "separator": " | "})",
         true,
         {},
         [](UserSettings& s) { s.separator = " | "; }},
    };
    for (const BrokenCase& c : cases) {
        SCOPED_TRACE(c.name);
        const LoadedSettings loaded = parse_user_settings(c.text);
        EXPECT_EQ(loaded.file_read, c.read);
        // Compared as lists, so a key reported twice, or out of the order of the text, fails too.
        EXPECT_EQ(loaded.refused, c.refused);
        // Starts from fresh defaults for each row, so nothing leaks from one case into the next.
        UserSettings expected;
        c.kept(expected);
        EXPECT_EQ(loaded.values, expected);
    }
}

TEST(UserSettings, FileTextHoldsEveryKeptValueAndNothingElse) {
    TempDir folder;
    const UserSettings s = changed_settings(folder.path());
    // Parsed as ordered_json because the plain json type sorts its keys by name, which would lose
    // the written order that is compared below.
    const auto doc = nlohmann::ordered_json::parse(user_settings_text(s));
    std::vector<std::string> keys;
    for (const auto& [key, value] : doc.items()) {
        keys.push_back(key);
    }
    // The exact keys in file order. Adding, renaming or moving a setting in the written text means
    // changing this list as well. Some fields spread over several keys: the position becomes
    // position_x and position_y, the font a path and a face index.
    const std::vector<std::string> expected = {"time_format",
                                               "position_mode",
                                               "position_x",
                                               "position_y",
                                               "font_scale",
                                               "point_size",
                                               "font_path",
                                               "font_face_index",
                                               "font_name",
                                               "color",
                                               "stroke_color",
                                               "stroke_width",
                                               "weekday_enabled",
                                               "weekday_after_date",
                                               "custom_after_date",
                                               "custom_text",
                                               "separator",
                                               "jagged_strength",
                                               "box_enabled",
                                               "box_color",
                                               "box_opacity",
                                               "box_padding",
                                               "shadow_enabled",
                                               "shadow_offset",
                                               "output_mode",
                                               "keep_ext",
                                               "clock_offset",
                                               "camera_local_time",
                                               "read_capture_time_on_select",
                                               "preview_box",
                                               "preview_zoom",
                                               "last_input_folder",
                                               "main_window_at",
                                               "preview_window_at"};
    EXPECT_EQ(keys, expected);
    // Colours as the user knows them (red first), not in the frames' order.
    EXPECT_EQ(doc["color"], "#1EC80A");
    // Stored as 255, 1, 128 and written backwards: 128 is 80, 1 is 01 with its leading zero, 255
    // is FF.
    EXPECT_EQ(doc["stroke_color"], "#8001FF");
    // Non-ASCII characters are written as they are.
    EXPECT_NE(user_settings_text(s).find("工地"), std::string::npos);
}

struct DecimalCase {
    double value;
    const char* text;
};

// The text is the short form a person would type, not the full binary expansion: 0.1 stays "0.1".
// Whole values keep a ".0", so 100 gives "100.0", and very small ones switch to an exponent of at
// least two digits, as in "1e-07".
TEST(UserSettings, DecimalsReadBackAsTyped) {
    const DecimalCase cases[] = {{1.0, "1.0"},   {1.5, "1.5"}, {100, "100.0"},  {0.1, "0.1"},
                                 {2.75, "2.75"}, {-3, "-3.0"}, {1e-7, "1e-07"}, {137.5, "137.5"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(decimal_text(c.value), c.text);
    }
}

}  // namespace
}  // namespace vt
