// The facts every part of the program goes by, against what FFmpeg's own tools say of the same
// footage: size, turn, rate, frame count and length, from the headers alone (the preview and
// its slider) and with every frame listed (the jobs).

#include "media/video_facts.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/clips.hpp"
#include "tests/support/test_support.hpp"
#include "tests/support/video_reference.hpp"

namespace vt {
namespace {

namespace fs = std::filesystem;

struct Footage {
    const char* name;
    std::function<void(test::ClipRecipe&)> shape;
    int width;  // upright
    int height;
    double rate;  // the rate the jobs go by
};

TEST(VideoFacts, AgreeWithFfmpegOnFootageAsUsersBringIt) {
    const std::vector<Footage> cases = {
        {"plain.mp4", [](test::ClipRecipe& r) { r.audio = true; }, 64, 48, 25},
        {"phone.mp4", [](test::ClipRecipe& r) { r.rotation = 90; }, 48, 64, 25},
        // A screen recording that paused: its average rate is far below the rate it runs at.
        {"paused.mp4", [](test::ClipRecipe& r) { r.pause_before_last = 2; }, 64, 48, 25},
        // Frames 20 to 40 dropped, the others keeping their times, in Matroska, whose header
        // counts no frames.
        {"vfr.mkv",
         [](test::ClipRecipe& r) {
             r.fps = 30;
             r.filter = "select='not(between(n\\,20\\,40))'";
         },
         64, 48, 30},
        // The picture starts half a second after the sound: the file is longer than the video.
        {"late.mkv",
         [](test::ClipRecipe& r) {
             r.audio = true;
             r.video_delay = 0.5;
         },
         64, 48, 25},
        // A phone's trim: hidden frames before the shown start, kept in the file.
        {"trimmed.mp4", [](test::ClipRecipe& r) { r.trim_start = 0.6; }, 64, 48, 25},
    };
    test::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::ClipRecipe recipe;
        recipe.width = 64;
        recipe.height = 48;
        recipe.seconds = 2;
        c.shape(recipe);
        const fs::path clip = dir / c.name;
        ASSERT_TRUE(test::make_clip(clip, recipe));
        const std::vector<double> shown = test::video_frame_times(clip);
        ASSERT_FALSE(shown.empty());
        // Each clip's last frame lasts one interval of its rate.
        const double expected_length = shown.back() + 1.0 / recipe.fps;

        const VideoFacts job = read_video_facts(clip, FrameListing::EveryFrame);
        EXPECT_EQ(job.width(), c.width);
        EXPECT_EQ(job.height(), c.height);
        EXPECT_EQ(job.turn() % 180, c.width == 64 ? 0 : 90);
        EXPECT_NEAR(job.rate(), c.rate, 0.01);
        EXPECT_EQ(job.frame_count(), static_cast<std::int64_t>(shown.size()));
        ASSERT_TRUE(job.length().has_value());
        EXPECT_NEAR(*job.length(), expected_length, 0.002);

        // The preview reads the headers only; its slider spans the same video, to within the
        // rounding of a header (Matroska keeps milliseconds).
        const VideoFacts preview = read_video_facts(clip, FrameListing::HeadersOnly);
        EXPECT_TRUE(preview.frames.times.empty());
        EXPECT_EQ(preview.width(), job.width());
        EXPECT_EQ(preview.height(), job.height());
        EXPECT_EQ(preview.turn(), job.turn());
        ASSERT_TRUE(preview.length().has_value());
        EXPECT_NEAR(*preview.length(), expected_length, 0.5 / recipe.fps);
    }
}

// The grid's rate from the facts alone: the fastest part measured, never above what the stream
// states, and the header's rate where a measure is above it only by the rounding of times.
TEST(VideoFacts, TheGridRunsAtTheFastestPartCappedAtTheStatedRate) {
    const auto times_at = [](std::vector<std::pair<int, double>> parts, double tick) {
        std::vector<double> times;
        double t = 0;
        for (const auto& [frames, rate] : parts) {
            for (int i = 0; i < frames; ++i) {
                times.push_back(std::round(t / tick) * tick);
                t += 1.0 / rate;
            }
        }
        return times;
    };
    struct Case {
        const char* name;
        double base_rate;
        double stated_rate;
        double first_frames_rate;
        double indexed_rate;
        std::vector<double> listed;
        double expected;
    };
    const double ntsc = 30000.0 / 1001;
    const std::vector<Case> cases = {
        {"30 then 15 fps, headers and first frames only", 30, 22.5, 30, 0, {}, 30},
        {"15 then 30 fps, the MP4 index", 15, 22.5, 15, 30, {}, 30},
        {"first frames too fast for what the stream states", 25, 25, 30.3, 0, {}, 25},
        {"29.97 fps listed in milliseconds", ntsc, ntsc, ntsc, 0, times_at({{300, ntsc}}, 0.001),
         ntsc},
        {"a recording that paused", 25, 12.6, 25, 25, {}, 25},
        {"nothing measured", 0, 24, 0, 0, {}, 24},
        {"nothing known", 0, 0, 0, 0, {}, FALLBACK_FRAME_RATE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VideoFacts facts;
        facts.base_rate = c.base_rate;
        facts.stated_rate = c.stated_rate;
        facts.first_frames_rate = c.first_frames_rate;
        facts.indexed_rate = c.indexed_rate;
        facts.frames.times = c.listed;
        facts.frames.durations.assign(c.listed.size(), 0.0);
        EXPECT_NEAR(facts.rate(), c.expected, 1e-9);
    }
}

TEST(VideoFacts, AStreamWithoutTimesHasNoLengthAndAFileWithoutVideoNoPicture) {
    test::TempDir dir;
    test::ClipRecipe recipe;
    recipe.width = 64;
    recipe.height = 48;
    const fs::path raw = dir / "raw.h264";
    ASSERT_TRUE(test::make_clip(raw, recipe));
    const VideoFacts facts = read_video_facts(raw, FrameListing::EveryFrame);
    EXPECT_TRUE(facts.has_video());
    EXPECT_EQ(facts.width(), 64);
    EXPECT_FALSE(facts.length().has_value());
    EXPECT_EQ(facts.rate(), 25);

    const fs::path sound = dir / "tone.m4a";
    ASSERT_EQ(test::run_program({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                 "sine=frequency=440:duration=1", sound.string()}),
              0);
    const VideoFacts none = read_video_facts(sound, FrameListing::EveryFrame);
    EXPECT_FALSE(none.has_video());
    EXPECT_EQ(none.frame_count(), 0);

    EXPECT_THROW(read_video_facts(dir / "missing.mp4", FrameListing::HeadersOnly), InputReadError);
}

}  // namespace
}  // namespace vt
