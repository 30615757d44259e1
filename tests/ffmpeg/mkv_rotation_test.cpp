// Whether a rotated clip keeps its orientation when FFmpeg copies it into Matroska.

#include "ffmpeg/mkv_rotation.hpp"

#include "ffmpeg/ffmpeg_commands.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "base/paths.hpp"
#include "base/strings.hpp"
#include "ffmpeg/ffmpeg_commands.hpp"
#include "ffmpeg/ffmpeg_locator.hpp"
#include "tests/support/clips.hpp"
#include "tests/support/test_support.hpp"

namespace vt {
namespace {

namespace fs = std::filesystem;

// ffprobe's rotation of the first video stream's display matrix, 0 when it has none.
int ffprobe_rotation(const fs::path& file) {
    const auto text = std::string(trim_ascii(
        test::ffprobe_text({"-select_streams", "v:0", "-show_entries", "stream_side_data=rotation",
                            "-of", "csv=p=0", file.string()})));
    return text.empty() ? 0 : std::stoi(text);
}

// The trial copy of one frame must say what a copy of the whole clip by the same program does.
TEST(MkvRotation, TrialAgreesWithAWholeCopy) {
    const auto ffmpeg =
        find_on_search_path("ffmpeg", std::getenv("PATH") ? std::getenv("PATH") : "");
    ASSERT_FALSE(ffmpeg.empty()) << "install ffmpeg";
    test::TempDir dir;
    test::ClipRecipe clip;
    clip.width = 64;
    clip.height = 48;
    clip.audio = true;
    const auto upright = dir / "upright.mp4";
    ASSERT_TRUE(test::make_clip(upright, clip));
    clip.rotation = 90;
    const auto phone = dir / "phone.mp4";
    ASSERT_TRUE(test::make_clip(phone, clip));
    ASSERT_NE(ffprobe_rotation(phone) % 360, 0);

    const auto whole = dir / "phone_copy.mkv";
    ASSERT_EQ(test::run_program({ffmpeg.string(), "-y", "-hide_banner", "-loglevel", "error", "-i",
                                 phone.string(), "-c", "copy", whole.string()}),
              0);
    const bool whole_copy_rotated = ffprobe_rotation(whole) % 360 != 0;

    test::TempDir scratch;
    const auto empty = [&scratch] { return fs::is_empty(scratch.path()); };
    EXPECT_EQ(ffmpeg_keeps_rotation_in_matroska(ffmpeg, phone, 0, scratch.path()),
              whole_copy_rotated);
    EXPECT_TRUE(empty());
    EXPECT_FALSE(ffmpeg_keeps_rotation_in_matroska(ffmpeg, upright, 0, scratch.path()));
    EXPECT_FALSE(ffmpeg_keeps_rotation_in_matroska(dir / "no-ffmpeg", phone, 0, scratch.path()));
    EXPECT_TRUE(empty());
}

}  // namespace
}  // namespace vt

namespace vt {
namespace {

// The caption's top-left on the upright picture, and where it goes on the stored one: the
// corner of the stored picture that is that corner once the picture is turned upright.
// The trial's two paths are read as files, as in every other command (ffmpeg_file_argument).
TEST(MkvRotation, TrialCommandReadsItsPathsAsFiles) {
    for (const char* name : {"pipe:0.mp4", "-y.mp4", "/v/pipe:0.mp4"}) {
        SCOPED_TRACE(name);
        const auto path = path_from_utf8(name);
        const auto input = build_rotation_trial_cmd("/usr/bin/ffmpeg", path, 1, "/v/t.mkv");
        const auto scratch = build_rotation_trial_cmd("/usr/bin/ffmpeg", "/v/i.mp4", 1, path);
        EXPECT_EQ(input, (std::vector<std::string>{
                             "/usr/bin/ffmpeg", "-y", "-hide_banner", "-loglevel", "error", "-i",
                             ffmpeg_file_argument(path), "-map", "0:1", "-c", "copy", "-frames:v",
                             "1", "-f", "matroska", "/v/t.mkv"}));
        EXPECT_EQ(scratch.back(), ffmpeg_file_argument(path));
    }
}

TEST(PlacementOnStoredPicture, EachTurnMapsTheCornerAndTurnsTheText) {
    struct Case {
        int turn;
        IntPair position;
        StoredPlacement expected;
    };
    const IntPair portrait{720, 1280};  // upright
    const Case cases[] = {
        {0, {30, 753}, {{30, 753}, 0}},
        {90, {30, 753}, {{753, 690}, 90}},    // stored 1280 x 720, turned a quarter clockwise
        {270, {30, 753}, {{527, 30}, 270}},   // turned a quarter counter-clockwise
        {180, {30, 753}, {{690, 527}, 180}},  // on its head (a 720 x 1280 picture)
        {90, {0, 0}, {{0, 720}, 90}},
        {270, {0, 0}, {{1280, 0}, 270}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.turn);
        const IntPair upright = c.turn == 180 ? IntPair{720, 1280} : portrait;
        EXPECT_EQ(placement_on_stored_picture(c.position, upright, c.turn), c.expected);
    }
}

}  // namespace
}  // namespace vt
