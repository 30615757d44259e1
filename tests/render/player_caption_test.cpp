// The caption laid out for an ASS renderer: each face's size from its own OS/2 metrics, the
// caption split where its face or line changes. (How a player then draws it is checked against
// the burn-in with libass itself, in the MKV job's tests.)
#include "render/player_caption.hpp"

#include <ft2build.h>
#include <gtest/gtest.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include "base/paths.hpp"
#include "tests/support/test_support.hpp"

namespace vt {
namespace {

namespace fs = std::filesystem;

// The face's OS/2 win ascent + descent and win ascent over its em, read here on their own.
AssFaceMetrics os2_metrics(const fs::path& file, int index) {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    AssFaceMetrics m{0, 0};
    if (FT_Init_FreeType(&library) == 0) {
        if (FT_New_Face(library, path_to_utf8(file).c_str(), index, &face) == 0) {
            if (const auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2))) {
                const double em = face->units_per_EM;
                m = {(os2->usWinAscent + os2->usWinDescent) / em, os2->usWinAscent / em};
            }
            FT_Done_Face(face);
        }
        FT_Done_FreeType(library);
    }
    EXPECT_GT(m.height_per_em, 0) << path_to_utf8(file);
    return m;
}

class PlayerCaptionTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(test::dejavu_sans().empty());
        ASSERT_FALSE(test::noto_sans_cjk().empty());
        catalogue.add("NotoSansCJK-Regular", test::noto_sans_cjk());
    }
    test::TempDir dir;
    FontCatalogue catalogue;
    FontResolver fonts{catalogue, dir.path()};
};

TEST_F(PlayerCaptionTest, FaceMetricsAreTheFacesOwn) {
    const struct {
        fs::path file;
        int index;
    } faces[] = {{test::dejavu_sans(), 0}, {test::noto_sans_cjk(), 0}, {test::noto_sans_cjk(), 2}};
    for (const auto& f : faces) {
        SCOPED_TRACE(path_to_utf8(f.file) + " #" + std::to_string(f.index));
        for (const int px : {12, 32, 90}) {
            const auto font = Font::open(f.file, px, f.index);
            ASSERT_TRUE(font);
            const AssFaceMetrics expected = os2_metrics(f.file, f.index);
            const AssFaceMetrics got = ass_face_metrics(*font);
            EXPECT_DOUBLE_EQ(got.height_per_em, expected.height_per_em);
            EXPECT_DOUBLE_EQ(got.ascent_per_em, expected.ascent_per_em);
            // Taller than the em: a player's size for the same em is larger than the em.
            EXPECT_GT(got.height_per_em, 1.0);
        }
    }
}

TEST_F(PlayerCaptionTest, RunsByFaceAndLine) {
    const AssFaceMetrics latin = os2_metrics(test::dejavu_sans(), 0);
    const FontFace cjk = fonts.cjk_face();
    ASSERT_FALSE(cjk.file.empty());
    const AssFaceMetrics chinese = os2_metrics(cjk.file, cjk.index);
    const std::string cjk_family = Font::open(cjk.file, 40, cjk.index)->family_name();
    CaptionStyle style;
    style.face = {test::dejavu_sans(), 0};
    style.point_size = 40;
    struct Case {
        const char* caption;
        std::vector<std::pair<std::string, bool>> runs;  // text, in the CJK face
    };
    const Case cases[] = {
        {"14:01:00", {{"14:01:00", false}}},
        {"14:01:00 星期四", {{"14:01:00 ", false}, {"星期四", true}}},
        {"星期四 14:01", {{"星期四", true}, {" 14:01", false}}},
        {"A\nB", {{"A\n", false}, {"B", false}}},
        {"甲\n乙x", {{"甲\n", true}, {"乙", true}, {"x", false}}},
        {"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        const PlayerCaption laid = player_caption(c.caption, {20, 40}, style, fonts);
        ASSERT_EQ(laid.runs.size(), c.runs.size());
        for (std::size_t i = 0; i < c.runs.size(); ++i) {
            EXPECT_EQ(laid.runs[i].text, c.runs[i].first);
            EXPECT_EQ(laid.runs[i].family, c.runs[i].second ? cjk_family : "DejaVu Sans");
            EXPECT_DOUBLE_EQ(laid.runs[i].font_size,
                             40 * (c.runs[i].second ? chinese : latin).height_per_em);
        }
        EXPECT_EQ(laid.has_ink, c.caption[0] != '\0');
    }
}

// The layer sits where draw_caption puts it: a negative position is moved to the edge, and the
// layer is the measured caption with its one-pixel border.
TEST_F(PlayerCaptionTest, LayerAsDrawn) {
    CaptionStyle style;
    style.face = {test::dejavu_sans(), 0};
    style.point_size = 30;
    style.stroke_width = 2;
    const std::pair<IntPair, IntPair> cases[] = {
        {{20, 40}, {20, 40}}, {{-5, 10}, {0, 10}}, {{7, -30}, {7, 0}}};
    for (const auto& [pos, origin] : cases) {
        const PlayerCaption laid = player_caption("12:34", pos, style, fonts);
        const IntPair size = measure_caption("12:34", style, fonts);
        EXPECT_EQ(laid.layer_origin, origin);
        EXPECT_EQ(laid.layer_size, (IntPair{size.x + 2, size.y + 2}));
        // The pen starts left of the ink by less than a glyph, the line's top above it.
        EXPECT_LT(laid.x, origin.x + 2);
        EXPECT_GT(laid.x, origin.x - 30);
        EXPECT_LT(laid.y, origin.y + 1);
    }
}

}  // namespace
}  // namespace vt
