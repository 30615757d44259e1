/*
 * Checks caption drawing pixel by pixel against simple models built here: a floating-point
 * composite, FreeType's own glyph bitmap, and masks coarsened separately. The drawing tests work
 * on clones of a noise or flat frame and compare results through same() or max_difference(). The
 * DrawText fixture supplies a Latin and a CJK font at 32 pixels, and its helper draws a caption
 * twice so that the cached path is held to the first result. Further tests cover apply_jagged by
 * itself, the cache limits that a FontResolver reports, and two threads drawing through separate
 * resolvers.
 */
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <opencv2/core.hpp>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "render/draw_text.hpp"
#include "render/font.hpp"
#include "tests/support/test_support.hpp"

namespace vt {
namespace {

namespace fs = std::filesystem;

constexpr Bgr WHITE{255, 255, 255};
constexpr Bgr BLACK{0, 0, 0};

// The fixed default seed gives the same noise on each run, so a failure can be repeated. Noise
// also exposes a layer that is one pixel off or blended with the wrong weight, which a flat frame
// could hide.
cv::Mat noise_frame(int w, int h, int seed = 7) {
    cv::Mat frame(h, w, CV_8UC3);
    cv::RNG rng(static_cast<std::uint64_t>(seed));
    // The upper bound is exclusive, so 256 lets the noise reach 255.
    rng.fill(frame, cv::RNG::UNIFORM, 0, 256);
    return frame;
}

// One colour everywhere lets cut-outs from different columns, or from frames of different widths,
// be compared directly.
cv::Mat flat_frame(int w, int h, Bgr c = {90, 120, 150}) {
    return cv::Mat(h, w, CV_8UC3, cv::Scalar(c.b, c.g, c.r));
}

// The overlay written the plain way: the layer (fill over outline, coverages as alphas) composited
// over the frame pixel by pixel in floating point, with the position rules.
cv::Mat reference_draw(const cv::Mat& frame, const CaptionMasks& masks, IntPair pos, Bgr fill,
                       Bgr stroke) {
    cv::Mat out = frame.clone();
    const int lw = masks.fill.cols;
    const int lh = masks.fill.rows;
    // The comparisons with -lw and -lh are strict: a layer at exactly -lw is still drawn, while
    // -lw - 1 leaves the frame untouched. On the far side, x equal to frame.cols is already
    // outside.
    if (pos.x < -lw || pos.y < -lh || pos.x >= frame.cols || pos.y >= frame.rows) {
        return out;
    }
    // A negative position is raised to zero, which moves the whole layer inwards instead of
    // cutting off its left or top part. At (-7, -3) the layer starts at (0, 0) with its own first
    // column and row.
    const int x0 = std::max(0, pos.x);
    const int y0 = std::max(0, pos.y);
    const double fc[3] = {double(fill.b), double(fill.g), double(fill.r)};
    const double sc[3] = {double(stroke.b), double(stroke.g), double(stroke.r)};
    for (int r = 0; r < lh; ++r) {
        for (int c = 0; c < lw; ++c) {
            const int x = x0 + c;
            const int y = y0 + r;
            // Columns and rows past the right and bottom edges are dropped, so an overhanging
            // layer keeps its top left part.
            if (x >= frame.cols || y >= frame.rows) {
                continue;
            }
            const double f = masks.fill.at<uchar>(r, c) / 255.0;
            const double o = masks.outline.at<uchar>(r, c) / 255.0;
            auto& px = out.at<cv::Vec3b>(y, x);
            for (int ch = 0; ch < 3; ++ch) {
                // The three weights f, o(1 - f) and (1 - f)(1 - o) add up to 1, so the result
                // stays within 0 to 255. With a fill coverage of 128 under full outline coverage,
                // white on black gives 255 * 128/255 = 128, and the frame contributes nothing.
                const double v = fc[ch] * f + sc[ch] * o * (1 - f) + px[ch] * (1 - f) * (1 - o);
                px[ch] = static_cast<uchar>(std::lround(v));
            }
        }
    }
    return out;
}

// The largest absolute difference over all pixels and channels. cv::norm needs both images to have
// the same size and type and throws otherwise, so a size mismatch is an error here and not a large
// number.
int max_difference(const cv::Mat& a, const cv::Mat& b) {
    return static_cast<int>(cv::norm(a, b, cv::NORM_INF));
}

bool same(const cv::Mat& a, const cv::Mat& b) {
    return max_difference(a, b) == 0;
}

class DrawText : public ::testing::Test {
protected:
    void SetUp() override {
        latin = Font::open(test::dejavu_sans(), 32);
        cjk = Font::open(test::noto_sans_cjk(), 32);
        // A fatal failure in SetUp keeps the test body from running, which is why the tests
        // dereference both fonts without checking them.
        ASSERT_NE(latin, nullptr);
        ASSERT_NE(cjk, nullptr);
    }

