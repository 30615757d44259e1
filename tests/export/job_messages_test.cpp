// What the jobs say is so: the burn-in's completion text says the sound was kept only when the
// output has it, and a still at a moment is the frame on show then.
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <string>
#include <vector>

#include "base/paths.hpp"
#include "base/strings.hpp"
#include "export/burn_in_job.hpp"
#include "export/job.hpp"
#include "export/still.hpp"
#include "tests/support/clips.hpp"
#include "tests/support/job_fixture.hpp"
#include "tests/support/media_probe.hpp"
#include "tests/support/test_support.hpp"

namespace vt {
namespace {

namespace fs = std::filesystem;

class JobMessages : public test::JobFixture {
protected:
    void SetUp() override {
        JobFixture::SetUp();
        settings_.style.face.file = test::dejavu_sans();
    }

    JobRequest request(const fs::path& input, const fs::path& output) const {
        return burn_in_request(input, output);
    }
};

TEST_F(JobMessages, CompletionSaysWhetherTheSoundWasKept) {
    struct Case {
        const char* name;
        std::string input;
        std::string output;
        bool audio;
    };
    const Case cases[] = {
        {"MP4 with sound", "sound.mp4", "sound_out.mp4", true},
        {"MP4 without sound", "silent.mp4", "silent_out.mp4", false},
        {"Matroska with sound into MKV", "sound.mkv", "sound_out.mkv", true},
        {"AVI without sound", "silent.avi", "silent_out.avi", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path input = dir_ / c.input;
        ASSERT_TRUE(test::make_clip(input, 160, 120, 10, 1.0, c.audio));
        const fs::path output = dir_ / c.output;
        run(request(input, output));
        const std::string first_line =
            std::string(c.audio ? BURN_IN_DONE_WITH_SOUND : BURN_IN_DONE_WITHOUT_SOUND);
        EXPECT_EQ(message(), (UserMessage{UserMessage::Info, "完成",
                                          first_line + "\n保存至: " + path_to_utf8(output)}));
        // The text is what the file holds.
        EXPECT_EQ(!test::probe_streams(output, "a", "stream=codec_type").empty(), c.audio);
    }
    EXPECT_NE(BURN_IN_DONE_WITH_SOUND, BURN_IN_DONE_WITHOUT_SOUND);
}

// Each frame of the clip is a flat grey, 10 luma steps per frame index above black (16), so the
// still's grey tells which frame it is; grey levels are full range (0 for black, 255/219 of a
// step per luma step).
constexpr int LEVEL_STEP = 10;

int frame_index_of_still(const fs::path& png) {
    const std::vector<unsigned char> grey = test::grey_frame(png, 0);
    if (grey.size() != 160u * 120u) {
        ADD_FAILURE() << "a still of " << grey.size() << " pixels";
        return -1;
    }
    // The lower half, clear of the caption at the top.
    const double mean = std::accumulate(grey.begin() + 60 * 160, grey.end(), 0.0) / (60.0 * 160.0);
    return static_cast<int>(std::lround(mean * 219.0 / (255.0 * LEVEL_STEP)));
}

TEST_F(JobMessages, AStillIsTheFrameOnShowAtItsMoment) {
    test::ClipRecipe steady;
    steady.fps = 10;
    steady.seconds = 2.0;
    steady.picture = "color=c=black:size={size}:rate={rate}:duration={seconds}";
    steady.filter =
        "format=yuv420p,geq=lum='16+N*" + std::to_string(LEVEL_STEP) + "':cb=128:cr=128";
    steady.codec = test::ClipCodec::H264;
    test::ClipRecipe paused = steady;  // a screen recording that paused before its last frame
    paused.pause_before_last = 1.0;
    const fs::path steady_clip = dir_ / "steady.mp4";
    const fs::path paused_clip = dir_ / "paused.mkv";
    ASSERT_TRUE(test::make_clip(steady_clip, steady));
    ASSERT_TRUE(test::make_clip(paused_clip, paused));

    live_.publish(settings_);
    struct Case {
        const fs::path* clip;
        double seconds;
        int frame;  // -1: refused, the video has ended
        const char* shown_at;
    };
    const Case cases[] = {
        {&steady_clip, 0.0, 0, "00:00:00.000"},
        {&steady_clip, 0.05, 0, "00:00:00.000"},   // inside the first frame
        {&steady_clip, 0.1, 1, "00:00:00.100"},    // on the second frame's start
        {&steady_clip, 0.199, 1, "00:00:00.100"},  // just before the third frame
        {&steady_clip, 1.2, 12, "00:00:01.200"},
        {&steady_clip, 1.9, 19, "00:00:01.900"},   // the last frame
        {&steady_clip, 1.97, 19, "00:00:01.900"},  // inside the last frame
        {&steady_clip, -0.5, 0, "00:00:00.000"},   // before the video: its first frame
        {&steady_clip, 2.0, -1, ""},               // where the last frame ends
        {&steady_clip, 7.5, -1, ""},
        {&paused_clip, 2.5, 18, "00:00:01.800"},  // held on screen through the pause
        {&paused_clip, 2.95, 19, "00:00:02.900"},
        {&paused_clip, 3.0, -1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(path_to_utf8(c.clip->filename()) + " at " + std::to_string(c.seconds));
        const fs::path out = dir_ / "still.png";
        fs::remove(out);
        const UserMessage m = run_still_job(request(*c.clip, out), live_, c.seconds, environment_);
        if (c.frame < 0) {
            EXPECT_EQ(m.title, "错误");
            EXPECT_NE(m.text.find("之前已结束"), std::string::npos) << m.text;
            EXPECT_FALSE(fs::exists(out));
            continue;
        }
        ASSERT_EQ(m.title, "完成") << m.text;
        EXPECT_NE(m.text.find(std::string("截图已保存（") + c.shown_at + "）"), std::string::npos)
            << m.text;
        EXPECT_EQ(frame_index_of_still(out), c.frame);
    }
}

}  // namespace
}  // namespace vt
