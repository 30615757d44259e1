/*
 * Runs real and made-up FFmpeg output through ffmpeg_error_lines, which yields the text for the
 * log, and ffmpeg_error_message, which yields a text cut to a limit of code points. The first test
 * starts the installed ffmpeg twice per failure and uses the quiet run as the yardstick for the
 * noisy one. The other two feed fixed strings, so they need no program and pin down shortening,
 * progress lines, bad bytes and address tags.
 */
#include "ffmpeg/ffmpeg_errors.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "base/paths.hpp"
#include "base/utf8.hpp"
#include "tests/support/clips.hpp"
#include "tests/support/test_support.hpp"

namespace vt {
namespace {

namespace fs = std::filesystem;

// Counts the bytes that begin a code point, so "错误" counts as 2 although it takes 6 bytes in
// UTF-8. The message limit is in this unit, and text.size() would overstate it.
std::size_t code_points(std::string_view s) {
    return static_cast<std::size_t>(std::count_if(s.begin(), s.end(), starts_code_point));
}

// Splits at '\n' and drops empty lines, so a trailing newline adds no entry and an empty text
// gives an empty list. A '\r' would stay in its line.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t begin = 0;
    while (begin <= text.size()) {
        auto end = text.find('\n', begin);
        if (end == std::string::npos) {
            end = text.size();
        }
        if (end > begin) {
            lines.push_back(text.substr(begin, end - begin));
        }
        // Without a last newline, end is text.size(), so begin becomes size + 1 and the loop ends.
        // For "a\n\nb" begin runs 0, 2, 3, 5 and the result is "a", "b".
        begin = end + 1;
    }
    return lines;
}

// Real failures, each run twice: as a user's FFmpeg prints them (banner, stream descriptions,
// progress) and with only its error lines. The text for the log must hold every error line in
// order and nothing of the banner; the message the same within its 800 characters.
TEST(FfmpegErrors, RealFailuresKeepTheReasonAndDropTheBanner) {
    test::TempDir dir;
    const auto clip = test::shared_clip("e3.mp4", 64, 48, 10, 3.0, true);
    test::ClipRecipe camera;
    camera.width = 64;
    camera.height = 48;
    camera.fps = 10;
    camera.timecode = "01:00:00:00";
    const auto timecode = dir / "camera.mov";
    ASSERT_TRUE(test::make_clip(timecode, camera));
    // A plain file stands where the third case wants a folder, so opening the output below it must
    // fail.
    std::ofstream(dir / "file") << "not a folder";
    const auto ass = dir / "captions.ass";
    std::ofstream(ass) << "[Script Info]\nScriptType: v4.00+\n\n[Events]\nFormat: Layer, Start, "
                          "End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n";
    struct Case {
        const char* what;
        std::vector<std::string> args;  // after "ffmpeg" and the logging options
    };
    const Case cases[] = {
        {"data stream into Matroska",
         {"-y", "-i", path_to_utf8(timecode), "-map", "0", "-c", "copy",
          path_to_utf8(dir / "a.mkv")}},
        {"subtitle codec the container cannot hold",
         {"-y", "-i", path_to_utf8(clip), "-i", path_to_utf8(ass), "-map", "0", "-map", "1", "-c",
          "copy", path_to_utf8(dir / "b.mp4")}},
        {"output folder is a file",
         {"-y", "-i", path_to_utf8(clip), path_to_utf8(dir / "file" / "c.mkv")}},
        {"missing input",
         {"-y", "-i", path_to_utf8(dir / "none.mp4"), path_to_utf8(dir / "d.mkv")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> noisy = {"ffmpeg"};
        noisy.insert(noisy.end(), c.args.begin(), c.args.end());
        std::vector<std::string> quiet = {"ffmpeg", "-hide_banner", "-loglevel", "error"};
        quiet.insert(quiet.end(), c.args.begin(), c.args.end());
        const auto full = test::run_capturing(noisy);
        const auto errors = test::run_capturing(quiet);
        ASSERT_NE(full.status, 0);
        ASSERT_NE(errors.status, 0);
        // Proves the noisy run did print the banner; otherwise the checks below for its absence
        // would pass without testing anything.
        ASSERT_NE(full.error_output.find("configuration:"), std::string::npos);

        // The quiet output goes through the same function because FFmpeg's tags carry memory
        // addresses that differ from run to run. With those removed on both sides, the lines can
        // be compared as text.
        const auto expected = lines_of(ffmpeg_error_lines(errors.error_output));
        ASSERT_FALSE(expected.empty());
        const auto log_text = ffmpeg_error_lines(full.error_output);
        const auto message = ffmpeg_error_message(full.error_output);
        std::size_t at = 0;
        for (const auto& line : expected) {
            const auto found = log_text.find(line, at);
            EXPECT_NE(found, std::string::npos) << line << "\nnot in\n" << log_text;
            // The next search starts behind this match, which enforces the order and makes a
            // repeated line appear as often as expected. After a miss, at stays npos and the
            // remaining lines fail too.
            at = found == std::string::npos ? at : found + line.size();
        }
        // The message may have been shortened, so only its first error line is required in full.
        EXPECT_NE(message.find(expected.front()), std::string::npos) << message;
        for (const auto* text : {&log_text, &message}) {
            EXPECT_EQ(text->find("ffmpeg version"), std::string::npos);
            EXPECT_EQ(text->find("configuration:"), std::string::npos);
            EXPECT_EQ(text->find("libavcodec"), std::string::npos);
            EXPECT_EQ(text->find("Stream #"), std::string::npos);
            EXPECT_EQ(text->find(" @ 0x"), std::string::npos);
        }
        EXPECT_LE(code_points(message), FFMPEG_MESSAGE_CHARS);
    }
}

TEST(FfmpegErrors, LongTextKeepsTheFirstLinesAndTheLastWithinTheLimit) {
    std::string output = "ffmpeg version x\n  configuration: --a\n";
    for (int i = 0; i < 60; ++i) {
        output += "[mp4 @ 0x1] 错误 number " + std::to_string(i) + " in the muxer\r\n";
    }
    // The progress line ends in a bare '\r', so it shares its '\n' line with "Conversion failed!".
    // The filter has to split there to drop one and keep the other.
    output += "frame=   75 fps=0.0 q=-1.0 size=  1kB time=00:00:02.88 bitrate= 2kbits/s\r";
    output += "Conversion failed!\n";
    struct Case {
        std::size_t limit;
    };
    for (const auto c : {Case{800}, Case{200}, Case{40}, Case{5}}) {
        SCOPED_TRACE(c.limit);
        const auto message = ffmpeg_error_message(output, c.limit);
        EXPECT_LE(code_points(message), c.limit);
        EXPECT_EQ(message.find("frame="), std::string::npos);
        // The checked beginning has 17 code points and the ending 21, together 38, so both fit in
        // 40 even if the first line is cut after its number. At 5 only the limit and the missing
        // progress text can be checked.
        if (c.limit >= 40) {
            EXPECT_EQ(message.rfind("[mp4] 错误 number 0", 0), 0u) << message;
            const std::string end = "\n…\nConversion failed!";
            ASSERT_GE(message.size(), end.size());
            EXPECT_EQ(message.substr(message.size() - end.size()), end);
        }
    }
    // The log keeps every line.
    EXPECT_EQ(lines_of(ffmpeg_error_lines(output)).size(), 61u);
}

TEST(FfmpegErrors, ShortOutputs) {
    struct Case {
        std::string output;
        std::string expected;
    };
    // Blank output gives an empty text, while output made only of stream descriptions is kept,
    // trimmed line by line, since there is no error line to prefer. The invalid byte 0xff
    // disappears. An address is cut only when hex digits follow "0x", so "@ 0xZZ]" and a final "@
    // 0x" stay.
    const Case cases[] = {
        {"", ""},
        {" \r\n\t\n", ""},
        {"Input #0, mov, from 'a.mp4':\n  Duration: N/A\n  Stream #0:0: Video: h264\n",
         "Input #0, mov, from 'a.mp4':\nDuration: N/A\nStream #0:0: Video: h264"},
        {"Conversion failed!\xff\n", "Conversion failed!"},
        {"[mp4 @ 0x5618c1236dc0] Could not find tag\r\nmail me @ 0xZZ] @ 0x\n",
         "[mp4] Could not find tag\nmail me @ 0xZZ] @ 0x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        EXPECT_EQ(ffmpeg_error_lines(c.output), c.expected);
        EXPECT_EQ(ffmpeg_error_message(c.output), c.expected);
    }
}

}  // namespace
}  // namespace vt