    // Draws with draw_text and checks it against the plain reference. Tolerance: 1 level per
    // channel (rounding of the fixed-point blend), and pixels outside the layer exactly unchanged.
    void expect_matches_reference(const cv::Mat& background, std::string_view text, IntPair pos,
                                  Font& font, int stroke_w, Bgr fill, Bgr stroke, int jagged) {
        cv::Mat drawn = background.clone();
        draw_text(drawn, text, pos, font, stroke_w, fill, stroke, jagged);
        // The masks take the same stroke width and strength as the drawing, so this comparison is
        // about position, colours and blending. The contents of the masks are checked by separate
        // tests.
        const CaptionMasks masks = render_caption_masks(text, font, stroke_w, jagged);
        const cv::Mat expected = reference_draw(background, masks, pos, fill, stroke);
        EXPECT_LE(max_difference(drawn, expected), 1);
        // Drawn again from the caption cache: the very same pixels.
        cv::Mat again = background.clone();
        draw_text(again, text, pos, font, stroke_w, fill, stroke, jagged);
        EXPECT_TRUE(same(drawn, again));
    }

    std::unique_ptr<Font> latin;
    std::unique_ptr<Font> cjk;
};

TEST_F(DrawText, MatchesThePlainCompositeOfItsLayer) {
    const cv::Mat background = noise_frame(320, 180);
    // The cases combine scripts, line breaks, a tab, stroke widths, strengths and positions. At x
    // = 320 - 25 just 25 layer columns fit into the frame, and at y = 180 - 10 just ten rows.
    const struct {
        const char* text;
        bool cjk;
        int stroke;
        int jagged;
        IntPair pos;
        Bgr fill;
        Bgr outline;
    } cases[] = {
        {"2025-08-07 14:01:00", false, 2, 0, {20, 40}, WHITE, BLACK},
        {"星期四 14:01", true, 3, 0, {100, 50}, {0, 255, 255}, {200, 30, 10}},
        {"Ag\nyq\tW", false, 0, 0, {5, 5}, {10, 200, 30}, WHITE},
        {"2025-08-07", false, 2, 4, {30, 60}, WHITE, BLACK},
        {"测试文字\n2025-08-07", true, 1, 10, {12, 20}, {255, 0, 0}, {0, 0, 255}},
        {"14:01:00", false, 2, 3, {320 - 25, 70}, WHITE, BLACK},  // cut at the right
        {"14:01:00", false, 2, 0, {40, 180 - 10}, WHITE, BLACK},  // cut at the bottom
        {"14:01:00", false, 2, 1, {-7, -3}, WHITE, BLACK},        // moved to the corner
        {"", false, 2, 0, {10, 10}, WHITE, BLACK},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.text << " stroke " << c.stroke << " jagged "
                                        << c.jagged << " at " << c.pos.x << "," << c.pos.y);
        expect_matches_reference(background, c.text, c.pos, c.cjk ? *cjk : *latin, c.stroke, c.fill,
                                 c.outline, c.jagged);
    }
}

// Compares two routes to the same picture: drawing straight into the frame, and blending the
// separately rendered four-channel layer by its alpha.
TEST_F(DrawText, EqualsCompositingTheStraightAlphaLayerOver) {
    const cv::Mat background = noise_frame(300, 80, 3);
    const Bgr fill{40, 220, 250};
    const Bgr outline{120, 0, 60};
    cv::Mat drawn = background.clone();
    draw_text(drawn, "Over 09:41", {15, 10}, *latin, 2, fill, outline, 2);
    const cv::Mat layer = render_caption_layer("Over 09:41", *latin, 2, fill, outline, 2);
    cv::Mat expected = background.clone();
    for (int r = 0; r < layer.rows; ++r) {
        for (int c = 0; c < layer.cols; ++c) {
            const cv::Vec4b src = layer.at<cv::Vec4b>(r, c);
            // The offsets repeat the drawing position (15, 10). There is no bounds check, so the
            // caption must fit inside the 300 x 80 frame.
            cv::Vec3b& dst = expected.at<cv::Vec3b>(10 + r, 15 + c);
            const double a = src[3] / 255.0;
            for (int ch = 0; ch < 3; ++ch) {
                // Straight alpha means that the layer's colours are not yet multiplied by alpha,
                // so the multiplication happens here. Premultiplied colours would come out too
                // dark at the glyph edges.
                dst[ch] = static_cast<uchar>(std::lround(src[ch] * a + dst[ch] * (1 - a)));
            }
        }
    }
    // The 8-bit straight-alpha layer itself is rounded, hence 2 levels.
    EXPECT_LE(max_difference(drawn, expected), 2);
}

TEST_F(DrawText, FillMaskIsFreeTypesOwnRenderingOfTheGlyph) {
    FT_Library library = nullptr;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    FT_Face face = nullptr;
    ASSERT_EQ(FT_New_Face(library, test::dejavu_sans().c_str(), 0, &face), 0);
    ASSERT_EQ(FT_Set_Pixel_Sizes(face, 0, 32), 0);
    // The comparison below is exact, so the load flags matter: default hinting is kept, and
    // bitmaps embedded in the font are ignored in favour of the rendered outline.
    ASSERT_EQ(FT_Load_Char(face, 'H', FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP | FT_LOAD_RENDER), 0);
    // This refers to the face's glyph slot, which the next glyph load on the same face would
    // overwrite. The masks come from the fixture's own Font, so the slot stays as it is.
    const FT_Bitmap& bitmap = face->glyph->bitmap;

    const CaptionMasks masks = render_caption_masks("H", *latin, 0, 0);
    // The mask is the ink box plus one blank pixel on each side, hence the 2 here and the + 1
    // offsets in the loop.
    ASSERT_EQ(masks.fill.cols, static_cast<int>(bitmap.width) + 2);
    ASSERT_EQ(masks.fill.rows, static_cast<int>(bitmap.rows) + 2);
    for (unsigned y = 0; y < bitmap.rows; ++y) {
        for (unsigned x = 0; x < bitmap.width; ++x) {
            // Rows in a FreeType bitmap lie pitch bytes apart, which can be more than the width,
            // so the row offset must use pitch.
            ASSERT_EQ(masks.fill.at<uchar>(y + 1, x + 1), bitmap.buffer[y * bitmap.pitch + x]);
        }
    }
    // Counts cannot be negative, so a sum of zero means that both the first row and the first
    // column are blank.
    EXPECT_EQ(cv::countNonZero(masks.fill.row(0)) + cv::countNonZero(masks.fill.col(0)), 0);
    EXPECT_EQ(cv::countNonZero(masks.outline), 0);
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}

TEST_F(DrawText, EmptyTextMakesAThreeByThreeTransparentLayer) {
    const CaptionMasks masks = render_caption_masks("", *latin, 2, 0);
    EXPECT_EQ(masks.fill.size(), cv::Size(3, 3));
    EXPECT_EQ(cv::countNonZero(masks.fill) + cv::countNonZero(masks.outline), 0);
    // Text without ink measures zero, yet its mask is 3 x 3, so the usual rule of ink size plus 2
    // does not apply to it.
    EXPECT_EQ(measure_text("", *latin, 2), (IntPair{0, 0}));
    const cv::Mat background = noise_frame(50, 50);
    // A space and bare line breaks leave no ink either, and drawing them must not alter a single
    // pixel, even with an outline and a strength set.
    for (const char* text : {"", " ", "\n\n"}) {
        cv::Mat frame = background.clone();
        draw_text(frame, text, {10, 10}, *latin, 2, WHITE, BLACK, 3);
        EXPECT_TRUE(same(frame, background)) << '"' << text << '"';
    }
}

// Pins down the exact limits on all four sides, using the size of the rendered layer so that the
// numbers follow the font.
TEST_F(DrawText, NegativePositionsMoveTheLayerToTheEdge) {
    const cv::Mat background = flat_frame(200, 100);
    const cv::Mat layer = render_caption_layer("12:34", *latin, 2, WHITE, BLACK, 0);
    const int lw = layer.cols;
    const int lh = layer.rows;
    const auto draw_at = [&](IntPair pos) {
        cv::Mat frame = background.clone();
        draw_text(frame, "12:34", pos, *latin, 2, WHITE, BLACK, 0);
        return frame;
    };
    const cv::Mat at_left = draw_at({0, 10});
    const cv::Mat at_top = draw_at({10, 0});
    // Without this check the comparisons below would also pass if nothing were drawn at all.
    ASSERT_FALSE(same(at_left, background));
    EXPECT_TRUE(same(draw_at({-5, 10}), at_left));
    EXPECT_TRUE(same(draw_at({-lw, 10}), at_left));
    // One pixel beyond the layer's own width the caption disappears instead of moving to the edge.
    EXPECT_TRUE(same(draw_at({-lw - 1, 10}), background));
    EXPECT_TRUE(same(draw_at({10, -lh}), at_top));
    EXPECT_TRUE(same(draw_at({10, -lh - 1}), background));
    // The frame is 200 x 100, so these two positions are the first ones outside it.
    EXPECT_TRUE(same(draw_at({200, 10}), background));
    EXPECT_TRUE(same(draw_at({10, 100}), background));
}

TEST_F(DrawText, RightEdgeShowsOnlyTheFirstColumns) {
    const cv::Mat background = flat_frame(200, 60);
    // The wider frame holds the caption uncut and has the same flat colour, so its first columns
    // can stand as the expected result.
    cv::Mat whole = flat_frame(400, 60);
    draw_text(whole, "14:01:00", {0, 5}, *latin, 2, WHITE, BLACK, 2);
    cv::Mat cut = background.clone();
    // Starting at column 190 of 200 leaves room for ten columns, which must equal layer columns 0
    // to 9.
    draw_text(cut, "14:01:00", {190, 5}, *latin, 2, WHITE, BLACK, 2);
    EXPECT_TRUE(same(cut.colRange(190, 200), whole.colRange(0, 10)));
    EXPECT_TRUE(same(cut.colRange(0, 190), background.colRange(0, 190)));
    // Drawn in full afterwards: the cached, cut layer must not be reused.
    cv::Mat full = flat_frame(400, 60);
    draw_text(full, "14:01:00", {0, 5}, *latin, 2, WHITE, BLACK, 2);
    EXPECT_TRUE(same(full, whole));
}

TEST_F(DrawText, OutlineGrowsTheInkBoxAndWidthZeroDrawsNone) {
    const IntPair plain = measure_text("14:01", *latin, 0);
    const IntPair outlined = measure_text("14:01", *latin, 3);
    // A stroke of 3 adds 3 pixels on each side, 6 in total. Up to 2 more are accepted because the
    // ink box covers whole pixels.
    EXPECT_GE(outlined.x - plain.x, 6);
    EXPECT_LE(outlined.x - plain.x, 8);
    EXPECT_GE(outlined.y - plain.y, 6);
    EXPECT_LE(outlined.y - plain.y, 8);
    // measure_text counts the ink with its outline but without the blank border, so the mask is 2
    // wider.
    EXPECT_EQ(render_caption_masks("14:01", *latin, 3, 0).fill.cols, outlined.x + 2);

    const Bgr grey{128, 128, 128};
    const Bgr red{0, 0, 255};
    const auto red_pixels = [&](int stroke_w) {
        cv::Mat frame = flat_frame(200, 60, grey);
        draw_text(frame, "14:01", {5, 5}, *latin, stroke_w, WHITE, red, 0);
        int count = 0;
        for (int y = 0; y < frame.rows; ++y) {
            for (int x = 0; x < frame.cols; ++x) {
                const cv::Vec3b p = frame.at<cv::Vec3b>(y, x);
                // Grey background and white fill have equal green and red, so red can exceed green
                // only where the outline shows. The extra 1 absorbs rounding in the blend.
                count += (p[2] > p[1] + 1) ? 1 : 0;
            }
        }
        return count;
    };
    EXPECT_EQ(red_pixels(0), 0);
    // A negative width behaves like zero and draws no outline.
    EXPECT_EQ(red_pixels(-2), 0);
    EXPECT_GT(red_pixels(3), 100);
}

TEST_F(DrawText, MultipleLinesStackLeftAlignedOneLineHeightApart) {
    const IntPair one = measure_text("A", *latin, 0);
    const IntPair two = measure_text("A\nA", *latin, 0);
    EXPECT_EQ(two.x, one.x);
    // The ink reaches from the top of the first A to the foot of the second, which is one line
    // step plus the height of one letter.
    EXPECT_EQ(two.y, latin->line_height() + one.y);
    EXPECT_EQ(measure_text("AB\nA", *latin, 0).x, measure_text("AB", *latin, 0).x);

    const CaptionMasks masks = render_caption_masks("A\nAB", *latin, 0, 0);
    // The last row is the blank border, and the second line's ink takes the one.y rows above it,
    // so the count runs back from the bottom.
    const int split = masks.fill.rows - 1 - one.y;  // first row of the second line's ink
    // Finds the leftmost column with ink, or gives -1 for a blank mask.
    const auto first_ink_column = [](const cv::Mat& m) {
        for (int x = 0; x < m.cols; ++x) {
            if (cv::countNonZero(m.col(x)) > 0) {
                return x;
            }
        }
        return -1;
    };
    EXPECT_EQ(first_ink_column(masks.fill.rowRange(0, split)),
              first_ink_column(masks.fill.rowRange(split, masks.fill.rows)));
}

TEST_F(DrawText, EveryStyleChangeShowsOnTheNextCall) {
    // One text drawn with changing colours, strength, outline and font, the caption cache warm.
    const cv::Mat background = noise_frame(260, 70, 11);
    auto small = Font::open(test::dejavu_sans(), 20);
    ASSERT_NE(small, nullptr);
    // Each step up to the sixth changes one setting: fill, outline colour, strength, stroke width,
    // then font. The last step returns to the first style. A cache key that left one of these out
    // would bring back the previous picture.
    const struct {
        Font* font;
        int stroke;
        Bgr fill;
        Bgr outline;
        int jagged;
    } steps[] = {
        {latin.get(), 2, WHITE, BLACK, 0},       {latin.get(), 2, {0, 0, 255}, BLACK, 0},
        {latin.get(), 2, {0, 0, 255}, WHITE, 0}, {latin.get(), 2, {0, 0, 255}, WHITE, 5},
        {latin.get(), 4, {0, 0, 255}, WHITE, 5}, {small.get(), 4, {0, 0, 255}, WHITE, 5},
        {latin.get(), 2, WHITE, BLACK, 0},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(testing::Message() << "stroke " << s.stroke << " jagged " << s.jagged
                                        << " size " << s.font->pixel_size());
        expect_matches_reference(background, "08:15:59", {6, 8}, *s.font, s.stroke, s.fill,
                                 s.outline, s.jagged);
    }
}

TEST_F(DrawText, JaggedCoarsensTheWholeLayerTransparencyIncluded) {
    for (int jagged : {1, 4, 10}) {
        SCOPED_TRACE(jagged);
        const CaptionMasks plain = render_caption_masks("Jagged 12:00", *latin, 2, 0);
        const CaptionMasks coarse = render_caption_masks("Jagged 12:00", *latin, 2, jagged);
        cv::Mat fill = plain.fill.clone();
        cv::Mat outline = plain.outline.clone();
        // Fill and outline are coarsened independently at the same strength, after the outline has
        // been made. Coarsening the glyph first and outlining it afterwards would give smooth
        // outline edges and fail here.
        apply_jagged(fill, jagged);
        apply_jagged(outline, jagged);
        EXPECT_TRUE(same(coarse.fill, fill));
        EXPECT_TRUE(same(coarse.outline, outline));
        // Guards against an effect that does nothing, which would satisfy the two comparisons
        // above.
        EXPECT_FALSE(same(coarse.outline, plain.outline));
    }
}

TEST(ApplyJagged, ShrinkSizesFollowTheStrength) {
    // A gradient with a distinct value per column: after the effect, the number of distinct
    // columns is the shrunk width floor(100 / (1 + 0.25 j)).
    cv::Mat gradient(4, 100, CV_16UC1);
    for (int x = 0; x < 100; ++x) {
        gradient.col(x).setTo(x);
    }
    // Strength 3 divides by 1.75, so 100 columns become 57.14 and then 57; strength 10 divides by
    // 3.5 and leaves 28. Strength 0 must leave all 100.
    const int expected[] = {100, 80, 66, 57, 50, 44, 40, 36, 33, 30, 28};
    for (int jagged = 0; jagged <= 10; ++jagged) {
        SCOPED_TRACE(jagged);
        cv::Mat image = gradient.clone();
        apply_jagged(image, jagged);
        std::set<int> columns;
        for (int x = 0; x < 100; ++x) {
            // Every column holds one value, so the first row is enough to count the columns that
            // survived.
            columns.insert(image.at<std::uint16_t>(0, x));
        }
        EXPECT_EQ(static_cast<int>(columns.size()), expected[jagged]);
    }
}

// Strength 4 divides both sides by 1 + 0.25 * 4 = 2, so the 8 x 6 image passes through 4 x 3 and
// back.
TEST(ApplyJagged, StrengthFourMakesTwoByTwoBlocks) {
    cv::Mat image(6, 8, CV_8UC4);
    cv::RNG(5).fill(image, cv::RNG::UNIFORM, 0, 256);
    cv::Mat blocks = image.clone();
    apply_jagged(blocks, 4);
    // Integer division pairs the coordinates: x = 4 and x = 5 both read source column 5, and y = 0
    // and y = 1 both read row 1.
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 8; ++x) {
            // Each 2 x 2 block takes one pixel of the half-size image, sampled at its centre.
            EXPECT_EQ(blocks.at<cv::Vec4b>(y, x), image.at<cv::Vec4b>(y / 2 * 2 + 1, x / 2 * 2 + 1))
                << x << "," << y;
        }
    }
}

