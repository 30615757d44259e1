// The caption drawer: draw_caption and measure_caption give, pixel for pixel, what the drawing
// steps give with the font the style names, found by hand: the face at the style's size, and
// the CJK face for a CJK caption in a Latin-only font.

#include <gtest/gtest.h>

#include <filesystem>
#include <opencv2/core.hpp>
#include <string>

#include "render/caption_style.hpp"
#include "render/draw_text.hpp"
#include "render/font.hpp"
#include "tests/support/test_support.hpp"

namespace vt {
namespace {

namespace fs = std::filesystem;

// Channel values in which two images of one size and type differ.
int differing(const cv::Mat& a, const cv::Mat& b) {
    // The comparison gives a mask with one 0 or 255 for each channel, not for each pixel.
    const cv::Mat unequal = a != b;
    // countNonZero takes one channel only, so the mask is viewed as a single-channel image three
    // times as wide; a pixel that differs in blue, green and red counts as 3.
    return cv::countNonZero(unequal.reshape(1));
}

class CaptionDrawer : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(test::dejavu_sans().empty());
        ASSERT_FALSE(test::noto_sans_cjk().empty());
        // GoogleTest builds a new fixture, and so a new folder, for each test; copy_file without
        // an overwrite option would fail on a file left there.
        fs::copy_file(test::dejavu_sans(), arial);  // a Latin-only name
        catalogue.add("NotoSansCJK-Regular", test::noto_sans_cjk());
    }

    test::TempDir dir;
    // Built from `dir`, so it must stay declared after it.
    fs::path arial = dir / "arial.ttf";
    FontCatalogue catalogue;
    FontResolver resolver{catalogue, dir.path()};
};

TEST_F(CaptionDrawer, DrawsAndMeasuresWithTheFaceTheStyleNames) {
    const FontFace cjk = resolver.cjk_face();
    ASSERT_FALSE(cjk.empty());
    struct Case {
        const char* what;
        std::string caption;
        FontFace face;
        int point_size;
        double scale;
        int stroke_width;
        int jagged;
        FontFace drawn;  // the face the caption must be drawn in
        int pixels;      // at this em size
    };
    // With point_size 0 the scale sets the em, 32 pixels to 1.0: 1.5 gives 48. A point size above
    // 0 wins over it: 20 with scale 3.0 gives 20, not 96.
    const Case cases[] = {
        {"scale, outline",
         "14:01:00",
         {test::dejavu_sans(), 0},
         0,
         1.5,
         2,
         0,
         {test::dejavu_sans(), 0},
         48},
        {"point size over scale, blocks",
         "2025-08-07",
         {test::dejavu_sans(), 0},
         20,
         3.0,
         0,
         4,
         {test::dejavu_sans(), 0},
         20},
        {"CJK caption in a Latin-only font", "星期四 14:01", {arial, 0}, 0, 1.0, 1, 0, cjk, 32},
        {"digits keep the Latin-only font", "14:01", {arial, 0}, 0, 1.0, 3, 2, {arial, 0}, 32},
        {"the chosen face of a collection", "二〇二五年", cjk, 28, 1.0, 0, 0, cjk, 28},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CaptionStyle style;
        style.face = c.face;
        style.point_size = c.point_size;
        style.scale = c.scale;
        style.color = {30, 200, 250};
        style.stroke_color = {90, 0, 10};
        style.stroke_width = c.stroke_width;
        style.jagged = c.jagged;

        // Opened straight from the row's file, size and index, so the expected picture does not
        // depend on the choice under test.
        const auto font = Font::open(c.drawn.file, c.pixels, c.drawn.index);
        ASSERT_NE(font, nullptr);
        const cv::Mat background(140, 520, CV_8UC3, cv::Scalar(40, 120, 70));
        // Copying a cv::Mat shares its pixels; without clone both drawings would land in
        // `background` and the comparisons would prove nothing.
        cv::Mat expected = background.clone();
        draw_text(expected, c.caption, {12, 30}, *font, c.stroke_width, style.color,
                  style.stroke_color, c.jagged);
        cv::Mat drawn = background.clone();
        draw_caption(drawn, c.caption, {12, 30}, style, resolver);
        EXPECT_EQ(differing(drawn, expected), 0);
        // Two untouched frames would be equal too, so the caption must have left a mark.
        EXPECT_GT(differing(drawn, background), 0);

        EXPECT_EQ(measure_caption(c.caption, style, resolver),
                  measure_text(c.caption, *font, c.stroke_width));
        // Pixels cannot tell `arial` from the DejaVu file it was copied from; the path can.
        const Font& chosen = caption_font(c.caption, style, resolver);
        EXPECT_EQ(chosen.file(), c.drawn.file);
        EXPECT_EQ(chosen.face_index(), c.drawn.index);
        EXPECT_EQ(chosen.pixel_size(), c.pixels);
    }
}

TEST_F(CaptionDrawer, AnEmptyCaptionMeasuresNothingAndLeavesTheFrame) {
    CaptionStyle style;
    style.face = {test::dejavu_sans(), 0};
    // An outline is set so that its width would show up in the size if it were added to an empty
    // caption.
    style.stroke_width = 2;
    EXPECT_EQ(measure_caption("", style, resolver), (IntPair{0, 0}));
    const cv::Mat background(40, 60, CV_8UC3, cv::Scalar(1, 2, 3));
    cv::Mat frame = background.clone();
    draw_caption(frame, "", {5, 5}, style, resolver);
    EXPECT_EQ(differing(frame, background), 0);
}

}  // namespace
}  // namespace vt
