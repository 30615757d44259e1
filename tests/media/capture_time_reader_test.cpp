/*
 * Makes short clips with FFmpeg, each carrying a different kind of time information, and checks
 * what read_capture_time reports for them. A reading holds the time found with its source, the
 * camera's own digits, a time rate and a text about unreadable metadata, and these can be present
 * independently. Expected local times depend on the process's time zone, so tests that compare a
 * time derived from UTC set the zone before reading.
 */
#include "media/capture_time_reader.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "base/paths.hpp"
#include "tests/support/clips.hpp"
#include "tests/support/test_support.hpp"
#include "tests/support/time_zone.hpp"
#include "text/time_format.hpp"

namespace vt {
namespace {

namespace fs = std::filesystem;

// Clips made by FFmpeg with each kind of time tag and name, read back.
class CaptureTimeOfClips : public ::testing::Test {
protected:
    using Tags = std::vector<std::pair<std::string, std::string>>;

    // A two-second clip (10 fps) with `tags` on the file and, when `video_tags` are given, on
    // its video stream.
    fs::path make(const std::string& name, const Tags& tags, const Tags& video_tags = {},
                  bool quicktime_keys = false) {
        test::ClipRecipe recipe;
        recipe.fps = 10;
        recipe.seconds = 2;
        recipe.codec = test::ClipCodec::H264NoBFrames;
        recipe.tags = tags;
        recipe.video_tags = video_tags;
        recipe.quicktime_keys = quicktime_keys;
        const fs::path out = dir_ / name;
        // EXPECT is used because a GoogleTest ASSERT returns without a value and cannot stand in a
        // function that returns a path. After a failure the path is still returned and the test
        // goes on.
        EXPECT_TRUE(test::make_clip(out, recipe)) << name;
        return out;
    }

    // A clip written as to a pipe, so the muxer could not go back to write its length.
    fs::path make_streamed(const std::string& name) {
        test::ClipRecipe recipe;
        recipe.fps = 10;
        recipe.seconds = 2;
        recipe.codec = test::ClipCodec::H264NoBFrames;
        recipe.streamed = true;
        const fs::path out = dir_ / name;
        EXPECT_TRUE(test::make_clip(out, recipe)) << name;
        return out;
    }

    // Must run after the clip is complete, since writing the file sets its modification time anew.
    // A failed ASSERT in here leaves only this helper, not the calling test.
    static void set_modified(const fs::path& file, const std::string& utc_text) {
        const auto micros = unix_micros_from_utc_text(utc_text);
        ASSERT_TRUE(micros);
        // The file clock may count from another epoch than the Unix one, so the microseconds first
        // become a system time and are then converted.
        const std::chrono::sys_time<std::chrono::microseconds> at{
            std::chrono::microseconds(*micros)};
        fs::last_write_time(file, std::chrono::file_clock::from_sys(at));
    }