// At a divisor of 3.5 the width 5 shrinks to 1, while the height 3 would floor to 0. The shrunk
// size therefore has to be held at one pixel or more, or there would be nothing to enlarge again.
TEST(ApplyJagged, TinyLayerAtStrengthTenBecomesOneFlatBlock) {
    cv::Mat image(3, 5, CV_8UC4);
    cv::RNG(9).fill(image, cv::RNG::UNIFORM, 0, 256);
    cv::Mat flat = image.clone();
    apply_jagged(flat, 10);
    const cv::Vec4b centre = image.at<cv::Vec4b>(1, 2);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 5; ++x) {
            EXPECT_EQ(flat.at<cv::Vec4b>(y, x), centre);
        }
    }
}

TEST(ClampJagged, LimitsToZeroThroughTen) {
    EXPECT_EQ(clamp_jagged(25), 10);
    EXPECT_EQ(clamp_jagged(-4), 0);
    EXPECT_EQ(clamp_jagged(7), 7);
}

TEST_F(DrawText, RefusesFramesThatAreNotBgr) {
    cv::Mat grey(20, 20, CV_8UC1, cv::Scalar(0));
    EXPECT_THROW(draw_text(grey, "1", {0, 0}, *latin, 0, WHITE, BLACK, 0), std::invalid_argument);
    // An empty cv::Mat also reports a one-channel type, so it has to be recognised as empty before
    // the type is refused.
    cv::Mat empty;
    EXPECT_NO_THROW(draw_text(empty, "1", {0, 0}, *latin, 0, WHITE, BLACK, 0));
}

