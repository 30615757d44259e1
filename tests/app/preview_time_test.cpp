// The preview's time slider on the real window: the frame at a slider position is the frame
// FFmpeg's own seek gives at that time, with the caption for start + that time drawn as the
// burn-in draws it; a new input goes back to the start.

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QtTest/QTest>
#include <opencv2/imgproc.hpp>

#include "app/preview_canvas.hpp"
#include "render/caption_style.hpp"
#include "render/font.hpp"
#include "tests/app/app_fixture.hpp"
#include "tests/app/wait_within.hpp"
#include "tests/support/video_reference.hpp"
#include "text/time_format.hpp"

namespace vt::test {
namespace {

namespace fs = std::filesystem;

constexpr int W = 320;
constexpr int H = 240;

// 25 frames per second, keyframes 30 frames apart with B-frames between them, four seconds.
fs::path seek_clip(const TempDir& dir) {
    const fs::path clip = dir / "moments.mp4";
    ClipRecipe recipe;
    recipe.width = W;
    recipe.height = H;
    recipe.fps = 25;
    recipe.seconds = 4;
    recipe.codec = ClipCodec::H264;
    recipe.keyframe_interval = 30;
    if (!make_clip(clip, recipe)) {
        return {};
    }
    return clip;
}

// The shown image as BGR pixels.
cv::Mat shown_bgr(VideoTimestampApp& app) {
    const QImage shown = AppProbe(app).canvas()->image().convertToFormat(QImage::Format_RGB888);
    cv::Mat rgb(shown.height(), shown.width(), CV_8UC3, const_cast<uchar*>(shown.constBits()),
                static_cast<std::size_t>(shown.bytesPerLine()));
    cv::Mat bgr;
    cv::cvtColor(rgb, bgr, cv::COLOR_RGB2BGR);
    return bgr;
}

// Per pixel, the largest difference of any channel.
cv::Mat difference(const cv::Mat& a, const cv::Mat& b) {
    cv::Mat d;
    cv::absdiff(a, b, d);
    cv::Mat channels[3];
    cv::split(d, channels);
    return cv::max(channels[0], cv::max(channels[1], channels[2]));
}

double max_difference(const cv::Mat& a, const cv::Mat& b, const cv::Mat& mask = {}) {
    double m = 0;
    cv::minMaxLoc(difference(a, b), nullptr, &m, nullptr, nullptr,
                  mask.empty() ? cv::noArray() : mask);
    return m;
}

TEST_F(AppFixture, TheTimeSliderShowsThatMomentsFrameWithItsOwnCaption) {
    TempDir dir;
    const fs::path clip = seek_clip(dir);
    ASSERT_FALSE(clip.empty());
    choose_input(clip);
    QSlider* slider = probe().time_slider();
    ASSERT_NE(slider, nullptr);
    // The length comes from the decoding thread.
    ASSERT_WITHIN(60000, slider->maximum() > 3900);
    EXPECT_LE(slider->maximum(), 4000);

    const auto [start, pattern] = probe().start_time_and_pattern();
    // Forward, back across a keyframe, forward again; each a frame's own time at 25 frames/s.
    for (const int ms : {1240, 520, 3000}) {
        SCOPED_TRACE(ms);
        slider->setValue(ms);
        ASSERT_WITHIN(60000, probe().moment_us() == std::int64_t{ms} * 1000);

        // What the preview must show: FFmpeg's frame at that time (half a millisecond early, as
        // FFmpeg gives the first frame at or after the time asked) with the caption of start +
        // that time drawn on it, fitted into the box as the preview fits every frame.
        cv::Mat expected = ffmpeg_frame_at(clip, ms / 1000.0 - 0.0005, W, H);
        ASSERT_FALSE(expected.empty());
        const cv::Mat plain = expected.clone();
        const DateTime when = add_microseconds(start, std::int64_t{ms} * 1000);
        const std::string caption = compose_display_text(when, pattern, probe().controls().text);
        draw_caption(expected, caption, probe().controls().position, probe().style(),
                     probe().fonts());
        // The picture once the exact resampling of this frame is in.
        probe().finish_resampling();
        app->update_preview();
        const cv::Mat shown = shown_bgr(*app);
        cv::Mat fitted;
        cv::Mat fitted_plain;
        cv::resize(expected, fitted, shown.size(), 0, 0, cv::INTER_LANCZOS4);
        cv::resize(plain, fitted_plain, shown.size(), 0, 0, cv::INTER_LANCZOS4);

        // Away from the caption the picture is that frame; with the caption, everything is
        // what drawing start + that time gives (a caption of any other second differs).
        const cv::Mat caption_area = difference(fitted, fitted_plain);
        ASSERT_GT(cv::countNonZero(caption_area), 0);
        cv::Mat away = caption_area == 0;
        EXPECT_LE(max_difference(shown, fitted_plain, away), 3);
        EXPECT_LE(max_difference(shown, fitted), 3);
        EXPECT_TRUE(probe().time_label()->text().contains(
            QString::fromStdString(format_datetime(when, "%Y-%m-%d %H:%M:%S"))))
            << probe().time_label()->text().toStdString();
    }

    // A new input goes back to its start.
    choose_input(shared_clip(W, H));
    EXPECT_EQ(slider->value(), 0);
    EXPECT_EQ(probe().moment_us(), 0);
    ASSERT_WITHIN(60000, slider->maximum() > 0 && slider->maximum() < 1000);
    EXPECT_EQ(slider->value(), 0);
}

TEST_F(AppFixture, TheTimeSliderAgreesWithThePictureAfterThePreviewIsReopened) {
    TempDir dir;
    const fs::path clip = seek_clip(dir);
    ASSERT_FALSE(clip.empty());
    choose_input(clip);
    QSlider* slider = probe().time_slider();
    ASSERT_NE(slider, nullptr);
    ASSERT_WITHIN(60000, slider->maximum() > 3900);
    // Dragged to the end, as a user does.
    slider->setValue(slider->maximum());
    const std::int64_t end_us = std::int64_t{slider->maximum()} * 1000;
    ASSERT_WITHIN(60000, probe().moment_us() > end_us - 100'000);
    const std::int64_t shown_us = probe().moment_us();
    const QString label = probe().time_label()->text();
    const int position = slider->value();

    probe().close_preview();
    app->open_preview_window();
    slider = probe().time_slider();
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->value(), position);
    EXPECT_EQ(probe().moment_us(), shown_us);
    EXPECT_EQ(probe().time_label()->text(), label);

    // One page step on the groove moves on from there, not from the start.
    slider->triggerAction(QAbstractSlider::SliderPageStepSub);
    EXPECT_EQ(slider->value(), position - slider->pageStep());
    ASSERT_WITHIN(60000, probe().moment_us() <= std::int64_t{slider->value()} * 1000 &&
                             probe().moment_us() > end_us - 2'000'000);
}

// A screen recording that paused before its last frame, with B-frames: its MP4 header states
// the span of the decoding times, two seconds short of that last frame. The slider spans the
// video the job encodes, known as soon as the input is chosen, and its end shows that frame.
TEST_F(AppFixture, TheTimeSliderReachesTheLastFrameOfARecordingThatPaused) {
    TempDir dir;
    const fs::path clip = dir / "paused.mp4";
    ClipRecipe recipe;
    recipe.width = W;
    recipe.height = H;
    recipe.seconds = 2;
    recipe.pause_before_last = 2;
    ASSERT_TRUE(make_clip(clip, recipe));
    const std::vector<double> times = video_frame_times(clip);
    ASSERT_NEAR(times.back(), 3.96, 1e-3);

    choose_input(clip);
    QSlider* slider = probe().time_slider();
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->maximum(), 4000);
    EXPECT_TRUE(slider->isEnabled());

    slider->setValue(slider->maximum());
    ASSERT_WITHIN(60000, probe().moment_us() == std::int64_t{3'960'000});
    const auto start = probe().start_time_and_pattern().first;
    EXPECT_TRUE(probe().time_label()->text().contains(QString::fromStdString(
        format_datetime(add_microseconds(start, 3'960'000), "%Y-%m-%d %H:%M:%S"))));
}

}  // namespace
}  // namespace vt::test
