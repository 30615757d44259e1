/*
 * Checks how a capture time is taken from the subtitle log that lies beside a drone's clip, first
 * on text alone and then on files. The text tests hand cue text to read_flight_log_text, and
 * another checks how many fraction digits capture_time_entry_text shows. The fixture puts a
 * generated clip and a log into one temporary directory, so read_capture_time has two competing
 * sources: a good log says 2023 and the clip's creation_time tag says 2025, and the result tells
 * which one won. Tests that compare a time derived from the tag fix the time zone first, because
 * the tag is in UTC and the expected text is local.
 */
#include "media/flight_log.hpp"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <fstream>
#include <string>
#include <vector>

#include "base/paths.hpp"
#include "media/capture_time_reader.hpp"
#include "tests/support/clips.hpp"
#include "tests/support/test_support.hpp"
#include "tests/support/time_zone.hpp"
#include "text/time_format.hpp"

namespace vt {
namespace {

namespace fs = std::filesystem;

// Six fraction digits are printed, so a millisecond lost or rounded in parsing shows in the
// comparison and in the failure message.
std::string written(const DateTime& dt) {
    return format_datetime(dt, "%Y-%m-%d %H:%M:%S.%f");
}

// The first cues of the logs the models write (see flight_log.hpp), and texts that give no time.
TEST(FlightLogText, EachModelsShape) {
    struct Case {
        std::string name;
        std::string text;
        std::string expected;  // empty: no start, with a problem
    };
    // The expected start is the cue's date less the cue's own offset into the video: the cue at
    // 00:00:01,500 dated 03:04:05.678 gives 03:04:04.178. The first cue decides alone, which is
    // why the Spark case expects no start although its second cue holds a good date.
    const std::vector<Case> cases = {
        {"Mini 2, Air 2S, Mavic 3",
         "1\n00:00:00,000 --> 00:00:00,033\n"
         "<font size=\"28\">FrameCnt: 1, DiffTime: 33ms\n2023-01-02 03:04:05.678\n"
         "[iso: 100] [shutter: 1/1000.0] [fnum: 2.8] [ev: 0] [ct: 5500] [color_md: default] "
         "[focal_len: 24.00] [latitude: 22.543096] [longitude: 114.057865] [rel_alt: 1.200 "
         "abs_alt: 100.521] </font>\n\n"
         "2\n00:00:00,033 --> 00:00:00,066\n"
         "<font size=\"28\">FrameCnt: 2, DiffTime: 33ms\n2023-01-02 03:04:05.711\n[iso: 100]"
         "</font>\n",
         "2023-01-02 03:04:05.678000"},
        {"Mini 3 Pro, spaces around the colons, CRLF and a byte-order mark",
         "\xEF\xBB\xBF"
         "1\r\n00:00:00,000 --> 00:00:00,016\r\n"
         "<font size=\"28\">SrtCnt : 1, DiffTime : 16ms\r\n2022-06-18 14:22:04.517\r\n"
         "[iso : 100] [shutter : 1/640.0] [fnum : 170] [ev : 0] [ct : 5293] [color_md : "
         "default] [focal_len : 240] [latitude: 0.000000] [longitude: 0.000000] [altitude: "
         "0.000000] </font>\r\n\r\n",
         "2022-06-18 14:22:04.517000"},
        {"Mavic 2: milliseconds and microseconds",
         "1\n00:00:00,000 --> 00:00:00,033\n<font size=\"36\">FrameCnt : 1, DiffTime : 33ms\n"
         "2019-03-23 14:58:51,271,122\n[iso : 100] [shutter : 1/400.0] [fnum : 280] [ev : 0] "
         "[ct : 5560] [color_md : default] [focal_len : 280] [latitude : 22.7] [longitude : "
         "113.9] [altitude: 20.8]</font>\n",
         "2019-03-23 14:58:51.271122"},
        {"Phantom 4, Mavic Pro: the date on the home line, whole seconds",
         "1\n00:00:00,000 --> 00:00:01,000\nHOME(149.0251,-20.2532) 2017.08.05 14:11:51\n"
         "GPS(149.0251,-20.2533,16) BAROMETER:1.9\nISO:100 Shutter:60 EV:0 Fnum:F2.2\n",
         "2017-08-05 14:11:51.000000"},
        {"a first cue that begins after the video's start",
         "\n\n1\n00:00:01,500 --> 00:00:02,000\n2023-01-02 03:04:05.678\n",
         "2023-01-02 03:04:04.178000"},
        {"no cue number, a point before the milliseconds of the timing line",
         "00:00:00.000 --> 00:00:00.033\n2023-12-31 23:59:59.999\n", "2023-12-31 23:59:59.999000"},
        {"Spark, Mavic Air: no date",
         "1\n00:00:00,000 --> 00:00:01,000\nF/2.8, SS 320, ISO 100, EV 0, DZOOM 1.000, GPS "
         "(-122.4194, 37.7749, 19), D 5.86m, H 6.90m, H.S 0.00m/s, V.S 0.00m/s\n\n"
         "2\n00:00:01,000 --> 00:00:02,000\n2023-01-02 03:04:05.678\n",
         ""},
        {"an impossible date", "1\n00:00:00,000 --> 00:00:00,033\n2023-02-30 03:04:05.678\n", ""},
        {"not a subtitle file", "WEBVTT\n\n00:00.000 --> 00:01.000\n2023-01-02 03:04:05\n", ""},
        {"empty", " \n\r\n", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const FlightLogStart got = read_flight_log_text(c.text);
        // A start and a problem exclude each other: without a start there must be a reason, and
        // with one the reason must be empty.
        if (c.expected.empty()) {
            EXPECT_FALSE(got.start);
            EXPECT_NE(got.problem, "");
        } else {
            // This check is fatal because the next line dereferences the optional.
            ASSERT_TRUE(got.start) << got.problem;
            EXPECT_EQ(written(*got.start), c.expected);
            EXPECT_EQ(got.problem, "");
        }
    }
}

// The fraction takes the shortest form that loses nothing: 678000 microseconds print as .678,
// 271122 as .271122 and 0 as no fraction.
TEST(FlightLogEntryText, MillisecondsOnlyFromTheLog) {
    DateTime t{2023, 1, 2, 3, 4, 5, 678000, {}};
    EXPECT_EQ(capture_time_entry_text({t, CaptureTimeSource::FlightLog}),
              "2023-01-02 03:04:05.678");
    // The same value from another source loses its fraction, so the source and not the number
    // decides here.
    EXPECT_EQ(capture_time_entry_text({t, CaptureTimeSource::ModificationTime}),
              "2023-01-02 03:04:05");
    t.microsecond = 271122;
    EXPECT_EQ(capture_time_entry_text({t, CaptureTimeSource::FlightLog}),
              "2023-01-02 03:04:05.271122");
    t.microsecond = 0;
    EXPECT_EQ(capture_time_entry_text({t, CaptureTimeSource::FlightLog}), "2023-01-02 03:04:05");
    // The entry reads the text back as it was written.
    t.microsecond = 678000;
    // The format names no fraction, yet the text's .678 must come back as 678000 microseconds, or
    // a time shown and read again would change.
    EXPECT_EQ(try_parse_datetime("2023-01-02 03:04:05.678", "%Y-%m-%d %H:%M:%S"), t);
}

// A drone's clip with its log beside it, under each spelling the cards carry, and logs that
// cannot be read that way, which leave the clip's other sources to speak.
class FlightLogBesideClip : public ::testing::Test {
protected:
    // A fatal assertion needs a function that returns void, so a failed encoding is recorded here
    // and the path is returned all the same.
    fs::path clip(const std::string& name) {
        test::ClipRecipe recipe;
        recipe.fps = 10;
        recipe.seconds = 1;
        recipe.codec = test::ClipCodec::H264NoBFrames;
        recipe.tags = {{"creation_time", "2025-08-07T06:01:00.000000Z"}};
        const fs::path out = dir_ / name;
        EXPECT_TRUE(test::make_clip(out, recipe)) << name;
        return out;
    }
    // Binary mode keeps line ends and NUL bytes as given. The stream is a temporary that closes at
    // the end of the statement, so the log is complete on disk before it is read.
    void write(const fs::path& file, const std::string& text) {
        std::ofstream(file, std::ios::binary) << text;
    }
    // The cue begins at zero, so the expected start equals the date as written.
    static constexpr const char* GOOD =
        "1\n00:00:00,000 --> 00:00:00,100\n<font size=\"28\">FrameCnt: 1, DiffTime: 100ms\n"
        "2023-01-02 03:04:05.678\n[iso : 100] [shutter : 1/1000.0] [fnum : 2.8] </font>\n\n";
    // GoogleTest builds a new fixture for each test, so no log is left over from another test;
    // within one test the clips share this directory.
    test::TempDir dir_;
};

TEST_F(FlightLogBesideClip, TheLogComesBeforeTheCreationTime) {
    // POSIX counts the offset westward, so CST-8 means eight hours ahead of UTC.
    test::ScopedTimeZone zone("CST-8");
    for (const std::string ext : {".SRT", ".srt"}) {
        SCOPED_TRACE(ext);
        // The two passes need different clip names, DJI_0001 and DJI_0001b; otherwise the .SRT
        // from the first pass would still lie beside the clip when .srt is tried.
        const fs::path video = clip("DJI_0001" + std::string(ext == ".SRT" ? "" : "b") + ".MP4");
        fs::path log = video;
        log.replace_extension(ext);
        write(log, GOOD);
        const auto reading = read_capture_time(video);
        ASSERT_TRUE(reading.found);
        EXPECT_EQ(reading.found->source, CaptureTimeSource::FlightLog);
        EXPECT_EQ(written(reading.found->time), "2023-01-02 03:04:05.678000");
        EXPECT_EQ(reading.flight_log_problem, "");
        // The note has to repeat the extension in the spelling the log was written with.
        EXPECT_EQ(capture_time_note(reading), "来自飞行记录 " + path_to_utf8(log.filename()));
    }
}

TEST_F(FlightLogBesideClip, ABrokenLogIsPassedOverWithItsReason) {
    test::ScopedTimeZone zone("CST-8");
    struct Case {
        std::string name;
        std::string text;
    };
    // The binary case passes its length, 3 control bytes and 7 letters, because a string built
    // from the bare literal would end at the leading NUL and repeat the empty case.
    for (const auto& c :
         {Case{"no_date", "1\n00:00:00,000 --> 00:00:01,000\nF/2.8, SS 320\n"},
          Case{"binary", std::string("\x00\x01\x02garbage", 10)}, Case{"empty", ""}}) {
        SCOPED_TRACE(c.name);
        const fs::path video = clip(c.name + ".mp4");
        write(dir_ / (c.name + ".SRT"), c.text);
        const auto reading = read_capture_time(video);
        ASSERT_TRUE(reading.found);
        EXPECT_EQ(reading.found->source, CaptureTimeSource::CreationTime);
        // The tag's 06:01 UTC is 14:01 in the zone set above.
        EXPECT_EQ(format_datetime(reading.found->time, "%Y-%m-%d %H:%M:%S"), "2025-08-07 14:01:00");
        EXPECT_NE(reading.flight_log_problem.find(c.name + ".SRT: "), std::string::npos)
            << reading.flight_log_problem;
    }
}

TEST_F(FlightLogBesideClip, OnlyAFileOfTheSameNameCounts) {
    const fs::path video = clip("DJI_0002.MP4");
    write(dir_ / "DJI_0003.SRT", GOOD);
    fs::create_directory(dir_ / "DJI_0002.srt");  // a folder, not a log
    EXPECT_FALSE(flight_log_beside(video));
    const auto reading = read_capture_time(video);
    ASSERT_TRUE(reading.found);
    EXPECT_EQ(reading.found->source, CaptureTimeSource::CreationTime);
    // An empty path separates "no log was there" from "a log was there but broken", which would
    // carry a problem.
    EXPECT_EQ(reading.flight_log, fs::path());
}

#ifndef _WIN32
// A log the user may not read is passed over with its reason, and the clip's own creation time
// counts. Root reads any file, so the reading runs in a child process as the user "nobody".
TEST_F(FlightLogBesideClip, ALogTheUserMayNotReadIsPassedOver) {
    test::ScopedTimeZone zone("CST-8");
    const fs::path video = clip("DJI_0004.MP4");
    const fs::path log = dir_ / "DJI_0004.SRT";
    write(log, GOOD);
    // Even the owner's read permission goes, so no ordinary user can open the log.
    fs::permissions(log, fs::perms::none);
    // The other user must be able to list and enter the directory; otherwise the clip itself would
    // be out of reach and the log's failure could not be seen alone.
    fs::permissions(dir_.path(), fs::perms::owner_all | fs::perms::group_read |
                                     fs::perms::group_exec | fs::perms::others_read |
                                     fs::perms::others_exec);
    // The result comes back from the child process as one string, so the time and the problem are
    // joined by a bar. The time holds no bar, so the first one found is the border.
    const std::string text = test::as_ordinary_user([&] {
        std::string said;
        const auto reading = read_capture_time(video);
        said = (reading.found ? format_datetime(reading.found->time, "%Y-%m-%d %H:%M:%S")
                              : std::string("none")) +
               "|" + reading.flight_log_problem;
        return said;
    });
    EXPECT_EQ(text.substr(0, text.find('|')), "2025-08-07 14:01:00") << text;
    EXPECT_NE(text.find(path_to_utf8(log) + ": 无法打开："), std::string::npos) << text;
    // As root the same log gives the time.
    EXPECT_EQ(read_capture_time(video).found->source, CaptureTimeSource::FlightLog);
}
#endif

}  // namespace
}  // namespace vt
