// The caption drawn for interlaced pictures: spread over each line and its neighbours, so that
// both fields hold the same ink and a player showing them in turn shows it steady; the picture
// around it untouched, its ink no less than the plain drawing's.

#include <gtest/gtest.h>

#include <cstdio>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "render/caption_style.hpp"
#include "render/font.hpp"
#include "tests/support/media_probe.hpp"
#include "tests/support/test_support.hpp"

namespace vt {
namespace {

constexpr int BACKGROUND = 96;

std::vector<unsigned char> grey_of(const cv::Mat& bgr) {
    cv::Mat grey;
    cv::cvtColor(bgr, grey, cv::COLOR_BGR2GRAY);
    return {grey.datastart, grey.dataend};
}

// The picture's difference from the plain background, summed over its pixels and channels:
// lighter and darker parts count against each other, so spreading a change keeps it.
double ink(const cv::Mat& bgr) {
    const cv::Scalar sum = cv::sum(bgr);
    return sum[0] + sum[1] + sum[2] - 3.0 * BACKGROUND * static_cast<double>(bgr.total());
}

// The same, each pixel's difference counted whole.
double whole_ink(const cv::Mat& bgr) {
    cv::Mat diff;
    cv::absdiff(bgr, cv::Scalar(BACKGROUND, BACKGROUND, BACKGROUND), diff);
    const cv::Scalar sum = cv::sum(diff);
    return sum[0] + sum[1] + sum[2];
}

// Where `a` differs from `b` in any channel (255), else 0.
cv::Mat changed(const cv::Mat& a, const cv::Mat& b) {
    cv::Mat diff;
    cv::absdiff(a, b, diff);
    cv::Mat grey;
    cv::cvtColor(diff, grey, cv::COLOR_BGR2GRAY);
    return grey > 0;
}

// `mask` grown by `rows` up and down.
cv::Mat dilated(const cv::Mat& mask, int rows) {
    cv::Mat out;
    cv::dilate(mask, out, cv::getStructuringElement(cv::MORPH_RECT, {1, 2 * rows + 1}));
    return out;
}

TEST(CaptionOnFields, BothFieldsHoldTheSameInkAndThePictureAroundIsKept) {
    test::TempDir dir;
    FontCatalogue catalogue;
    FontResolver fonts{catalogue, dir.path()};
    struct Case {
        const char* name;
        const char* caption;
        int size;  // em in pixels
        int stroke;
        bool box;
        bool shadow;
        IntPair pos;
    };
    const std::vector<Case> cases = {
        {"small plain time, odd row", "2025-08-07 14:01:00", 18, 0, false, false, {31, 17}},
        {"outlined time with its weekday, even row",
         "2025-08-07 星期四 14:01:00",
         40,
         2,
         false,
         false,
         {40, 40}},
        {"boxed and shadowed", "14:01:00.250", 30, 1, true, true, {60, 51}},
        {"at the picture's top edge", "14:01:00", 24, 1, true, false, {0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CaptionStyle style;
        style.face = {test::noto_sans_cjk(), 0};
        style.point_size = c.size;
        style.stroke_width = c.stroke;
        style.box.enabled = c.box;
        style.shadow.enabled = c.shadow;
        const cv::Mat blank(240, 720, CV_8UC3, cv::Scalar(BACKGROUND, BACKGROUND, BACKGROUND));
        cv::Mat plain = blank.clone();
        draw_caption(plain, c.caption, c.pos, style, fonts);
        cv::Mat fields = blank.clone();
        draw_caption_on_fields(fields, c.caption, c.pos, style, fonts);

        const double plain_flicker =
            test::field_flicker(grey_of(plain), plain.cols, 0, plain.rows, BACKGROUND);
        const double fields_flicker =
            test::field_flicker(grey_of(fields), fields.cols, 0, fields.rows, BACKGROUND);
        std::printf("[measured] %s: flicker %.3f drawn plainly, %.3f on fields\n", c.name,
                    plain_flicker, fields_flicker);
        EXPECT_GT(plain_flicker, 0.05);  // what the spread mends is there to mend
        EXPECT_LT(fields_flicker, plain_flicker * 0.3);
        EXPECT_LT(fields_flicker, 0.03);
        // The same caption, softened only: its ink stays, nothing beyond a line around what
        // the plain drawing changed is touched.
        EXPECT_NEAR(ink(fields), ink(plain), whole_ink(plain) * 0.01);
        const cv::Mat reach = dilated(changed(plain, blank), 1);
        EXPECT_EQ(cv::countNonZero(changed(fields, blank) & ~reach), 0);
    }
}

}  // namespace
}  // namespace vt
