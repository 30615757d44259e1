/*
 * Compares the writer's ASS text with literals spelled out in full, so a change in spacing, field
 * order or rounding shows up. The larger tests build or write a whole script and check the header,
 * the style line and the dialogue lines together; the smaller ones pin the number, colour, time
 * and escaping texts those lines are made of. The last group covers the temporary file, whose name
 * must be free before anything is written. Each test that writes files works in its own temporary
 * folder, apart from the one for the default location.
 */
#include "export/ass_writer.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>

#include "base/paths.hpp"
#include "tests/support/test_support.hpp"

namespace vt {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps the byte order mark and line ends as they are on disk. A file that can't be
// opened reads as an empty string, so the comparison fails instead of throwing.
std::string read_bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Fixed to a play size of 1280 by 720 and without a WrapStyle line, so tests with another size or
// with laid-out captions spell out their own header.
const std::string HEADER_START =
    "\xEF\xBB\xBF[Script Info]\nScriptType: v4.00+\nPlayResX: 1280\nPlayResY: 720\n"
    "ScaledBorderAndShadow: yes\n\n[V4+ Styles]\n"
    "Format: Name,Fontname,Fontsize,PrimaryColour,SecondaryColour,OutlineColour,BackColour,Bold,"
    "Italic,Underline,StrikeOut,ScaleX,ScaleY,Spacing,Angle,BorderStyle,Outline,Shadow,Alignment,"
    "MarginL,MarginR,MarginV,Encoding\n";
// The first line feed ends the style line and the second leaves a blank one. Nothing follows
// "Text": each Dialogue line brings its own leading line feed, so a script has none at its end.
const std::string EVENTS_FORMAT =
    "\n\n[Events]\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text";

TEST(AssWriter, SmallFileByteForByte) {
    test::TempDir dir;
    const auto path = dir / "out.ass";
    // The temporary stream closes at the end of this statement, so the old bytes are on disk
    // before the writer opens the path. A writer that didn't truncate would leave a tail of x's.
    std::ofstream(path) << "old content that must go away, and is longer than the new file..."
                        << std::string(4000, 'x');
    // The second text mixes what is rewritten with what passes through: braces turn into
    // parentheses, the real line feed into \N, the typed \n gets a word joiner after its
    // backslash, and the tab stays.
    const std::vector<AssEvent> events = {
        {0, 1000, "2025-08-07 14:01:00"},
        {1000, 1500, "a{b}c 星期四\n第二行\\n\t!"},
    };
    build_ass_timeline_simple(path, 1280, 720, events, "Noto Sans CJK JP", 32, "#FF8000", "#000000",
                              2, 20, 40);
    const std::string expected =
        HEADER_START +
        "Style: st_time,Noto Sans CJK JP,32,&H0080FF&,&H000000FF,&H000000&,&H7F000000,0,0,0,0,100,"
        "100,0,0,1,2,0,7,10,10,10,1" +
        EVENTS_FORMAT +
        "\nDialogue: 0,0:00:00.00,0:00:01.00,st_time,,0,0,0,,{\\pos(20,40)}2025-08-07 14:01:00"
        "\nDialogue: 0,0:00:01.00,0:00:01.50,st_time,,0,0,0,,{\\pos(20,40)}"
        "a(b)c 星期四\\N第二行\\\xE2\x81\xA0n\t!";
    EXPECT_EQ(read_bytes(path), expected);
}

TEST(AssWriter, SizeAndOutlineAreClampedAndEmptyEventListEndsWithFormatLine) {
    // Size 6 is raised to 8 and outline -2 to 0; the empty colour and "#FFF" both give white. The
    // position (-5, 7) appears nowhere, since only dialogue lines carry it.
    const std::string text =
        build_ass_text(1280, 720, {}, "Microsoft YaHei", 6, "", "#FFF", -2, -5, 7);
    EXPECT_EQ(
        text,
        HEADER_START +
            "Style: st_time,Microsoft YaHei,8,&HFFFFFF&,&H000000FF,&HFFFFFF&,&H7F000000,0,0,0,0,"
            "100,100,0,0,1,0,0,7,10,10,10,1" +
            EVENTS_FORMAT);
}

// "底框" and "阴影" in the style line: an opaque box in the box's colour and opacity, as far
// around the text as its padding, and the shadow's depth; off, the plain style.
TEST(AssWriter, BoxAndShadowInTheStyle) {
    struct Case {
        const char* name;
        CaptionBox box;
        CaptionShadow shadow;
        std::string fields;  // OutlineColour ... Shadow
    };
    // ASS alpha counts transparency: 60 % opacity gives 255 * 0.4 = 102, hex 66, and 100 % gives
    // 00. With the box on, BorderStyle is 3 and the Outline field holds the padding (8) instead of
    // the stroke width (2). The switched-off entries still carry values, to show that the flag
    // decides.
    const Case cases[] = {
        {"neither",
         {false, {0, 0, 0}, 60, 8},
         {false, 3},
         "&H000000&,&H7F000000,0,0,0,0,100,100,0,0,1,2,0"},
        {"60 % black box",
         {true, {0, 0, 0}, 60, 8},
         {false, 3},
         "&H66000000,&H7F000000,0,0,0,0,100,100,0,0,3,8,0"},
        {"opaque orange box with a shadow",
         {true, {0, 0x80, 0xFF}, 100, 5},
         {true, 4},
         "&H000080FF,&H7F000000,0,0,0,0,100,100,0,0,3,5,4"},
        {"shadow only",
         {false, {0, 0, 0}, 60, 8},
         {true, 2},
         "&H000000&,&H7F000000,0,0,0,0,100,100,0,0,1,2,2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = build_ass_text(640, 360, {}, "DejaVu Sans", 24, "#FFFFFF",
                                                "#000000", 2, 20, 40, c.box, c.shadow);
        // The search takes in the fields on both sides of the varying ones, so a value that slips
        // into a neighbouring column fails too.
        EXPECT_NE(text.find("Style: st_time,DejaVu Sans,24,&HFFFFFF&,&H000000FF," + c.fields +
                            ",7,10,10,10,1\n"),
                  std::string::npos)
            << text;
    }
    // Opacity 0 is the other end of the scale: fully transparent, alpha FF.
    EXPECT_EQ(ass_colour_with_alpha({0x10, 0x20, 0x30}, 0), "&HFF102030");
}

// A laid-out track: the play size, no wrapping, the style's fractional size, outline and
// shadow (black at its opacity), the box as a drawing on the layer under the text, a run in
// another face or spacing opening with its tags, and every run's text escaped.
TEST(AssWriter, LaidOutCaptionsByteForByte) {
    AssCaptionLook look;
    look.font_name = "DejaVu Sans";
    look.font_size = 37.25;
    look.color = {0, 0x80, 0xFF};
    look.outline_color = {0, 0, 0};
    look.outline_width = 2;
    look.box = {true, {0x10, 0x20, 0x30}, 60, 8};
    look.shadow = {true, 3};
    // 70 % opacity leaves 255 * 0.3 = 76.5, which is written as 76, hex 4C, in the style's
    // BackColour.
    look.shadow_opacity = 70;
    // The first caption's opening run matches the style's face and size, so it needs only its
    // spacing tag; the next run changes face and size but not spacing. The second caption has an
    // empty box rectangle and so no drawing line, though the box is on. Its last run must write
    // \fsp0, or the 0.25 before it would carry over.
    const std::vector<AssCaption> captions = {
        {0,
         1000,
         {{"14:01:00 ", "DejaVu Sans", 37.25, 0.2}, {"星期四", "Noto Sans CJK SC", 46.336, 0.2}},
         {21, 27.875},
         {12, 32, 315, 42}},
        {1000,
         1500,
         {{"a{b}c\n", "DejaVu Sans", 37.25, 0.25}, {"x", "DejaVu Sans", 37.25, 0}},
         {-3.004, 0.004},
         {}},
    };
    // BorderStyle stays 1 with the box on, because here the box is a drawing: a 315 by 42
    // rectangle placed at (12,32). Its \bord0 and \shad0 cancel the style's outline and shadow,
    // which would otherwise be put around the rectangle as well.
    const std::string expected =
        "\xEF\xBB\xBF[Script Info]\nScriptType: v4.00+\nPlayResX: 640\nPlayResY: 360\n"
        "ScaledBorderAndShadow: yes\nWrapStyle: 2\n\n[V4+ Styles]\n"
        "Format: Name,Fontname,Fontsize,PrimaryColour,SecondaryColour,OutlineColour,BackColour,"
        "Bold,Italic,Underline,StrikeOut,ScaleX,ScaleY,Spacing,Angle,BorderStyle,Outline,Shadow,"
        "Alignment,MarginL,MarginR,MarginV,Encoding\n"
        "Style: st_time,DejaVu Sans,37.25,&H0080FF&,&H000000FF,&H000000&,&H4C000000,0,0,0,0,100,"
        "100,0,0,1,2,3,7,10,10,10,1" +
        EVENTS_FORMAT +
        "\nDialogue: 0,0:00:00.00,0:00:01.00,st_time,,0,0,0,,{\\pos(12,32)\\bord0\\shad0"
        "\\1c&H102030&\\1a&H66&\\p1}m 0 0 l 315 0 315 42 0 42"
        "\nDialogue: 1,0:00:00.00,0:00:01.00,st_time,,0,0,0,,{\\pos(21,27.88)}{\\fsp0.2}14:01:00 "
        "{\\fnNoto Sans CJK SC\\fs46.34}星期四"
        "\nDialogue: 1,0:00:01.00,0:00:01.50,st_time,,0,0,0,,{\\pos(-3,0)}{\\fsp0.25}a(b)c\\N"
        "{\\fsp0}x";
    EXPECT_EQ(build_caption_ass(640, 360, captions, look), expected);

    // Turned: every line turns about the same point; the box off: no drawing.
    look.angle = 90;
    look.turn_origin = {20, 40};
    look.box.enabled = false;
    // Only the tags after \pos are new. The text stays on layer 1 even with no box beneath it.
    const std::string turned = build_caption_ass(640, 360, {captions[0]}, look);
    EXPECT_EQ(turned.find("\\p1"), std::string::npos);
    EXPECT_NE(turned.find("\nDialogue: 1,0:00:00.00,0:00:01.00,st_time,,0,0,0,,{\\pos(21,27.88)"
                          "\\org(20,40)\\frz90}"),
              std::string::npos)
        << turned;
}

TEST(AssWriter, NumberTexts) {
    // At most two decimals, with trailing zeros and a bare point dropped: 100.995 becomes 101.00
    // and then "101", while the zeros of 1000000000 stay. A negative value that rounds to nothing
    // gives "0", not "-0", and large values get no exponent.
    const std::pair<double, const char*> cases[] = {
        {0, "0"},       {-0.001, "0"}, {12, "12"},          {46.336, "46.34"}, {27.875, "27.88"},
        {-3.5, "-3.5"}, {0.1, "0.1"},  {1e9, "1000000000"}, {100.995, "101"},  {-0.006, "-0.01"},
    };
    for (const auto& [value, text] : cases) {
        SCOPED_TRACE(value);
        EXPECT_EQ(ass_number(value), text);
    }
}

TEST(AssWriter, TextEscaping) {
    EXPECT_EQ(ass_escape_text("a{b}c"), "a(b)c");
    // Only a real line feed breaks the line; typed backslash sequences stay text, each
    // backslash followed by U+2060 WORD JOINER, and a carriage return goes.
    const std::string wj = "\xE2\x81\xA0";
    // Left alone, this would be read as a tag that turns on bold. The joiner sits in a string of
    // its own because a hex escape takes in every hex digit after it: "\xA0b1" would be one
    // escape.
    EXPECT_EQ(ass_escape_text("{\\b1}x"), "(\\" + wj + "b1)x");
    EXPECT_EQ(ass_escape_text("one\ntwo\\nthree\\N"), "one\\Ntwo\\" + wj + "nthree\\" + wj + "N");
    // A backslash before a line feed stays.
    EXPECT_EQ(ass_escape_text("\\\n"), "\\" + wj + "\\N");
    // Two backslashes in a row each get their own joiner, so neither can pair up with what
    // follows.
    EXPECT_EQ(ass_escape_text("a\\hb\\\\c"), "a\\" + wj + "hb\\" + wj + "\\" + wj + "c");
    // CR LF gives a single break; a lone carriage return vanishes without one, joining y and z.
    EXPECT_EQ(ass_escape_text("x\r\ny\rz"), "x\\Nyz");
}

TEST(AssWriter, ColourTexts) {
    EXPECT_EQ(hex_from_bgr_tuple(Bgr{0, 128, 255}), "#FF8000");
    EXPECT_EQ(hex_from_bgr_tuple(Bgr{255, 255, 255}), "#FFFFFF");
    // Values below 16 keep their leading zero, so the text is always six digits long.
    EXPECT_EQ(hex_from_bgr_tuple(Bgr{0x0a, 0x0b, 0x0c}), "#0C0B0A");

    // Outer white space and leading # marks go, then the first and last pairs swap places. Any
    // length other than six gives white. Length is counted in characters, not bytes (the Chinese
    // case has six characters in 18 bytes), and letters keep their case and aren't checked for
    // being hex digits.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"#FF8000", "&H0080FF&"},
        {"  ##ab12CD \n", "&HCD12ab&"},
        {"", "&HFFFFFF&"},
        {"#FFF", "&HFFFFFF&"},
        {"#1234567", "&HFFFFFF&"},
        {"zzyyxx", "&Hxxyyzz&"},
        {"#红绿蓝白黑灰", "&H黑灰蓝白红绿&"},
    };
    for (const auto& [in, out] : cases) {
        SCOPED_TRACE(in);
        EXPECT_EQ(bgr_hex(in), out);
    }
    // The round trip the soft-subtitle job makes.
    EXPECT_EQ(bgr_hex(hex_from_bgr_tuple(Bgr{0x10, 0x20, 0x30})), "&H102030&");
}

