// RGB-coded sources (lossless screen and capture recordings: H.264 in RGB, VP9 gbrp) burn in:
// the output declares the YUV matrix its frames were converted with, and a player that reads
// that declaration shows the source's colours.
#include <gtest/gtest.h>

#include <cstdio>
#include <opencv2/core.hpp>
#include <string>

#include "base/paths.hpp"
#include "base/strings.hpp"
#include "export/job.hpp"
#include "tests/support/clips.hpp"
#include "tests/support/job_fixture.hpp"
#include "tests/support/test_support.hpp"

namespace vt {
namespace {

namespace fs = std::filesystem;

constexpr int W = 320;
constexpr int H = 240;

// The frame at `seconds` as 8-bit BGR, decoded as a player that honours the stream's
// colour tags does: with the matrix and range the stream declares (FFmpeg's scaler would
// otherwise take its own default whatever the tags say).
cv::Mat frame_as_declared(const fs::path& file, double seconds) {
    const std::string matrix =
        std::string(trim_ascii(test::probe_streams(file, "v:0", "stream=color_space")));
    const std::string range =
        std::string(trim_ascii(test::probe_streams(file, "v:0", "stream=color_range")));
    std::string filter = "format=bgr24";
    if (matrix == "smpte170m" || matrix == "bt470bg" || matrix == "bt709") {
        filter = "scale=in_color_matrix=" + std::string(matrix == "bt709" ? "bt709" : "bt601") +
                 ":in_range=" + (range == "pc" ? "full" : "limited") + "," + filter;
    }
    const std::string bytes = test::program_output(
        {"ffmpeg", "-v", "error", "-ss", std::to_string(seconds), "-i", path_to_utf8(file), "-vf",
         filter, "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "bgr24", "-"});
    if (bytes.size() != std::size_t{W} * H * 3) {
        ADD_FAILURE() << "a frame of " << bytes.size() << " bytes from " << path_to_utf8(file);
        return {};
    }
    return cv::Mat(H, W, CV_8UC3, const_cast<char*>(bytes.data())).clone();
}

double mean_difference(const cv::Mat& a, const cv::Mat& b) {
    cv::Mat diff;
    cv::absdiff(a, b, diff);
    const auto m = cv::mean(diff);
    return (m[0] + m[1] + m[2]) / 3;
}

class RgbSource : public test::JobFixture {};

TEST_F(RgbSource, BurnsInWithTheMatrixTheOutputDeclares) {
    settings_.style.face.file = test::dejavu_sans();
    struct Case {
        const char* name;
        test::ClipCodec codec;
        std::string pixel_format;
        std::string input;
        std::string output;
        std::string tags;  // ffprobe's color_range,color_space of the output
    };
    const Case cases[] = {
        {"H.264 RGB in Matroska into MP4", test::ClipCodec::H264Rgb, "", "rgb.mkv", "rgb.mp4",
         "tv,smpte170m\n"},
        {"VP9 gbrp in WebM into MKV", test::ClipCodec::Vp9, "gbrp", "gbrp.webm", "gbrp.mkv",
         "tv,smpte170m\n"},
        {"grey FFV1, full range", test::ClipCodec::Ffv1, "gray", "grey.mkv", "grey.mp4",
         "tv,smpte170m\n"},
        {"16-bit RGB FFV1", test::ClipCodec::Ffv1, "gbrp16le", "rgb16.mkv", "rgb16_out.mkv",
         "tv,smpte170m\n"},
        // AVI keeps no colour tags at all; players read its YUV as the standard-definition
        // matrix, the one it was converted with.
        {"VP9 gbrp in WebM into AVI", test::ClipCodec::Vp9, "gbrp", "gbrp.webm", "gbrp.avi",
         "unknown,unknown\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::ClipRecipe recipe;
        recipe.width = W;
        recipe.height = H;
        recipe.fps = 10;
        recipe.seconds = 1.0;
        recipe.codec = c.codec;
        recipe.pixel_format = c.pixel_format;
        const fs::path input = dir_ / c.input;
        ASSERT_TRUE(test::make_clip(input, recipe));
        // The source is stored as RGB or grey, not YUV.
        const std::string stored =
            std::string(trim_ascii(test::probe_streams(input, "v:0", "stream=pix_fmt")));
        EXPECT_TRUE(stored.rfind("gbr", 0) == 0 || stored == "gray") << stored;

        const fs::path output = dir_ / c.output;
        JobRequest r;
        r.input_path = input;
        r.output_path = output;
        r.clock.start = DateTime{2025, 8, 7, 14, 1, 0, 0, std::nullopt};
        r.pattern = "%H:%M:%S";
        r.position = {8, 8};
        r.scale = 0.5;
        r.output_mode = OutputMode::BurnIn;
        run(r);
        ASSERT_EQ(message().title, "完成") << message().text;
        EXPECT_EQ(test::count_frames(output), test::count_frames(input));
        EXPECT_EQ(test::probe_streams(output, "v:0", "stream=color_range,color_space"), c.tags);

        // Away from the caption, the picture as the output declares it is the source's.
        for (const double at : {0.0, 0.55}) {
            const cv::Mat source = frame_as_declared(input, at);
            const cv::Mat made = frame_as_declared(output, at);
            ASSERT_FALSE(source.empty());
            ASSERT_FALSE(made.empty());
            const cv::Rect picture(0, 60, W, H - 60);
            const double difference = mean_difference(source(picture), made(picture));
            std::printf("[measured] %s at %.2f s: mean difference %.2f\n", c.name, at, difference);
            EXPECT_LT(difference, 5.0);
        }
    }
}

}  // namespace
}  // namespace vt