TEST(DrawTextCaches, StayWithinTheirBudgets) {
    test::TempDir dir;
    FontCatalogue catalogue;
    FontResolverOptions options;
    // The limits are small compared with 200 different captions at 48 pixels, so entries have to
    // be dropped during the loop.
    options.glyph_cache_bytes = 64 * 1024;
    options.layer_cache_bytes = 1 << 20;
    options.layer_cache_entries = 4;
    FontResolver resolver(catalogue, dir.path(), options);
    FontRequest request;
    request.point_size = 48;
    request.face = {test::noto_sans_cjk(), 0};
    // The resolver owns this font, so the reference depends on the resolver staying alive. No
    // other font is requested during the loop.
    Font& font = resolver.get_font(request);
    cv::Mat frame = flat_frame(640, 120);
    // A clock and a stream of new characters: both caches must keep to their limits.
    for (int i = 0; i < 200; ++i) {
        std::string text = "14:01:" + std::to_string(i);
        // A new code point on each pass, encoded below as three UTF-8 bytes: U+4E00 becomes E4 B8
        // 80. The three-byte form fits this whole range.
        const char32_t cp = 0x4E00 + i;
        text += static_cast<char>(0xE0 | (cp >> 12));
        text += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (cp & 0x3F));
        draw_text(frame, text, {10, 10}, font, 2, WHITE, BLACK, 0);
        const FontCacheStats stats = resolver.cache_stats();
        // The limits are checked after every drawing, since a cache that overshoots and is trimmed
        // later would look fine at the end.
        ASSERT_LE(stats.glyph_bytes, options.glyph_cache_bytes);
        ASSERT_LE(stats.layers, options.layer_cache_entries);
        ASSERT_LE(stats.layer_bytes, options.layer_cache_bytes);
    }
    // A cache that stored nothing would meet the limits too, so both must still hold something.
    EXPECT_GT(resolver.cache_stats().glyphs, 0u);
    EXPECT_GT(resolver.cache_stats().layers, 0u);
}