TEST(AssWriter, TimeTexts) {
    // Hundredths are cut, not rounded, so 999 ms stays at .99 and never reaches the next second.
    // Hours have no padding and no upper limit. Division rounds down for negative times: -1 ms is
    // hour -1 plus 59:59.99.
    const std::vector<std::pair<std::int64_t, std::string>> cases = {
        {0, "0:00:00.00"},         {999, "0:00:00.99"},           {1000, "0:00:01.00"},
        {3'600'000, "1:00:00.00"}, {3'723'450, "1:02:03.45"},     {43'200'000, "12:00:00.00"},
        {7'200'000, "2:00:00.00"}, {360'000'009, "100:00:00.00"}, {-1, "-1:59:59.99"},
    };
    for (const auto& [ms, text] : cases) {
        SCOPED_TRACE(ms);
        EXPECT_EQ(ass_time(ms), text);
    }
}

TEST(AssTempFile, NewFileWithTheExpectedName) {
    test::TempDir dir;
    const auto path = write_temp_ass_file("abc", dir.path(), 1754546460);
    EXPECT_EQ(path, dir / "ts_1754546460.ass");
    EXPECT_EQ(read_bytes(path), "abc");
}

// A temporary folder named in Chinese, with a space (a user name in it, say).
TEST(AssTempFile, ChineseTemporaryFolder) {
    test::TempDir dir;
    const fs::path folder = dir / path_from_utf8("临时 文件");
    fs::create_directories(folder);
    const auto path = write_temp_ass_file("[Script Info]\n星期四", folder, 42);
    EXPECT_EQ(path, folder / "ts_42.ass");
    EXPECT_EQ(read_bytes(path), "[Script Info]\n星期四");
    // The same folder through the other writer, which takes a full path, here with a Chinese file
    // name as well.
    const fs::path named = folder / path_from_utf8("字幕 文件.ass");
    build_ass_timeline_simple(named, 640, 360, {{0, 1000, "2025年08月07日 星期四"}}, "思源黑体", 32,
                              "#FFFFFF", "#000000", 2, 10, 20);
    EXPECT_NE(read_bytes(named).find("2025年08月07日 星期四"), std::string::npos);
}

