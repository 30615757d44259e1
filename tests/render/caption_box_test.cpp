// The box behind the caption and its soft shadow, drawn by the one caption drawer: off they
// change nothing; on, the box blends its colour over the layer's rectangle grown by the
// padding, and the shadow darkens the picture below and right of the text.

#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <string>

#include "render/caption_style.hpp"
#include "render/draw_text.hpp"
#include "render/font.hpp"
#include "tests/support/test_support.hpp"

namespace vt {
namespace {

// Channel values in which two images of one size and type differ.
int differing(const cv::Mat& a, const cv::Mat& b) {
    const cv::Mat unequal = a != b;
    return cv::countNonZero(unequal.reshape(1));
}

class CaptionBoxAndShadow : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(test::dejavu_sans().empty());
        style.face = {test::dejavu_sans(), 0};
        style.point_size = 24;
        style.color = {255, 255, 255};
        style.stroke_width = 1;
    }
    cv::Mat drawn(const CaptionStyle& s, cv::Scalar background = {200, 200, 200}) {
        cv::Mat frame(120, 320, CV_8UC3, background);
        draw_caption(frame, "14:01:00", {40, 30}, s, resolver);
        return frame;
    }
    IntPair ink(int stroke = 1) {
        return measure_text("14:01:00", caption_font("14:01:00", style, resolver), stroke);
    }

    test::TempDir dir;
    FontCatalogue catalogue;
    FontResolver resolver{catalogue, dir.path()};
    CaptionStyle style;
};

TEST_F(CaptionBoxAndShadow, OffTheyChangeNothing) {
    CaptionStyle changed = style;
    changed.box.padding = 30;
    changed.box.opacity = 100;
    changed.shadow.offset = 9;  // numbers set, both still off
    cv::Mat plain(120, 320, CV_8UC3, cv::Scalar(200, 200, 200));
    draw_text(plain, "14:01:00", {40, 30}, caption_font("14:01:00", style, resolver), 1,
              style.color, style.stroke_color, 0);
    EXPECT_EQ(differing(drawn(changed), plain), 0);
    EXPECT_EQ(measure_caption("14:01:00", changed, resolver), ink());
}

TEST_F(CaptionBoxAndShadow, TheBoxBlendsItsColourOverThePaddedLayer) {
    const IntPair size = ink();
    const int pad = 6;
    struct Case {
        const char* name;
        Bgr colour;
        int opacity;
        cv::Vec3b expected;  // over the grey 200 background
    };
    const Case cases[] = {
        {"60 % black", {0, 0, 0}, 60, {80, 80, 80}},
        {"opaque blue", {255, 0, 0}, 100, {255, 0, 0}},
        {"transparent", {0, 0, 0}, 0, {200, 200, 200}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CaptionStyle s = style;
        s.box = {true, c.colour, c.opacity, pad};
        const cv::Mat frame = drawn(s);
        // The padding's corners and edges, outside the text's layer, take the blend.
        const int right = 40 + size.x + 2 + pad - 1;
        const int bottom = 30 + size.y + 2 + pad - 1;
        for (const cv::Point p : {cv::Point(40 - pad, 30 - pad), cv::Point(right, bottom),
                                  cv::Point(40 - 1, 30 + size.y / 2)}) {
            SCOPED_TRACE(testing::Message() << p);
            EXPECT_EQ(frame.at<cv::Vec3b>(p), c.expected);
        }
        // Just outside the box the picture is as it was.
        for (const cv::Point p : {cv::Point(40 - pad - 1, 30), cv::Point(right + 1, bottom),
                                  cv::Point(right, bottom + 1)}) {
            SCOPED_TRACE(testing::Message() << p);
            EXPECT_EQ(frame.at<cv::Vec3b>(p), cv::Vec3b(200, 200, 200));
        }
        // The text is drawn over the box: its white ink is there.
        double brightest = 0;
        cv::minMaxLoc(frame(cv::Rect(40, 30, size.x, size.y)).reshape(1), nullptr, &brightest);
        EXPECT_EQ(brightest, 255);
    }
    CaptionStyle s = style;
    s.box = {true, {0, 0, 0}, 60, pad};
    EXPECT_EQ(measure_caption("14:01:00", s, resolver), (IntPair{size.x + pad, size.y + pad}));
    // A box at the frame's edge is cut there; a caption without ink gets none.
    cv::Mat frame(120, 320, CV_8UC3, cv::Scalar(200, 200, 200));
    draw_caption(frame, "14:01:00", {0, 0}, s, resolver);
    EXPECT_EQ(frame.at<cv::Vec3b>(0, 0), cv::Vec3b(80, 80, 80));
    cv::Mat empty(120, 320, CV_8UC3, cv::Scalar(200, 200, 200));
    draw_caption(empty, "", {40, 30}, s, resolver);
    EXPECT_EQ(differing(empty, cv::Mat(120, 320, CV_8UC3, cv::Scalar(200, 200, 200))), 0);
}

TEST_F(CaptionBoxAndShadow, TheShadowDarkensBelowAndRightOfTheText) {
    const IntPair size = ink(0);
    CaptionStyle s = style;
    s.stroke_width = 0;
    s.shadow = {true, 4};
    const cv::Mat frame = drawn(s);
    cv::Mat plain = drawn([&] {
        CaptionStyle p = s;
        p.shadow.enabled = false;
        return p;
    }());
    // Below the layer, inside the shadow's reach, the picture is darker; above it and far
    // beyond it nothing changed.
    const cv::Rect below(40, 30 + size.y + 2, size.x + 2, 4);
    const cv::Rect above(40, 0, size.x + 2, 28);
    const cv::Rect far_right(40 + size.x + 2 + 4 + SHADOW_BLUR_RADIUS + 1, 0, 40, 120);
    EXPECT_LT(cv::mean(frame(below))[0], cv::mean(plain(below))[0] - 10);
    EXPECT_EQ(differing(frame(above), plain(above)), 0);
    EXPECT_EQ(differing(frame(far_right), plain(far_right)), 0);
    // Soft: a shadow's edge has values between full and none.
    cv::Mat grey;
    cv::extractChannel(frame(below), grey, 0);
    double darkest = 0;
    double lightest = 0;
    cv::minMaxLoc(grey, &darkest, &lightest);
    EXPECT_LT(darkest, 140);
    EXPECT_EQ(lightest, 200);
    EXPECT_EQ(measure_caption("14:01:00", s, resolver),
              (IntPair{size.x + 4 + SHADOW_BLUR_RADIUS, size.y + 4 + SHADOW_BLUR_RADIUS}));
}

}  // namespace
}  // namespace vt