// The UI thread and an export job each draw with their own resolver at the same time.
TEST(DrawTextThreads, OneResolverPerThreadDrawsTheSameAsAlone) {
    test::TempDir dir;
    ASSERT_FALSE(test::noto_sans_cjk().empty());
    // Everything that changes is local or belongs to the resolver passed in, so the lambda can run
    // on two threads at once. Sizes cycle through 20 to 22 and strengths through 0 to 3, which
    // mixes cache hits with new fonts and layers.
    const auto draw_captions = [&](FontResolver& resolver) {
        FontRequest request;
        request.face = {test::noto_sans_cjk(), 0};
        std::vector<cv::Mat> frames;
        for (int i = 0; i < 40; ++i) {
            request.point_size = 20 + i % 3;
            // A new frame on each pass is necessary: copying a cv::Mat into the vector shares its
            // pixels, so a reused frame would leave 40 entries showing the same picture.
            cv::Mat frame = flat_frame(240, 60);
            draw_text(frame, "星期四 14:01:" + std::to_string(i), {4, 4},
                      resolver.get_font(request), 2, WHITE, BLACK, i % 4);
            frames.push_back(frame);
        }
        return frames;
    };
    FontResolver alone(FontCatalogue{}, dir.path());
    // The expected frames are drawn before any thread starts, so they cannot be affected by
    // concurrent use.
    const std::vector<cv::Mat> expected = draw_captions(alone);
    std::vector<cv::Mat> results[2];
    {
        FontResolver first(FontCatalogue{}, dir.path());
        FontResolver second(FontCatalogue{}, dir.path());
        // Each thread writes to its own element of results, so the array needs no lock.
        std::thread a([&] { results[0] = draw_captions(first); });
        std::thread b([&] { results[1] = draw_captions(second); });
        // Both joins must come before the resolvers go out of scope and before the results are
        // read.
        a.join();
        b.join();
    }
    for (const auto& result : results) {
        ASSERT_EQ(result.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            EXPECT_TRUE(same(result[i], expected[i])) << i;
        }
    }
}

}  // namespace
}  // namespace vt
