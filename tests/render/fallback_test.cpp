// Characters the chosen font lacks come from the CJK font glyph by glyph, and the default face on
// a system without the Windows fonts draws Simplified Chinese forms at regular weight.

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <ostream>
#include <string>

#include "render/draw_text.hpp"
#include "render/font.hpp"
#include "tests/support/test_support.hpp"

namespace vt {
namespace {

namespace fs = std::filesystem;

}  // namespace

// Found by GoogleTest through argument-dependent lookup.
void PrintTo(const FontFace& face, std::ostream* os) {
    *os << face.file << " #" << face.index;
}

namespace {

// True when `part` appears in `whole` pixel for pixel somewhere.
bool contains_exactly(const cv::Mat& whole, const cv::Mat& part) {
    if (part.cols > whole.cols || part.rows > whole.rows) {
        return false;
    }
    cv::Mat whole_f;
    cv::Mat part_f;
    whole.convertTo(whole_f, CV_32F);
    part.convertTo(part_f, CV_32F);
    cv::Mat diff;
    cv::matchTemplate(whole_f, part_f, diff, cv::TM_SQDIFF);
    // The best place by the (floating-point) match score, then checked pixel by pixel.
    cv::Point best;
    cv::minMaxLoc(diff, nullptr, nullptr, &best);
    const cv::Mat there = whole(cv::Rect(best, part.size()));
    return cv::countNonZero(there != part) == 0;
}

bool same_pixels(const cv::Mat& a, const cv::Mat& b) {
    return a.size() == b.size() && cv::countNonZero(a != b) == 0;
}

class GlyphFallback : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(test::dejavu_sans().empty());
        ASSERT_FALSE(test::noto_sans_cjk().empty());
        catalogue.add("NotoSansCJK-Regular", test::noto_sans_cjk());
    }

    Font& font_for(const fs::path& file, int pt) {
        FontRequest r;
        r.point_size = pt;
        r.face = {file, 0};
        r.prefer_cjk = true;  // as for a CJK caption: DejaVu Sans is no Latin-only name, so kept
        return resolver.get_font(r);
    }

    test::TempDir dir;
    FontCatalogue catalogue;
    FontResolver resolver{catalogue, dir.path()};
};

TEST_F(GlyphFallback, MissingCharactersAreDrawnFromTheCjkFont) {
    const FontFace cjk = resolver.cjk_face();
    ASSERT_FALSE(cjk.file.empty());
    for (const int pt : {24, 48}) {
        for (const int outline : {0, 2}) {
            SCOPED_TRACE("size " + std::to_string(pt) + ", outline " + std::to_string(outline));
            Font& chosen = font_for(test::dejavu_sans(), pt);
            ASSERT_EQ(chosen.file(), test::dejavu_sans());
            ASSERT_FALSE(chosen.has_glyph(U'星'));
            const CaptionMasks mixed = render_caption_masks("星期四", chosen, outline, 0);

            // The CJK font's own rendering of the same text, with no Latin font in between.
            auto own = Font::open(cjk.file, pt, cjk.index);
            ASSERT_NE(own, nullptr);
            const CaptionMasks reference = render_caption_masks("星期四", *own, outline, 0);
            EXPECT_TRUE(same_pixels(mixed.fill, reference.fill));
            EXPECT_TRUE(same_pixels(mixed.outline, reference.outline));

            // Without a fallback the chosen font draws its missing-glyph boxes instead.
            auto alone = Font::open(test::dejavu_sans(), pt);
            ASSERT_NE(alone, nullptr);
            EXPECT_FALSE(same_pixels(render_caption_masks("星期四", *alone, outline, 0).fill,
                                     reference.fill));
        }
    }
}

TEST_F(GlyphFallback, TheChosenFontStillDrawsEverythingItHas) {
    Font& chosen = font_for(test::dejavu_sans(), 40);
    const CaptionMasks mixed = render_caption_masks("2025-08-07 星期四 14:01", chosen, 0, 0);
    auto latin = Font::open(test::dejavu_sans(), 40);
    ASSERT_NE(latin, nullptr);
    for (const std::string part : {"2025-08-07", "14:01"}) {
        SCOPED_TRACE(part);
        EXPECT_TRUE(contains_exactly(mixed.fill, render_caption_masks(part, *latin, 0, 0).fill));
    }
    const FontFace cjk = resolver.cjk_face();
    auto own = Font::open(cjk.file, 40, cjk.index);
    ASSERT_NE(own, nullptr);
    EXPECT_TRUE(contains_exactly(mixed.fill, render_caption_masks("星期四", *own, 0, 0).fill));
}

