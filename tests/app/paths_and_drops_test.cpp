// Drop payloads and output names.

#include <gtest/gtest.h>

#include "app/paths_and_drops.hpp"
#include "base/paths.hpp"

namespace vt {
namespace {

// Checks with tables of made-up paths how dropped text is split into files, how output names are
// derived from the input's name, and which names count as videos.
TEST(SplitDndFiles, Payloads) {
    struct Case {
        const char* payload;
        std::vector<std::string> expected;
    };
    // Spaces part bare paths, while braces or double quotes hold a path with spaces together. A
    // group never closed runs to the end of the text, less its trailing spaces, and an empty group
    // yields nothing: "{} {   } /x.mp4" gives one path. Quotes inside braces are taken off too.
    const Case cases[] = {
        {"", {}},
        {"   ", {}},
        {"/v/a.mp4", {"/v/a.mp4"}},
        {"{/v/with space/a.mp4} /v/b.avi", {"/v/with space/a.mp4", "/v/b.avi"}},
        {"  {/v/open brace/a.mp4  ", {"/v/open brace/a.mp4"}},
        {"/a.mp4 {/b c.mp4} {/d.mp4", {"/a.mp4", "/b c.mp4", "/d.mp4"}},
        {"{} {   } /x.mp4", {"/x.mp4"}},
        {"\"/q/a.mp4\"", {"/q/a.mp4"}},
        {"{ \"/q/b c.mp4\" }", {"/q/b c.mp4"}},
        // Windows' "复制为路径" quotes every path, spaces or not; several are one per line.
        {"\"C:\\视频 素材\\a.mp4\"", {"C:\\视频 素材\\a.mp4"}},
        {" \"C:\\a b.mp4\"\r\n\"D:\\c.avi\" ", {"C:\\a b.mp4", "D:\\c.avi"}},
        {"\"/open quote/a.mp4 ", {"/open quote/a.mp4"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.payload);
        EXPECT_EQ(split_dnd_files(c.payload), c.expected);
    }
}

TEST(DefaultOutputPath, FollowsModeAndKeepContainer) {
    struct Case {
        const char* input;
        OutputMode mode;
        bool keep;
        const char* expected;
    };
    // MKV mode gives .mkv whatever `keep` says. Burn-in with `keep` takes over the input's
    // extension in lower case, so .MOV becomes .mov, but .webm or no extension falls back to .mp4,
    // as it does without `keep`.
    const Case cases[] = {
        {"/v/Clip.MOV", OutputMode::BurnIn, true, "/v/Clip_with_time.mov"},
        {"/v/Clip.MOV", OutputMode::BurnIn, false, "/v/Clip_with_time.mp4"},
        {"/v/Clip.MOV", OutputMode::Mkv, true, "/v/Clip_with_time.mkv"},
        {"/v/Clip.MOV", OutputMode::Mkv, false, "/v/Clip_with_time.mkv"},
        {"/v/a.webm", OutputMode::BurnIn, true, "/v/a_with_time.mp4"},
        {"/v/a.avi", OutputMode::BurnIn, true, "/v/a_with_time.avi"},
        {"/v/noext", OutputMode::BurnIn, true, "/v/noext_with_time.mp4"},
        {"/v/视频 1.mkv", OutputMode::BurnIn, true, "/v/视频 1_with_time.mkv"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        // Both sides go through path_from_utf8, so the Chinese name is converted the same way on
        // each.
        EXPECT_EQ(default_output_path(vt::path_from_utf8(c.input), c.mode, c.keep),
                  vt::path_from_utf8(c.expected));
    }
}

TEST(OutputInFolder, KeepsTheInputExtensionAsWritten) {
    // Unlike default_output_path, which lowers .MOV to .mov, this one leaves the case alone.
    EXPECT_EQ(output_in_folder("/out", "/v/Clip.MOV"),
              std::filesystem::path("/out/Clip_with_time.MOV"));
    EXPECT_EQ(output_in_folder("/out", "/v/raw"), std::filesystem::path("/out/raw_with_time.mp4"));
}

TEST(VideoExtension, AnyCase) {
    EXPECT_TRUE(is_video_extension("a.MP4"));
    EXPECT_TRUE(is_video_extension("a.mkv"));
    EXPECT_FALSE(is_video_extension("a.webm"));
    // A bare "mp4" is a file name without an extension, not an extension.
    EXPECT_FALSE(is_video_extension("mp4"));
}

}  // namespace
}  // namespace vt
