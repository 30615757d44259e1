#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "base/files.hpp"
#include "base/paths.hpp"
#include "export/child_process.hpp"
#include "tests/support/test_support.hpp"

namespace vt {
namespace {

namespace fs = std::filesystem;

struct RunResult {
    int status = -1;
    std::string output;
};

RunResult run(const std::vector<std::string>& argv) {
    ChildProcess child(argv, ChildOptions{.pipe_stdin = false, .capture_stdout = true});
    RunResult r;
    r.status = child.wait();
    r.output = child.stdout_text();
    return r;
}

std::vector<std::string> job_command(std::vector<std::string> args) {
    args.insert(args.begin(), TIMESTAMP_JOB);
    return args;
}

// The first frame as 8-bit grey levels, through FFmpeg.
std::vector<unsigned char> first_frame_grey(const fs::path& file) {
    test::TempDir dir;
    const fs::path raw = dir / "frame.gray";
    EXPECT_EQ(test::run_program({"ffmpeg", "-v", "error", "-i", path_to_utf8(file), "-frames:v",
                                 "1", "-f", "rawvideo", "-pix_fmt", "gray", path_to_utf8(raw)}),
              0);
    const auto bytes = read_file(raw);
    return bytes ? std::vector<unsigned char>(bytes->begin(), bytes->end())
                 : std::vector<unsigned char>{};
}

// Mean absolute difference of two grey frames of `width` over rows [top, bottom).
double mean_difference(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b,
                       int width, int top, int bottom) {
    double sum = 0;
    for (int i = top * width; i < bottom * width; ++i) {
        sum += std::abs(int(a[std::size_t(i)]) - int(b[std::size_t(i)]));
    }
    return sum / double((bottom - top) * width);
}

class TimestampJob : public ::testing::Test {
protected:
    void SetUp() override {
        test::ClipRecipe recipe;  // H.264 with B-frames, 160 x 120 at 25 fps, one second
        recipe.audio = true;
        ASSERT_TRUE(test::make_clip(input, recipe));
    }
    test::TempDir dir;
    fs::path folder = dir / path_from_utf8("我的 视频");
    fs::path input = (fs::create_directory(folder), folder / path_from_utf8("旅行 片段.mp4"));
};

// A burn-in run writes every frame with the caption drawn where asked (rows 40 to 72 of the
// 32-pixel caption change, the rows below it do not) and keeps the sound; the runner prints the
// job's own completion message and exits 0.
TEST_F(TimestampJob, BurnInWritesTheCaptionIntoEveryFrame) {
    const fs::path output = folder / path_from_utf8("带时间.mp4");
    const RunResult r = run(job_command({"--start", "2025-08-07 14:01:00", "--stroke", "2",
                                         path_to_utf8(input), path_to_utf8(output)}));
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("完成: 视频处理完成（已保留音频）!"), std::string::npos) << r.output;
    EXPECT_EQ(test::ffprobe_text({"-select_streams", "v:0", "-count_frames", "-show_entries",
                                  "stream=nb_read_frames", "-of", "default=nw=1:nk=1",
                                  path_to_utf8(output)}),
              "25\n");
    EXPECT_EQ(test::ffprobe_text({"-select_streams", "a", "-show_entries", "stream=codec_name",
                                  "-of", "default=nw=1:nk=1", path_to_utf8(output)}),
              "aac\n");
    const auto before = first_frame_grey(input);
    const auto after = first_frame_grey(output);
    ASSERT_EQ(before.size(), 160u * 120u);
    ASSERT_EQ(after.size(), before.size());
    EXPECT_GT(mean_difference(before, after, 160, 44, 68), 20.0);
    EXPECT_LT(mean_difference(before, after, 160, 90, 120), 6.0);
}

// An MKV run copies the picture and the sound and adds the captions as the default subtitle
// track.
TEST_F(TimestampJob, MkvAddsTheSubtitleTrack) {
    const fs::path output = folder / path_from_utf8("带时间.mkv");
    const RunResult r = run(job_command(
        {"--mkv", "--start", "2025-08-07 14:01:00", path_to_utf8(input), path_to_utf8(output)}));
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("完成: MKV 内封完成！"), std::string::npos) << r.output;
    EXPECT_EQ(test::ffprobe_text({"-show_entries", "stream=codec_type,codec_name", "-of", "csv=p=0",
                                  path_to_utf8(output)}),
              "h264,video\naac,audio\nass,subtitle\n");
}

// The start button's refusals come out as the job's message with exit status 1; a command line
// it cannot read gives status 2 and no job.
TEST_F(TimestampJob, RefusalsAndUsageErrors) {
    const struct {
        std::vector<std::string> args;
        int status;
        std::string output;
    } cases[] = {
        {{path_to_utf8(folder / "missing.mp4"), path_to_utf8(folder / "out.mp4")},
         1,
         "错误: 请选择有效的输入视频\n"},
        {{"--x", "left", path_to_utf8(input), path_to_utf8(folder / "out.mp4")},
         1,
         "参数错误: 参数设置不正确: X 坐标必须是整数，当前为 \"left\"\n"},
        {{path_to_utf8(input)}, 2, ""},
        {{"--colour", "red", path_to_utf8(input), path_to_utf8(folder / "out.mp4")}, 2, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.front());
        const RunResult r = run(job_command(c.args));
        EXPECT_EQ(r.status, c.status) << r.output;
        EXPECT_EQ(r.output.substr(0, c.output.size()), c.output);
    }
    EXPECT_FALSE(fs::exists(folder / "out.mp4"));
}

}  // namespace
}  // namespace vt
