// Reading footage one frame after another as players show it: rotation, each frame's own time,
// the same picture the preview's decoder gives.

#include "video/video_reader.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "base/paths.hpp"
#include "media/media_info.hpp"
#include "media/video_facts.hpp"
#include "tests/support/clips.hpp"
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

// The one conversion gives FFmpeg's own pictures for the pixel formats footage comes in: the
// studio and full ranges, every chroma layout, ten bits; the preview's first frame is the same.
TEST(VideoReader, EveryPixelFormatGivesFfmpegsOwnPicture) {
    test::TempDir dir;
    const char* formats[] = {"yuv420p", "yuvj420p",    "yuv422p",
                             "yuv444p", "yuv420p10le", "yuv444p10le"};
    for (const char* format : formats) {
        SCOPED_TRACE(format);
        test::ClipRecipe recipe;
        recipe.width = 96;
        recipe.height = 64;
        recipe.seconds = 0.4;
        recipe.codec = test::ClipCodec::H264NoBFrames;
        recipe.pixel_format = format;
        const fs::path clip = dir / (std::string(format) + ".mp4");
        ASSERT_TRUE(test::make_clip(clip, recipe));
        ASSERT_EQ(test::ffprobe_text({"-select_streams", "v:0", "-show_entries", "stream=pix_fmt",
                                      "-of", "csv=p=0", path_to_utf8(clip)}),
                  std::string(format) + "\n");
        const cv::Mat shown = ffmpeg_shown_frame(clip, 96, 64);
        ASSERT_FALSE(shown.empty());
        VideoReader reader;
        ASSERT_TRUE(reader.open(clip, read_video_facts(clip, FrameListing::EveryFrame)));
        cv::Mat frame;
        double seconds = -1;
        ASSERT_TRUE(reader.read(frame, seconds));
        ASSERT_EQ(frame.size(), shown.size());
        cv::Mat diff;
        cv::absdiff(frame, shown, diff);
        EXPECT_EQ(cv::countNonZero(diff.reshape(1)), 0);
        const FrameDecoder preview(clip);
        cv::absdiff(preview.first_frame().bgr, frame, diff);
        EXPECT_EQ(cv::countNonZero(diff.reshape(1)), 0);
    }
}

TEST(VideoReader, MissingFileDoesNotOpen) {
    const fs::path missing = "/nonexistent/clip.mp4";
    EXPECT_THROW(read_video_facts(missing, FrameListing::EveryFrame), InputReadError);
    VideoReader reader;
    EXPECT_FALSE(reader.open(missing, VideoFacts{}));
}

// ---- frame times -------------------------------------------------------------------------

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

}  // namespace
}  // namespace vt
