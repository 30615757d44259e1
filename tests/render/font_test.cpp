/*
 * Checks how a font request becomes a loaded font, from the pixel size and the file name rule to
 * the face cache and the fallbacks. The first tests call the free functions and Font directly, and
 * open the same files both by path and through an already opened stream. The Resolver fixture then
 * sets up a catalogue and a temporary folder with a good and a broken font file, and its tests
 * follow requests through a FontResolver. They identify the font that was picked by its file, its
 * pixel size or its address.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <optional>

#include "base/paths.hpp"
#include "render/draw_text.hpp"
#include "render/font.hpp"
#include "render/font_catalogue.hpp"
#include "render/freetype_handles.hpp"
#include "tests/support/test_support.hpp"

namespace vt {
namespace {

namespace fs = std::filesystem;

// A positive point size is used as the pixel size and the scale is ignored. Otherwise the size is
// 32 times the scale, cut to a whole number and held between 1 and MAX_FONT_PIXEL_SIZE: 1.99 gives
// 63.68 and so 63, and 0.01 gives 0.32, raised to 1. NaN also ends at 1, although ordinary
// comparisons with it are false. A scale of 1e9 goes far beyond the range of a 32-bit int, so the
// limit must apply before the conversion.
TEST(FontPixelSize, PointSizeWinsOverScale) {
    const struct {
        int pt;
        double scale;
        int px;
    } cases[] = {
        {12, 5.0, 12},
        {12, 0.01, 12},
        {1, 1.0, 1},
        {0, 1.0, 32},
        {-3, 1.5, 48},
        {0, 0.01, 1},
        {0, 1.99, 63},
        {0, 0.0, 1},
        {0, -2.0, 1},
        {0, 0.04, 1},
        {0, std::numeric_limits<double>::quiet_NaN(), 1},
        {0, 1e9, MAX_FONT_PIXEL_SIZE},
        {100000, 1.0, MAX_FONT_PIXEL_SIZE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pt << " pt, scale " << c.scale);
        EXPECT_EQ(font_pixel_size(c.pt, c.scale), c.px);
    }
}

// The match ignores case and looks at the file name alone, so a folder called arial does not
// count. An empty path is treated as Latin-only, which lets a CJK caption without a chosen font go
// to the CJK font.
TEST(LooksLatinOnly, KeysInTheLowerCasedFileNameOnly) {
    const struct {
        const char* path;
        bool latin;
    } cases[] = {
        {"", true},
        {"/fonts/Arial.ttf", true},
        {"/fonts/TimesNewRoman.TTF", true},
        {"/fonts/consolab.ttf", true},
        {"/fonts/verdana.ttf", true},
        {"/fonts/DejaVuSans.ttf", false},
        {"/arial/DejaVuSans.ttf", false},
        {"/fonts/NotoSansCJK-Regular.ttc", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(looks_latin_only(c.path), c.latin);
    }
}

TEST(Font, OpensTheFirstFaceOfACollectionAtTheEmSize) {
    auto cjk = Font::open(test::noto_sans_cjk(), 40);
    ASSERT_NE(cjk, nullptr);
    EXPECT_EQ(cjk->family_name(), "Noto Sans CJK JP");
    EXPECT_EQ(cjk->pixel_size(), 40);
    EXPECT_TRUE(cjk->has_glyph(U'星'));

    auto latin = Font::open(test::dejavu_sans(), 100);
    ASSERT_NE(latin, nullptr);
    EXPECT_EQ(latin->family_name(), "DejaVu Sans");
    EXPECT_FALSE(latin->has_glyph(U'星'));
    // The em size is the pixel size: a capital H of DejaVu Sans is 0.729 em tall.
    EXPECT_NEAR(measure_text("H", *latin, 0).y, 73, 1);
    // A line also has to hold the part of the letters below the baseline, so its height exceeds
    // the ascender.
    EXPECT_GT(latin->line_height(), latin->ascender());

    test::TempDir dir;
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // font is opened.
    std::ofstream(dir / "broken.ttf") << "not a font";
    // A file that is no font and a file that does not exist both give a null pointer, not an
    // exception.
    EXPECT_EQ(Font::open(dir / "broken.ttf", 32), nullptr);
    EXPECT_EQ(Font::open(dir / "missing.ttf", 32), nullptr);
}

// Users keep fonts in folders named in Chinese, with spaces: every way a font is opened reads
// them, including the stream that Windows builds open fonts through.
TEST(Font, OpensFontsUnderChineseNames) {
    test::TempDir dir;
    const fs::path folder = dir / path_from_utf8("我的 字体/中文 字体");
    ASSERT_TRUE(fs::create_directories(folder));
    const fs::path cjk = folder / path_from_utf8("思源 黑体.ttc");
    const fs::path latin = folder / path_from_utf8("无衬线 字体.ttf");
    fs::copy_file(test::noto_sans_cjk(), cjk);
    fs::copy_file(test::dejavu_sans(), latin);

    auto font = Font::open(cjk, 40);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->family_name(), "Noto Sans CJK JP");
    EXPECT_TRUE(font->has_glyph(U'星'));
    font = Font::open(latin, 40);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->family_name(), "DejaVu Sans");

    // The library is declared before the faces and so outlives them. FreeType frees a library's
    // faces together with it, so the reverse order would leave the face handles dangling.
    const auto library = detail::make_ft_library();
    struct Case {
        fs::path file;
        int face_index;
        const char* family;  // nullptr: refused
    };
    std::ofstream(folder / path_from_utf8("坏 字体.ttf")) << "not a font";
    std::ofstream(folder / path_from_utf8("空.ttf")).flush();
    // The collection is opened at two indices to show that the index selects the face. DejaVu Sans
    // holds a single face, so index 1 must be refused, as must garbage, an empty file and a file
    // that was never created.
    const Case cases[] = {
        {cjk, 0, "Noto Sans CJK JP"},
        {cjk, 1, "Noto Sans CJK KR"},
        {latin, 0, "DejaVu Sans"},
        {latin, 1, nullptr},
        {folder / path_from_utf8("坏 字体.ttf"), 0, nullptr},
        {folder / path_from_utf8("空.ttf"), 0, nullptr},
        {folder / path_from_utf8("不存在.ttf"), 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(path_to_utf8(c.file) + " #" + std::to_string(c.face_index));
        // Both ways of opening must agree on every case. For the missing file this means that the
        // stream variant also has to cope with whatever open_file returns when it cannot open
        // anything.
        for (const bool stream : {false, true}) {
            const auto face = stream ? detail::open_ft_face_from_file(
                                           library.get(), open_file(c.file, "rb"), c.face_index)
                                     : detail::open_ft_face(library.get(), c.file, c.face_index);
            if (c.family == nullptr) {
                EXPECT_EQ(face, nullptr);
                continue;
            }
            ASSERT_NE(face, nullptr);
            EXPECT_STREQ(face->family_name, c.family);
            // Glyphs load through the stream long after the face was opened.
            ASSERT_EQ(FT_Set_Pixel_Sizes(face.get(), 0, 48), 0);
            // Index 0 looks up a plain H, while the second face of the collection looks up U+661F,
            // the character 星, so that a CJK glyph is read from the stream too.
            const FT_UInt glyph = FT_Get_Char_Index(face.get(), c.face_index == 0 ? 'H' : 0x661F);
            ASSERT_NE(glyph, 0u);
            EXPECT_EQ(FT_Load_Glyph(face.get(), glyph, FT_LOAD_RENDER), 0);
            // At 48 pixels both glyphs are well over 20 rows tall, so a blank or cut-off bitmap
            // would fail.
            EXPECT_GT(face->glyph->bitmap.rows, 20u);
        }
    }
}

TEST(Font, KerningTightensPairs) {
    auto font = Font::open(test::dejavu_sans(), 64);
    ASSERT_NE(font, nullptr);
    // DejaVu Sans kerns "AV"; without kerning the pair would be as wide as "AA"'s spacing.
    const int av = measure_text("AV", *font, 0).x;
    const int a = measure_text("A", *font, 0).x;
    const int v = measure_text("V", *font, 0).x;
    EXPECT_LT(av, a + v);
}

// The built-in letters are 5 x 7 cells. At size 10 a cell is one pixel, so with the blank border
// the mask is 7 x 9 and can be compared with the pattern directly.
TEST(Font, BuiltinBitmapFontDrawsItsPattern) {
    auto font = Font::builtin(10);  // one pixel per cell
    ASSERT_NE(font, nullptr);
    EXPECT_TRUE(font->is_builtin());
    EXPECT_TRUE(font->file().empty());
    const CaptionMasks masks = render_caption_masks("H", *font, 0, 0);
    ASSERT_EQ(masks.fill.cols, 5 + 2);
    ASSERT_EQ(masks.fill.rows, 7 + 2);
    const char* rows[] = {"#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"};
    for (int y = 0; y < 9; ++y) {
        for (int x = 0; x < 7; ++x) {
            const bool inside = y >= 1 && y <= 7 && x >= 1 && x <= 5;
            // The test of inside must come first: for the border, y - 1 or x - 1 would index
            // outside the pattern.
            const bool ink = inside && rows[y - 1][x - 1] == '#';
            EXPECT_EQ(masks.fill.at<uchar>(y, x), ink ? 255 : 0) << x << "," << y;
        }
    }
    // Scaled up for larger sizes, and every printable character has ink of its own.
    auto big = Font::builtin(32);
    // Size 32 draws three pixels per cell, so the seven rows of H become 21.
    EXPECT_EQ(measure_text("H", *big, 0).y, 7 * 3);
    // The range starts after the space, which has no ink to measure.
    for (char c = '!'; c <= '~'; ++c) {
        EXPECT_GT(measure_text(std::string(1, c), *big, 0).x, 0) << c;
    }
    // The outline works on the built-in font as well and widens its ink.
    EXPECT_GT(measure_text("1", *big, 2).x, measure_text("1", *big, 0).x);
}

// A resolver over a catalogue holding the CJK font, with an "arial.ttf" (a copy of DejaVu Sans)
// as the user's chosen font.
class Resolver : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(test::dejavu_sans().empty());
        ASSERT_FALSE(test::noto_sans_cjk().empty());
        // The copy has the glyphs of DejaVu Sans but a file name that counts as Latin-only, so the
        // tests can tell a rule about names from a rule about glyphs.
        fs::copy_file(test::dejavu_sans(), arial);
        std::ofstream(broken) << "not a font";
        catalogue.add("NotoSansCJK-Regular", test::noto_sans_cjk());
    }

    FontRequest request(const fs::path& path, std::string_view caption, int pt = 0,
                        double scale = 1.0) {
        FontRequest r;
        r.point_size = pt;
        r.scale = scale;
        r.face = {path, 0};
        // The caption itself is not part of the request. It counts only through this flag, so two
        // captions of the same kind lead to equal requests.
        r.prefer_cjk = contains_cjk(caption);
        return r;
    }

    // The folder must be declared before the two paths, since members are initialised in order of
    // declaration and both paths are built from it.
    test::TempDir dir;
    fs::path arial = dir / "arial.ttf";
    fs::path broken = dir / "broken.ttf";
    FontCatalogue catalogue;
};

TEST_F(Resolver, SwitchesALatinOnlyFontToTheCjkFontForCjkCaptions) {
    FontResolver resolver(catalogue, dir.path());
    EXPECT_EQ(resolver.get_font(request(arial, "2025-08-07 星期四")).file(), test::noto_sans_cjk());
    // The switch depends on the caption: the same chosen font is kept when the text has no CJK
    // characters.
    EXPECT_EQ(resolver.get_font(request(arial, "2025-08-07 14:01:00")).file(), arial);
    // A file name without a Latin-only key is kept, even though it has no CJK glyphs.
    EXPECT_EQ(resolver.get_font(request(test::dejavu_sans(), "星期四")).file(),
              test::dejavu_sans());
    // Without a chosen font a CJK caption goes to the CJK font too.
    EXPECT_EQ(resolver.get_font(request({}, "星期四")).file(), test::noto_sans_cjk());
}

// One resolver serves all steps, so a stale size or file from the step before would show. At 12
// points the scale of 3.0 has no effect, with 0 points a scale of 1.5 gives 48, and the last step
// repeats the first.
TEST_F(Resolver, EveryChangeShowsOnTheNextCall) {
    FontResolver resolver(catalogue, dir.path());
    const struct {
        int pt;
        double scale;
        fs::path path;
        int px;
    } steps[] = {
        {12, 3.0, arial, 12}, {0, 1.0, arial, 32},  {0, 0.01, arial, 1},
        {0, 1.5, arial, 48},  {20, 1.5, arial, 20}, {20, 1.5, test::dejavu_sans(), 20},
        {12, 3.0, arial, 12},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(testing::Message() << s.pt << " pt, scale " << s.scale << ", " << s.path);
        Font& font = resolver.get_font(request(s.path, "14:01", s.pt, s.scale));
        EXPECT_EQ(font.pixel_size(), s.px);
        EXPECT_EQ(font.file(), s.path);
    }
}

TEST_F(Resolver, RepeatedRequestsShareOneLoadedFace) {
    FontResolver resolver(catalogue, dir.path());
    Font& first = resolver.get_font(request(arial, "1", 24));
    Font& again = resolver.get_font(request(arial, "2", 24));
    // Equal addresses show that the second request got the very same object and not a second copy
    // of the font.
    EXPECT_EQ(&first, &again);
    resolver.get_font(request(arial, "3", 25));
    // Loading size 25 in between must not displace or move the font of size 24, and the count of 2
    // shows that each size is a face of its own.
    EXPECT_EQ(&resolver.get_font(request(arial, "4", 24)), &first);
    EXPECT_EQ(resolver.cache_stats().faces, 2u);
}

// Ten sizes pass through a cache of three. The size is read from each font at once, before the
// next request can push it out.
TEST_F(Resolver, FaceCacheIsBounded) {
    FontResolverOptions options;
    options.max_faces = 3;
    FontResolver resolver(catalogue, dir.path(), options);
    for (int pt = 10; pt < 20; ++pt) {
        EXPECT_EQ(resolver.get_font(request(arial, "x", pt)).pixel_size(), pt);
    }
    EXPECT_EQ(resolver.cache_stats().faces, 3u);
}

TEST_F(Resolver, MissingFileFallsThroughToTheCjkFontThenArial) {
    const fs::path gone = dir / "gone.ttf";
    {
        FontResolver resolver(catalogue, dir.path());
        // The caption has no CJK characters, so the CJK font is picked here because the chosen
        // file is missing, not because of the text.
        EXPECT_EQ(resolver.get_font(request(gone, "14:01")).file(), test::noto_sans_cjk());
    }
    // The test asks for the system's substitute itself, so the expected file follows whatever is
    // installed and need not be Arial.
    const auto system_arial = system_font_lookup("Arial");
    ASSERT_TRUE(system_arial.has_value()) << "fontconfig found no font at all";
    // No CJK font anywhere: neither in the catalogue nor through the system's Chinese lookup.
    FontResolverOptions no_cjk;
    no_cjk.chinese_lookup = {};
    FontResolver resolver(FontCatalogue{}, dir.path(), no_cjk);
    Font& font = resolver.get_font(request(gone, "14:01"));
    EXPECT_FALSE(font.is_builtin());
    EXPECT_EQ(font.file(), system_arial->file);
    EXPECT_FALSE(font.family_name().empty());
}

// A file that exists but does not load takes another path than a missing one: the CJK font is
// passed over although the catalogue holds it. With a system lookup the substitute for Arial is
// used, and without one the built-in font.
TEST_F(Resolver, AFileThatDoesNotLoadFallsBackToArialThenTheBuiltinFont) {
    FontResolver with_lookup(catalogue, dir.path());
    Font& arial_like = with_lookup.get_font(request(broken, "14:01", 20));
    EXPECT_FALSE(arial_like.is_builtin());
    EXPECT_NE(arial_like.file(), broken);
    // The failed load is remembered next to the font that replaced it.
    EXPECT_EQ(with_lookup.cache_stats().faces, 2u);

    FontResolverOptions options;
    // This lookup reports that the system has no font, which leaves the built-in font as the last
    // step.
    options.system_lookup = [](const std::string&) { return std::optional<FontFace>{}; };
    options.chinese_lookup = {};
    FontResolver bare(catalogue, dir.path(), options);
    Font& builtin = bare.get_font(request(broken, "14:01", 20));
    EXPECT_TRUE(builtin.is_builtin());
    // The built-in font keeps the requested size, so the caption does not change scale when it
    // steps in.
    EXPECT_EQ(builtin.pixel_size(), 20);
    EXPECT_GT(measure_text("12:00", builtin, 2).x, 0);

    // With an empty catalogue, no folder, no lookups and no chosen font, a request still returns a
    // font that can draw.
    FontResolver nothing_at_all(FontCatalogue{}, fs::path{}, options);
    EXPECT_TRUE(nothing_at_all.get_font(request({}, "星期四")).is_builtin());
}

// A broken or missing file gives no name at all. The name of a fallback font would mislead the
// caller about the file that was asked for.
TEST_F(Resolver, FamilyNameOfAFile) {
    FontResolver resolver(catalogue, dir.path());
    EXPECT_EQ(resolver.family_name_of(test::dejavu_sans(), 32), "DejaVu Sans");
    EXPECT_EQ(resolver.family_name_of(test::noto_sans_cjk(), 48), "Noto Sans CJK JP");
    EXPECT_EQ(resolver.family_name_of(broken, 32), std::nullopt);
    EXPECT_EQ(resolver.family_name_of(dir / "gone.ttf", 32), std::nullopt);
}

}  // namespace
}  // namespace vt
