// Reading footage as players show it: rotation, each frame's own time, stream start times.

#include <gtest/gtest.h>

#include <cmath>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "base/paths.hpp"
#include "export/frame_grid.hpp"
#include "export/video_reader.hpp"
#include "media/media_info.hpp"
#include "media/video_facts.hpp"
#include "tests/support/clips.hpp"
#include "tests/support/job_fixture.hpp"
#include "tests/support/test_support.hpp"
#include "video/frame_decoder.hpp"

namespace vt {
namespace {

namespace fs = std::filesystem;

// ---- rotation --------------------------------------------------------------------------

// The upright picture of the rotation clips: grey, a red band along the top and a blue block
// in the top-left corner (which tells a turned picture from a mirrored one).
constexpr const char* UPRIGHT_PICTURE =
    "color=c=gray:size=160x120:rate=25:duration=0.4,"
    "drawbox=x=0:y=0:w=160:h=16:color=red:t=fill,"
    "drawbox=x=0:y=0:w=24:h=40:color=blue:t=fill";

// Stores the upright picture turned by `store_filter` and tags it with `rotate`.
fs::path rotated_clip(const fs::path& dir, int rotate, const std::string& store_filter) {
    const auto path = dir / ("rot" + std::to_string(rotate) + ".mp4");
    test::ClipRecipe recipe;
    recipe.picture = UPRIGHT_PICTURE;
    recipe.filter = store_filter;
    recipe.rotation = rotate;
    recipe.pixel_format = "yuv444p";
    EXPECT_TRUE(test::make_clip(path, recipe));
    return path;
}

// The first frame as FFmpeg itself shows it (it applies the display matrix), as BGR.
cv::Mat ffmpeg_shown_frame(const fs::path& clip, int width, int height) {
    const std::string raw =
        test::program_output({"ffmpeg", "-v", "error", "-i", path_to_utf8(clip), "-frames:v", "1",
                              "-f", "rawvideo", "-pix_fmt", "bgr24", "-"});
    EXPECT_EQ(raw.size(), static_cast<std::size_t>(width) * height * 3);
    if (raw.size() != static_cast<std::size_t>(width) * height * 3) {
        return {};
    }
    return cv::Mat(height, width, CV_8UC3, const_cast<char*>(raw.data())).clone();
}

// Mean colour of a region, as (B, G, R).
cv::Scalar mean_of(const cv::Mat& frame, cv::Rect region) {
    return cv::mean(frame(region & cv::Rect(0, 0, frame.cols, frame.rows)));
}

bool is_red(cv::Scalar c) {
    return c[2] > 180 && c[1] < 80 && c[0] < 80;
}
bool is_blue(cv::Scalar c) {
    return c[0] > 180 && c[1] < 80 && c[2] < 80;
}
bool is_grey(cv::Scalar c) {
    return std::abs(c[0] - c[2]) < 30 && c[1] > 90 && c[1] < 170;
}

TEST(VideoReader, RotatedClipsComeOutUprightAsPlayersShowThem) {
    test::TempDir dir;
    struct Case {
        int rotate;
        std::string store_filter;  // turns the upright picture into the stored one
    };
    const std::vector<Case> cases = {
        {90, "transpose=clock"},
        {180, "hflip,vflip"},
        {270, "transpose=cclock"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rotate);
        const auto clip = rotated_clip(dir.path(), c.rotate, c.store_filter);
        const cv::Mat shown = ffmpeg_shown_frame(clip, 160, 120);
        ASSERT_FALSE(shown.empty());
        // The clip is what the test means it to be: FFmpeg shows it upright.
        ASSERT_TRUE(is_red(mean_of(shown, {40, 2, 100, 10})));
        ASSERT_TRUE(is_blue(mean_of(shown, {2, 20, 18, 16})));

        const VideoFacts facts = read_video_facts(clip, FrameListing::EveryFrame);
        EXPECT_EQ(facts.width(), 160);
        EXPECT_EQ(facts.height(), 120);
        VideoReader reader;
        ASSERT_TRUE(reader.open(clip, facts));
        cv::Mat frame;
        double seconds = -1;
        ASSERT_TRUE(reader.read(frame, seconds));
        EXPECT_EQ(seconds, 0.0);
        ASSERT_EQ(frame.size(), cv::Size(160, 120));
        EXPECT_TRUE(is_red(mean_of(frame, {40, 2, 100, 10})));     // band on top
        EXPECT_TRUE(is_blue(mean_of(frame, {2, 20, 18, 16})));     // block top left
        EXPECT_TRUE(is_grey(mean_of(frame, {130, 20, 28, 16})));   // not mirrored
        EXPECT_TRUE(is_grey(mean_of(frame, {40, 100, 100, 18})));  // bottom plain
        cv::Mat diff;
        cv::absdiff(frame, shown, diff);
        EXPECT_LT(cv::mean(diff)[0] + cv::mean(diff)[1] + cv::mean(diff)[2], 6.0);

        // The preview's first frame, from the time slider's decoder, is the burn-in's.
        const FrameDecoder preview(clip);
        const cv::Mat& first = preview.first_frame().bgr;
        ASSERT_EQ(first.size(), cv::Size(160, 120));
        cv::absdiff(first, frame, diff);
        EXPECT_EQ(cv::countNonZero(diff.reshape(1)), 0);
    }
}

// The preview shows the first frame as the time slider's decoder gives it, and the burn-in
// draws on the frame OpenCV's decoder gives: the two are the same picture, pixel for pixel, for
// the codecs and colour depths users bring.
TEST(VideoReader, ThePreviewsFirstFrameIsTheBurnInsFirstFrame) {
    test::TempDir dir;
    struct Case {
        const char* name;
        test::ClipCodec codec;
        test::ClipColour colour;
    };
    const Case cases[] = {
        {"bframes.mp4", test::ClipCodec::H264, test::ClipColour::Untagged},
        {"hlg.mov", test::ClipCodec::Hevc, test::ClipColour::Hlg},
        {"vp9.webm", test::ClipCodec::Vp9, test::ClipColour::Untagged},
        {"mpeg4.avi", test::ClipCodec::Mpeg4, test::ClipColour::Untagged},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::ClipRecipe recipe;
        recipe.width = 96;
        recipe.height = 64;
        recipe.codec = c.codec;
        recipe.colour = c.colour;
        const fs::path clip = dir / c.name;
        ASSERT_TRUE(test::make_clip(clip, recipe));
        VideoReader reader;
        ASSERT_TRUE(reader.open(clip, read_video_facts(clip, FrameListing::EveryFrame)));
        cv::Mat burn_in;
        double seconds = -1;
        ASSERT_TRUE(reader.read(burn_in, seconds));
        const FrameDecoder preview(clip);
        const cv::Mat& first = preview.first_frame().bgr;
        ASSERT_EQ(first.size(), burn_in.size());
        cv::Mat diff;
        cv::absdiff(first, burn_in, diff);
        EXPECT_EQ(cv::countNonZero(diff.reshape(1)), 0);
    }
}

TEST(VideoReader, MissingFileDoesNotOpen) {
    const fs::path missing = "/nonexistent/clip.mp4";
    EXPECT_THROW(read_video_facts(missing, FrameListing::EveryFrame), InputReadError);
    VideoReader reader;
    EXPECT_FALSE(reader.open(missing, VideoFacts{}));
}

// ---- frame times and the grid ------------------------------------------------------------

TEST(VideoReader, FramesCarryTheirOwnTimesOnAVariableRateClip) {
    test::TempDir dir;
    const auto clip = dir / "vfr.mp4";
    // 30 fps for two seconds, then every other frame (15 fps), times kept as they are.
    test::ClipRecipe recipe;  // with B-frames: the decoder drains the last ones at the end
    recipe.width = 64;
    recipe.height = 48;
    recipe.fps = 30;
    recipe.seconds = 4;
    recipe.filter = "select='lt(t\\,2)+not(mod(n\\,2))'";
    ASSERT_TRUE(test::make_clip(clip, recipe));
    VideoReader reader;
    ASSERT_TRUE(reader.open(clip, read_video_facts(clip, FrameListing::EveryFrame)));
    std::vector<double> times;
    cv::Mat frame;
    double seconds = 0;
    while (reader.read(frame, seconds)) {
        times.push_back(seconds);
    }
    ASSERT_EQ(times.size(), 90u);
    for (std::size_t n = 0; n < times.size(); ++n) {
        SCOPED_TRACE(n);
        const double expected = n < 60 ? n / 30.0 : 2.0 + (n - 60) / 15.0;
        EXPECT_NEAR(times[n], expected, 1e-3);
    }
}

// Runs frame times through a grid: the slots each frame fills, its caption time, and the
// repeats at the end.
struct GridRun {
    std::vector<std::int64_t> slots;  // -1: dropped
    std::vector<std::int64_t> micros;
    std::int64_t total = 0;  // slots after the tail
};

GridRun run_grid(double rate, const std::vector<double>& times) {
    FrameGrid grid(rate);
    GridRun run;
    for (double t : times) {
        const auto p = grid.place(t);
        run.micros.push_back(p.micros);
        run.slots.push_back(p.keep ? grid.slots() - 1 : -1);
        if (p.keep) {
            EXPECT_EQ(grid.slots() - 1 - p.repeats, run.total) << "gap not filled at " << t;
            run.total = grid.slots();
        }
    }
    run.total += grid.tail_repeats();
    return run;
}

TEST(FrameGrid, ConstantRateInputIsNOverRateToTheMicrosecond) {
    struct Case {
        const char* name;
        double rate;
        double tick;  // the container's time resolution
        double start;
    };
    const std::vector<Case> cases = {
        {"25 fps, MP4 ticks", 25.0, 1.0 / 12800, 0.0},
        {"29.97 fps, Matroska milliseconds", 30000.0 / 1001, 0.001, 0.0},
        {"59.94 fps, 90 kHz, starts at 1.4 s", 60000.0 / 1001, 1.0 / 90000, 1.4},
        {"23.976 fps, milliseconds", 24000.0 / 1001, 0.001, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> times;
        for (int n = 0; n < 2000; ++n) {
            times.push_back(c.start + std::round(n / c.rate / c.tick) * c.tick);
        }
        const auto run = run_grid(c.rate, times);
        for (int n = 0; n < 2000; ++n) {
            ASSERT_EQ(run.slots[n], n) << "frame " << n;
            ASSERT_EQ(run.micros[n], static_cast<std::int64_t>(std::nearbyint(n / c.rate * 1e6)))
                << "frame " << n;
        }
        EXPECT_EQ(run.total, 2000);
    }
}

TEST(FrameGrid, VariableRateFramesKeepTheirTimesAndThePictureStaysOnTime) {
    // 30 fps for 2 s, then 15 fps for 2 s, placed on the clip's average rate.
    std::vector<double> times;
    for (int n = 0; n < 60; ++n) {
        times.push_back(n / 30.0);
    }
    for (int n = 0; n < 30; ++n) {
        times.push_back(2.0 + n / 15.0);
    }
    const double rate = 90 / 4.0;
    const auto run = run_grid(rate, times);
    for (std::size_t n = 0; n < times.size(); ++n) {
        SCOPED_TRACE(n);
        EXPECT_NEAR(run.micros[n] / 1e6, times[n], 1e-6);  // caption: the frame's own time
        if (run.slots[n] >= 0) {
            // Shown within half an interval of its own time.
            EXPECT_LE(std::abs(run.slots[n] / rate - times[n]), 0.5 / rate + 1e-9);
        }
    }
    // The output lasts as long as the input (4 s) to within one interval.
    EXPECT_NEAR(run.total / rate, 4.0, 1.0 / rate);
    // Only the fast part loses frames; every 15 fps frame is shown.
    EXPECT_EQ(std::count(run.slots.begin() + 60, run.slots.end(), -1), 0);
}

TEST(FrameGrid, MissingOrRepeatedTimesFallBackToNOverRate) {
    const auto run = run_grid(25.0, {0, 0, 0, 0, 0.08, 0.08});
    EXPECT_EQ(run.slots, (std::vector<std::int64_t>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(run.micros, (std::vector<std::int64_t>{0, 40000, 80000, 120000, 160000, 200000}));
    EXPECT_EQ(run.total, 6);
}

TEST(FrameGrid, AGapRepeatsTheEarlierPictureAndACrowdedSlotDropsTheLaterFrame) {
    FrameGrid grid(10.0);
    struct Step {
        double seconds;
        bool keep;
        std::int64_t repeats;
        std::int64_t micros;
    };
    const std::vector<Step> steps = {
        {5.0, true, 0, 0},        {5.32, true, 2, 320000},  // slots 1 and 2 were left empty
        {5.36, true, 0, 360000},                            // slot 4
        {5.38, false, 0, 380000},                           // slot 4 again
        {5.50, true, 0, 500000},                            // slot 5
        {5.80, true, 2, 800000},  // slot 8 after two copies of the 5.5 s picture
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.seconds);
        const auto p = grid.place(s.seconds);
        EXPECT_EQ(p.keep, s.keep);
        EXPECT_EQ(p.repeats, s.repeats);
        EXPECT_EQ(p.micros, s.micros);
    }
    EXPECT_EQ(grid.slots(), 9);
    // The last picture lasts its own duration, not the gap before it (0.3 s): without an end
    // it takes its one slot; with its stream's end it is held up to there.
    EXPECT_EQ(grid.tail_repeats(), 0);
    EXPECT_EQ(grid.tail_repeats(5.9), 0);
    EXPECT_EQ(grid.tail_repeats(6.1), 2);
    EXPECT_EQ(grid.tail_repeats(5.7), 0);  // an end before the last frame is no end
}

}  // namespace
}  // namespace vt