TEST(AssTempFile, ExistingFileOrLinkIsLeftAlone) {
    test::TempDir dir;
    const auto first = dir / "ts_100.ass";
    std::ofstream(first) << "someone else's";
#ifdef _WIN32
    // Making a symbolic link needs a privilege on Windows: plain files stand in for the links.
    std::ofstream(dir / "ts_100_1.ass") << "another one";
    std::ofstream(dir / "ts_100_2.ass") << "and another";
    // Names are tried in the order ts_100, ts_100_1, ts_100_2; the first free one is ts_100_3.
    const auto path = write_temp_ass_file("new", dir.path(), 100);
    EXPECT_EQ(path, dir / "ts_100_3.ass");
    EXPECT_EQ(read_bytes(path), "new");
    EXPECT_EQ(read_bytes(first), "someone else's");
    EXPECT_EQ(read_bytes(dir / "ts_100_1.ass"), "another one");
#else
    const auto victim = dir / "victim.txt";
    std::ofstream(victim) << "keep me";
    // Opening this name for writing would follow the link and overwrite the victim.
    fs::create_symlink(victim, dir / "ts_100_1.ass");
    // A check that follows links reports this name as free, and writing through it would create
    // the target elsewhere.
    fs::create_symlink(dir / "dangling-target", dir / "ts_100_2.ass");

    const auto path = write_temp_ass_file("new", dir.path(), 100);
    EXPECT_EQ(path, dir / "ts_100_3.ass");
    EXPECT_EQ(read_bytes(path), "new");
    EXPECT_EQ(read_bytes(first), "someone else's");
    EXPECT_EQ(read_bytes(victim), "keep me");
    EXPECT_FALSE(fs::exists(dir / "dangling-target"));
    EXPECT_TRUE(fs::is_symlink(dir / "ts_100_1.ass"));
#endif
}

TEST(AssTempFile, UnwritableFolderThrows) {
    // A missing folder isn't created on the way; the failure reaches the caller as an exception.
    EXPECT_THROW(write_temp_ass_file("x", "/nonexistent-folder/sub", 1), std::system_error);
}

TEST(AssTempFile, DefaultFolderIsTheSystemTemporaryFolder) {
    const auto path = write_temp_ass_file("x");
    // Windows writes the temporary folder with a trailing separator: compare both with one.
    EXPECT_EQ(path.parent_path() / "", fs::temp_directory_path() / "");
    // Finding "ts_" at position 0 is a prefix test; the number after it isn't known here.
    EXPECT_EQ(path_to_utf8(path.filename()).rfind("ts_", 0), 0u);
    EXPECT_EQ(path.extension(), ".ass");
    // The file lies in the shared system folder, where no TempDir clears it away.
    fs::remove(path);
}

}  // namespace
}  // namespace vt