// The layer keeps its rules with mixed fonts: ink box plus a one-pixel border, and the caption
// drawn into a frame is the layer composited at the position.
TEST_F(GlyphFallback, LayerGeometryHoldsForMixedCaptions) {
    Font& chosen = font_for(test::dejavu_sans(), 32);
    const std::string caption = "星期四 14:01";
    const IntPair ink = measure_text(caption, chosen, 0);
    const CaptionMasks masks = render_caption_masks(caption, chosen, 0, 0);
    EXPECT_EQ(masks.fill.cols, ink.x + 2);
    EXPECT_EQ(masks.fill.rows, ink.y + 2);
    // The border is transparent and the ink touches every side of the box inside it.
    const cv::Rect inner(1, 1, ink.x, ink.y);
    EXPECT_EQ(cv::countNonZero(masks.fill), cv::countNonZero(masks.fill(inner)));
    EXPECT_GT(cv::countNonZero(masks.fill(inner).row(0)), 0);
    EXPECT_GT(cv::countNonZero(masks.fill(inner).row(ink.y - 1)), 0);
    EXPECT_GT(cv::countNonZero(masks.fill(inner).col(0)), 0);
    EXPECT_GT(cv::countNonZero(masks.fill(inner).col(ink.x - 1)), 0);

    cv::Mat frame(120, 400, CV_8UC3, cv::Scalar(0, 0, 0));
    draw_text(frame, caption, {30, 20}, chosen, 0, {255, 255, 255}, {0, 0, 0}, 0);
    cv::Mat drawn;
    cv::extractChannel(frame(cv::Rect(30, 20, masks.fill.cols, masks.fill.rows)), drawn, 0);
    EXPECT_TRUE(same_pixels(drawn, masks.fill));
    EXPECT_EQ(cv::countNonZero(frame.reshape(1) != 0), 3 * cv::countNonZero(masks.fill));
}

// Characters that no font has keep the chosen font's own missing-glyph drawing.
TEST_F(GlyphFallback, CharactersNoFontHasKeepTheBuiltInBehaviour) {
    const std::string unknown = "\xF3\xB0\x80\x80";  // U+F0000, private use: in neither font
    Font& chosen = font_for(test::dejavu_sans(), 32);
    auto alone = Font::open(test::dejavu_sans(), 32);
    ASSERT_NE(alone, nullptr);
    EXPECT_TRUE(same_pixels(render_caption_masks(unknown, chosen, 0, 0).fill,
                            render_caption_masks(unknown, *alone, 0, 0).fill));
}

struct FaceFacts {
    std::string family;
    std::string style;
    bool bold = false;
    bool loaded = false;
};

FaceFacts facts_of(const FontFace& face) {
    FaceFacts facts;
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) {
        return facts;
    }
    FT_Face f = nullptr;
    if (FT_New_Face(library, face.file.c_str(), face.index, &f) == 0) {
        facts.family = f->family_name ? f->family_name : "";
        facts.style = f->style_name ? f->style_name : "";
        facts.bold = (f->style_flags & FT_STYLE_FLAG_BOLD) != 0;
        facts.loaded = true;
        FT_Done_Face(f);
    }
    FT_Done_FreeType(library);
    return facts;
}

// On this system (Debian's Noto CJK collections, no Windows fonts) the default is the regular
// face that carries the Simplified Chinese glyph forms, which differ from the collection's first
// (Japanese) face for characters such as 直 and 骨.
TEST(DefaultFace, IsARegularSimplifiedChineseFace) {
    test::TempDir resources;
    ASSERT_FALSE(test::noto_sans_cjk().empty());
    const FontCatalogue catalogue = scan_fonts_including_appdir(resources.path());
    const FontFace chosen = pick_default_face(catalogue, resources.path(), system_chinese_face);
    ASSERT_FALSE(chosen.file.empty());
    const FaceFacts facts = facts_of(chosen);
    ASSERT_TRUE(facts.loaded) << chosen.file << " #" << chosen.index;
    EXPECT_FALSE(facts.bold) << facts.family << " " << facts.style;
    EXPECT_EQ(facts.style, "Regular");
    EXPECT_NE(facts.family.find(" SC"), std::string::npos) << facts.family;

    auto face = Font::open(chosen.file, 48, chosen.index);
    auto first = Font::open(chosen.file, 48, 0);
    ASSERT_NE(face, nullptr);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(face->has_glyph(U'星'));
    for (const std::string text : {"直", "骨"}) {
        EXPECT_FALSE(same_pixels(render_caption_masks(text, *face, 0, 0).fill,
                                 render_caption_masks(text, *first, 0, 0).fill))
            << text;
    }
    // The resolver's CJK font, used for missing glyphs and CJK captions, is the same face.
    FontResolver resolver(catalogue, resources.path());
    EXPECT_EQ(resolver.cjk_face(), chosen);
}

// Without the system's Chinese lookup the choice over the catalogue alone decides (key-matched
// entries that draw CJK, then the CJK search).
TEST(DefaultFace, WithoutTheSystemLookupTheCatalogueRulesDecide) {
    test::TempDir resources;
    FontCatalogue catalogue;
    catalogue.add("NotoSansCJK-Regular", test::noto_sans_cjk());
    EXPECT_EQ(pick_default_face(catalogue, resources.path(), {}),
              (FontFace{test::noto_sans_cjk(), 0}));
    EXPECT_EQ(pick_default_face(FontCatalogue{}, resources.path(), {}), FontFace{});
}

}  // namespace
}  // namespace vt
