#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "base/paths.hpp"
#include "render/font.hpp"
#include "render/font_catalogue.hpp"
#include "tests/support/test_support.hpp"

namespace vt {
namespace {

namespace fs = std::filesystem;

// The default font file where the system names no Chinese face (and no Windows file exists).
fs::path default_file(const FontCatalogue& catalogue, const fs::path& resource_dir) {
    return pick_default_face(catalogue, resource_dir, ChineseFaceLookup{}).file;
}

void copy_font(const fs::path& from, const fs::path& to) {
    fs::create_directories(to.parent_path());
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
}

void write_file(const fs::path& to, const std::string& content) {
    fs::create_directories(to.parent_path());
    std::ofstream(to) << content;
}

std::vector<std::string> names_of(const FontCatalogue& catalogue) {
    std::vector<std::string> names;
    for (const auto& entry : catalogue.entries()) {
        names.push_back(entry.first);
    }
    return names;
}

TEST(FontCatalogue, AddKeepsInsertionOrderAndFirstPath) {
    FontCatalogue catalogue;
    EXPECT_TRUE(catalogue.empty());
    EXPECT_TRUE(catalogue.add("b", "/x/b.ttf"));
    EXPECT_TRUE(catalogue.add("a", "/x/a.ttf"));
    EXPECT_FALSE(catalogue.add("b", "/y/b.ttf"));
    EXPECT_EQ(catalogue.size(), 2u);
    EXPECT_EQ(names_of(catalogue), (std::vector<std::string>{"b", "a"}));
    ASSERT_NE(catalogue.find("b"), nullptr);
    EXPECT_EQ(*catalogue.find("b"), fs::path("/x/b.ttf"));
    EXPECT_EQ(catalogue.find("B"), nullptr);
}

// Two font folders of copied fonts; files are created out of name order so the file system's own
// listing order cannot pass for the sorted walk.
class FontCatalogueTree : public ::testing::Test {
protected:
    void SetUp() override {
        const fs::path font = test::dejavu_sans();
        ASSERT_FALSE(font.empty());
        for (const char* rel :
             {"first/zeta.ttf", "first/b_sub/Shared.ttf", "first/b_sub/inner.ttc",
              "first/Shared.ttc", "first/a_sub/deeper/Gamma.OTF", "first/a_sub/Beta.TTF",
              "first/Alpha.otf", "second/Delta.ttf", "second/Alpha.ttf"}) {
            copy_font(font, dir.path() / rel);
        }
    }
    test::TempDir dir;
};

TEST_F(FontCatalogueTree, WalksTopDownInNameOrderAndKeepsTheFirstName) {
    const FontCatalogue catalogue =
        scan_font_folders({dir / "first", dir / "missing", dir / "second"});
    // A folder's own files (sorted) come before its subfolders (sorted, each walked the same way).
    EXPECT_EQ(names_of(catalogue), (std::vector<std::string>{"Alpha", "Shared", "zeta", "Beta",
                                                             "Gamma", "inner", "Delta"}));
    EXPECT_EQ(*catalogue.find("Shared"), dir / "first/Shared.ttc");
    EXPECT_EQ(*catalogue.find("Alpha"), dir / "first/Alpha.otf");
    EXPECT_EQ(*catalogue.find("Gamma"), dir / "first/a_sub/deeper/Gamma.OTF");
}

TEST_F(FontCatalogueTree, FolderOrderDecidesWhichDuplicateWins) {
    const FontCatalogue catalogue = scan_font_folders({dir / "second", dir / "first"});
    EXPECT_EQ(*catalogue.find("Alpha"), dir / "second/Alpha.ttf");
    EXPECT_EQ(catalogue.entries().front().first, "Alpha");
    EXPECT_EQ(catalogue.entries()[1].first, "Delta");
}

TEST(FontCatalogueScan, AcceptsOnlyTheExactExtensions) {
    test::TempDir dir;
    const fs::path font = test::dejavu_sans();
    ASSERT_FALSE(font.empty());
    const struct {
        const char* file;
        const char* name;
        bool accepted;
    } cases[] = {
        {"a.ttf", "a", true},          {"b.otf", "b", true},    {"c.ttc", "c", true},
        {"d.TTF", "d", true},          {"e.OTF", "e", true},    {"f.TTC", "f", true},
        {"g.Ttf", "g", false},         {"h.tTF", "h", false},   {"i.OtF", "i", false},
        {"j.woff", "j", false},        {"k.pfb", "k", false},   {"l", "l", false},
        {"m.ttf.bak", "m.ttf", false}, {".ttf", ".ttf", false}, {"n.x.ttf", "n.x", true},
    };
    for (const auto& c : cases) {
        copy_font(font, dir / c.file);
    }
    fs::create_directories(dir / "folder.ttf");  // a folder named like a font is no font
    const FontCatalogue catalogue = scan_font_folders({dir.path()});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(catalogue.find(c.name) != nullptr, c.accepted);
    }
    EXPECT_EQ(catalogue.find("folder"), nullptr);
    EXPECT_EQ(catalogue.size(), 7u);
}

TEST(FontCatalogueScan, SystemFoldersInSearchOrder) {
    // A home folder named in Chinese, with a space.
    test::ScopedEnv set_home("HOME", "/home/张 三");
    const fs::path home = path_from_utf8("/home/张 三");
    const std::vector<fs::path> expected = {
        "/usr/share/fonts", "/usr/local/share/fonts", home / ".local/share/fonts",
        home / ".fonts",    "/Library/Fonts",         "/System/Library/Fonts"};
    EXPECT_EQ(system_font_folders(), expected);
}

// Windows: its own font folder, then the per-user one, both from the environment.
TEST(FontCatalogueScan, WindowsFoldersWithThePerUserOne) {
    test::ScopedEnv windir("WINDIR", "D:\\Windows");
    const fs::path windows_fonts = path_from_utf8("D:\\Windows") / "Fonts";
    {
        test::ScopedEnv local("LOCALAPPDATA", "C:\\Users\\张 三\\AppData\\Local");
        const fs::path user = path_from_utf8("C:\\Users\\张 三\\AppData\\Local");
        const std::vector<fs::path> expected = {windows_fonts,
                                                user / "Microsoft" / "Windows" / "Fonts"};
        EXPECT_EQ(windows_font_folders(), expected);
    }
    test::ScopedEnv no_local("LOCALAPPDATA", std::nullopt);
    EXPECT_EQ(windows_font_folders(), std::vector<fs::path>{windows_fonts});
}

// Fonts in folders and files named in Chinese are listed under their UTF-8 names, and the
// CJK search finds them by those names.
TEST(FontCatalogueScan, ChineseFolderAndFileNames) {
    test::TempDir dir;
    const fs::path folder = dir / path_from_utf8("我的 字体/思源");
    fs::create_directories(folder);
    const fs::path cjk = folder / path_from_utf8("Noto 思源黑体.ttc");
    fs::copy_file(test::noto_sans_cjk(), cjk);
    const FontCatalogue catalogue = scan_font_folders({dir / path_from_utf8("我的 字体")});
    ASSERT_NE(catalogue.find("Noto 思源黑体"), nullptr);
    EXPECT_EQ(*catalogue.find("Noto 思源黑体"), cjk);
    EXPECT_EQ(find_cjk_font(catalogue, dir / "no resources"), cjk);
}

TEST(FontCatalogueScan, ProgramFontsFolderComesLast) {
    test::TempDir resources;
    const FontCatalogue system_only = scan_fonts_including_appdir(resources.path());
    EXPECT_EQ(names_of(system_only), names_of(scan_font_folders(system_font_folders())));

    const fs::path font = test::dejavu_sans();
    ASSERT_FALSE(font.empty());
    copy_font(font, resources / "fonts/VtOwnFont.ttf");
    copy_font(font, resources / "fonts/DejaVuSans.ttf");
    const FontCatalogue catalogue = scan_fonts_including_appdir(resources.path());
    ASSERT_FALSE(catalogue.empty());
    EXPECT_EQ(catalogue.entries().back().first, "VtOwnFont");
    EXPECT_EQ(*catalogue.find("DejaVuSans"), font);  // the system copy was found first
}

TEST(ContainsCjk, OnlyTheUnifiedIdeographsBlock) {
    const struct {
        const char* text;
        bool cjk;
    } cases[] = {
        {"", false},
        {"2025-08-07 14:01:00", false},
        {"星期四", true},
        {"2025年08月07日", true},
        {"\xE4\xB8\x80", true},          // U+4E00, first of the block
        {"\xE9\xBF\xBF", true},          // U+9FFF, last of the block
        {"\xE4\xB7\xBF", false},         // U+4DFF, just before
        {"\xEA\x80\x80", false},         // U+A000, just after
        {"\xE3\x81\x82", false},         // hiragana あ
        {"\xE6\x98", false},             // truncated 星
        {"\xC0\xAF\xE6\x98\x9F", true},  // ill-formed bytes, then 星
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(contains_cjk(c.text), c.cjk);
    }
}

// Debian's key lists match Latin-only families too ("Noto Sans", "Source Code Pro"): such an
// entry must not become the CJK font.
TEST(FindCjkFont, PassesOverKeyMatchedFontsWithoutCjkGlyphs) {
    test::TempDir dir;
    const fs::path latin = test::dejavu_sans();
    const fs::path cjk = test::noto_sans_cjk();
    ASSERT_FALSE(latin.empty());
    ASSERT_FALSE(cjk.empty());
    copy_font(latin, dir / "NotoSans-Regular.ttf");
    copy_font(latin, dir / "SourceCodePro-Regular.ttf");
    FontCatalogue catalogue;
    catalogue.add("NotoSans-Regular", dir / "NotoSans-Regular.ttf");
    catalogue.add("SourceCodePro-Regular", dir / "SourceCodePro-Regular.ttf");
    EXPECT_EQ(find_cjk_font(catalogue, dir.path()), fs::path());
    EXPECT_EQ(default_file(catalogue, dir.path()), fs::path());

    catalogue.add("NotoSansCJK-Regular", cjk);
    EXPECT_EQ(find_cjk_font(catalogue, dir.path()), cjk);
    EXPECT_EQ(default_file(catalogue, dir.path()), cjk);
}

TEST(FindCjkFont, FirstMatchingEntryInCatalogueOrderByNameOrFileName) {
    const fs::path sans = test::noto_sans_cjk();
    const fs::path serif = "/usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc";
    ASSERT_FALSE(sans.empty());
    ASSERT_TRUE(fs::is_regular_file(serif));
    FontCatalogue catalogue;
    catalogue.add("Plain", sans);  // matches through its file name only
    catalogue.add("msyh", serif);  // earlier in the key list, later in the catalogue
    EXPECT_EQ(find_cjk_font(catalogue, {}), sans);
    EXPECT_EQ(default_file(catalogue, {}), sans);
}

TEST(FindCjkFont, ProgramFontsFolderDirectEntriesOnly) {
    test::TempDir resources;
    const fs::path fonts = resources / "fonts";
    write_file(fonts / "aaa.txt", "x");
    write_file(fonts / "noto", "x");           // no dot
    write_file(fonts / "sub/noto.ttf", "x");   // not directly in the folder
    fs::create_directories(fonts / "Noto.d");  // a folder, not a file
    write_file(fonts / "msyh.ttc", "x");
    write_file(fonts / "SourceHan.otf", "x");  // sorts before msyh.ttc
    EXPECT_EQ(find_cjk_font(FontCatalogue{}, resources.path()), fonts / "SourceHan.otf");
    EXPECT_EQ(default_file(FontCatalogue{}, resources.path()), fonts / "SourceHan.otf");

    test::TempDir empty;
    EXPECT_EQ(find_cjk_font(FontCatalogue{}, empty.path()), fs::path());
}

TEST(PickDefaultFont, OnThisMachineTheDefaultFontHasCjkGlyphs) {
    test::TempDir resources;
    ASSERT_FALSE(test::noto_sans_cjk().empty());
    const FontCatalogue catalogue = scan_fonts_including_appdir(resources.path());
    const FontFace chosen = pick_default_face(catalogue, resources.path(), system_chinese_face);
    ASSERT_FALSE(chosen.empty());
    auto font = Font::open(chosen.file, 32, chosen.index);
    ASSERT_NE(font, nullptr) << chosen.file << " #" << chosen.index;
    EXPECT_TRUE(font->has_glyph(U'星')) << chosen.file << " #" << chosen.index;
    EXPECT_TRUE(font->has_glyph(U'四')) << chosen.file << " #" << chosen.index;
}

// The face the program's own fonts folder offers for Simplified Chinese (what Windows, which has
// no fontconfig, falls back on): in the Noto CJK collection the SC face, not the first
// (Japanese) one, found by family name; a file name sorted before it without such a face is
// passed over; a folder without one, or no folder, gives nothing.
TEST(SimplifiedChineseFace, TheScFaceOfABundledCollection) {
    const fs::path noto = test::noto_sans_cjk();
    const fs::path dejavu = test::dejavu_sans();
    ASSERT_FALSE(noto.empty());
    ASSERT_FALSE(dejavu.empty());
    test::TempDir dir;
    const fs::path fonts = dir / path_from_utf8("程序 目录/fonts");
    fs::create_directories(fonts);
    fs::create_symlink(dejavu, fonts / "DejaVuSans.ttf");
    EXPECT_EQ(simplified_chinese_face_in(fonts), std::nullopt);
    fs::create_symlink(noto, fonts / noto.filename());
    const auto face = simplified_chinese_face_in(fonts);
    ASSERT_TRUE(face.has_value());
    EXPECT_EQ(face->file, fonts / noto.filename());
    EXPECT_NE(face->index, 0);
    FontResolver resolver(FontCatalogue{}, dir.path());
    EXPECT_EQ(resolver.family_name_of(face->file, 32, face->index), "Noto Sans CJK SC");
    EXPECT_TRUE(font_file_has_char(face->file, U'星', face->index));
    EXPECT_EQ(simplified_chinese_face_in(dir / "missing"), std::nullopt);
    // One file by the same rule.
    EXPECT_EQ(simplified_chinese_face_of(noto), face->index);
    EXPECT_EQ(simplified_chinese_face_of(dejavu), std::nullopt);
    EXPECT_EQ(simplified_chinese_face_of(dir / "missing.ttc"), std::nullopt);
}

}  // namespace
}  // namespace vt