    test::TempDir dir_;
};

TEST_F(CaptureTimeOfClips, EachKindOfSource) {
    // In a POSIX zone text the sign is reversed: "CST-8" is eight hours ahead of UTC, so 06:01:00Z
    // reads 14:01:00.
    test::ScopedTimeZone zone("CST-8");
    using S = CaptureTimeSource;
    // An empty source means that no capture time may be found; expected is then not looked at.
    struct Case {
        fs::path file;
        std::optional<S> source;
        std::string expected;
    };
    const fs::path plain = make("plain.mp4", {});
    // The modification time marks the end of the recording, so the clip's length is taken off:
    // 06:01:02Z less 2 seconds is 06:01:00Z, or 14:01:00 local.
    set_modified(plain, "2025-08-07T06:01:02Z");  // ends two seconds after 14:01:00 local
    // phone.mov carries two times that disagree: its creation_time would read 09:00:00 here, so
    // the expected 14:01:00 shows that the QuickTime date wins. The streamed clip has no length to
    // subtract, so its modification time cannot give a start and nothing is found.
    const std::vector<Case> cases = {
        {make("phone.mov",
              {{"com.apple.quicktime.creationdate", "2025-08-07T14:01:00+0800"},
               {"creation_time", "2025-08-07T01:00:00.000000Z"}},
              {}, true),
         S::QuickTimeCreationDate, "2025-08-07 14:01:00"},
        {make("camera.mp4", {{"creation_time", "2025-08-07T06:01:00.000000Z"}}), S::CreationTime,
         "2025-08-07 14:01:00"},
        {make("recorder.mkv", {{"creation_time", "2025-08-07T06:01:00.000000Z"}}), S::CreationTime,
         "2025-08-07 14:01:00"},
        {make("stream.nut", {}, {{"creation_time", "2025-08-07T06:01:00Z"}}), S::CreationTime,
         "2025-08-07 14:01:00"},
        {make("VID_20250807_140100.mp4", {}), S::FileName, "2025-08-07 14:01:00"},
        {make("2025-08-07 14-01-00.mkv", {}), S::FileName, "2025-08-07 14:01:00"},
        {plain, S::ModificationTime, "2025-08-07 14:01:00"},
        {make_streamed("streamed.mkv"), {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(path_to_utf8(c.file.filename()));
        const auto reading = read_capture_time(c.file);
        // Also holds for the streamed clip: finding no time is not a metadata problem, which is
        // reserved for files that cannot be read.
        EXPECT_EQ(reading.metadata_problem, "");
        // Has to be an ASSERT, because the lines below read both optionals once one of them is
        // known to hold a value.
        ASSERT_EQ(reading.found.has_value(), c.source.has_value());
        if (reading.found) {
            EXPECT_EQ(reading.found->source, *c.source);
            EXPECT_EQ(format_datetime(reading.found->time, "%Y-%m-%d %H:%M:%S"), c.expected);
            EXPECT_EQ(capture_time_note(reading), capture_time_source_note(*c.source));
        } else {
            EXPECT_EQ(capture_time_note(reading), CAPTURE_TIME_NONE_NOTE);
        }
    }
}

// The phone's text has its own offset, +0800, and keeps its clock reading wherever it is read. The
// camera's time is in UTC and is moved into the zone of the process.
TEST_F(CaptureTimeOfClips, TheComputersZoneMovesOnlyUtcTimes) {
    const fs::path phone = make(
        "phone.mov", {{"com.apple.quicktime.creationdate", "2025-08-07T14:01:00+0800"}}, {}, true);
    const fs::path camera = make("camera.mp4", {{"creation_time", "2025-08-07T06:01:00.000000Z"}});
    struct Case {
        std::string tz;
        std::string camera_local;
    };
    // All three start from 06:01 UTC. August is daylight time under the second rule, four hours
    // behind rather than five, giving 02:01; the third is 5:45 ahead, giving 11:46. They cover no
    // shift, a seasonal shift and one that is not whole hours.
    for (const Case& c : {Case{"UTC0", "2025-08-07 06:01:00"},
                          Case{"EST5EDT,M3.2.0,M11.1.0", "2025-08-07 02:01:00"},
                          Case{"NPT-5:45", "2025-08-07 11:46:00"}}) {
        SCOPED_TRACE(c.tz);
        // The clips were made once, before the loop, so only the zone differs between the
        // readings.
        test::ScopedTimeZone zone(c.tz);
        const auto from_phone = read_capture_time(phone);
        const auto from_camera = read_capture_time(camera);
        ASSERT_TRUE(from_phone.found && from_camera.found);
        EXPECT_EQ(format_datetime(from_phone.found->time, "%Y-%m-%d %H:%M:%S"),
                  "2025-08-07 14:01:00");
        EXPECT_EQ(format_datetime(from_camera.found->time, "%Y-%m-%d %H:%M:%S"), c.camera_local);
    }
}

// Android's capture-rate tag, as its camera writes it into the MP4's metadata keys, read with
// the same metadata as the time: caption seconds per video second = playback / capture rate.
TEST_F(CaptureTimeOfClips, TheCaptureRateTagGivesTheTimeRate) {
    struct Case {
        std::string name;
        Tags tags;
        std::optional<double> rate;
    };
    // 80 captured frames played at 10 fps give 10 / 80 = 0.125. A capture rate equal to the
    // playback rate would give 1, which is reported as no rate, the same as a text that is no
    // number or a missing tag.
    const std::vector<Case> cases = {
        // 10 fps playback of one frame every six seconds: a minute a video second.
        {"lapse.mp4", {{"com.android.capture.fps", "0.166667"}}, 10 / 0.166667},
        {"slow.mp4", {{"com.android.capture.fps", "80.000000"}}, 0.125},
        {"normal.mp4", {{"com.android.capture.fps", "10.000000"}}, std::nullopt},
        {"odd.mp4", {{"com.android.capture.fps", "fast"}}, std::nullopt},
        {"none.mp4", {}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::ClipRecipe recipe;
        recipe.fps = 10;
        recipe.seconds = 2;
        recipe.codec = test::ClipCodec::H264NoBFrames;
        recipe.tags = c.tags;
        recipe.tags.push_back({"creation_time", "2025-08-07T06:01:00.000000Z"});
        recipe.quicktime_keys = true;
        const fs::path file = dir_ / c.name;
        ASSERT_TRUE(test::make_clip(file, recipe));
        const auto reading = read_capture_time(file);
        ASSERT_EQ(reading.time_rate.has_value(), c.rate.has_value());
        if (c.rate) {
            // The tag is decimal text, so the lapse case gives about 59.99988 and not exactly 60.
            // The expected value is computed from the same rounded number, which allows the narrow
            // tolerance.
            EXPECT_NEAR(*reading.time_rate, *c.rate, 1e-9);
        }
    }
}

// A creation time offers the camera's own reading: its digits as written.
TEST_F(CaptureTimeOfClips, CreationTimeAsTheCamerasLocalTime) {
    // With a zone eight hours from UTC the two readings differ: the first clip's found time is
    // 14:01:00, while camera_local must stay 06:01:00.
    test::ScopedTimeZone zone("CST-8");
    struct Case {
        fs::path file;
        std::optional<std::string> camera_local;
    };
    // The second clip would move to 07:30:05 on the first day of 2025 if it were shifted, so date
    // and year are checked as well. The QuickTime date and the file name offer no second reading,
    // even though phone.mov also has a creation_time.
    const std::vector<Case> cases = {
        {make("camera.mp4", {{"creation_time", "2025-08-07T06:01:00.000000Z"}}),
         "2025-08-07 06:01:00"},
        {make("stream.nut", {}, {{"creation_time", "2024-12-31T23:30:05Z"}}),
         "2024-12-31 23:30:05"},
        {make("phone.mov",
              {{"com.apple.quicktime.creationdate", "2025-08-07T14:01:00+0800"},
               {"creation_time", "2025-08-07T01:00:00.000000Z"}},
              {}, true),
         std::nullopt},
        {make("VID_20250807_140100.mp4", {}), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(path_to_utf8(c.file.filename()));
        const auto reading = read_capture_time(c.file);
        ASSERT_TRUE(reading.found);
        ASSERT_EQ(reading.camera_local.has_value(), c.camera_local.has_value());
        if (c.camera_local) {
            EXPECT_EQ(format_datetime(*reading.camera_local, "%Y-%m-%d %H:%M:%S"), *c.camera_local);
        }
    }
}

TEST_F(CaptureTimeOfClips, WithoutUsableMetadataTheNameStillCounts) {
    // Not a video at all: the metadata cannot be read, and with no length the modification
    // time is no use.
    const fs::path notes = dir_ / "notes.mp4";
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // file is read.
    std::ofstream(notes) << "shopping list\n";
    const fs::path named = dir_ / "VID_20250807_140100.mp4";
    std::ofstream(named) << "not a video either\n";
    struct Case {
        fs::path file;
        bool found;
    };
    for (const auto& c : {Case{notes, false}, Case{named, true}}) {
        SCOPED_TRACE(path_to_utf8(c.file.filename()));
        const auto reading = read_capture_time(c.file);
        // The problem is reported in both cases, also when the name supplies a time, so a caller
        // cannot take a non-empty problem to mean that nothing was found.
        EXPECT_NE(reading.metadata_problem, "");
        EXPECT_EQ(reading.found.has_value(), c.found);
        if (reading.found) {
            EXPECT_EQ(reading.found->source, CaptureTimeSource::FileName);
            EXPECT_EQ(format_datetime(reading.found->time, "%Y-%m-%d %H:%M:%S"),
                      "2025-08-07 14:01:00");
        }
    }
}

}  // namespace
}  // namespace vt
