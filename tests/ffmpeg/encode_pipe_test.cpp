// The burn-in encoder as a job starts it, without the decoding half: the real FFmpeg program,
// started by the program's own child process with the encoder command line, fed raw BGR24
// frames, writes a video with the input's sound into a folder with a Chinese name. On Windows
// (and under Wine) this is the check that ffmpeg.exe starts hidden, takes a UTF-16 command line
// and reads the frames from the pipe.
//
// The FFmpeg program: VT_TEST_FFMPEG_EXE when set, else the one the program itself would find.
// The output: under VT_TEST_ENCODE_OUTPUT when set (left there for a check from outside, with
// the count of frames written in frames_written.txt beside it), else in a temporary folder.
#include <gtest/gtest.h>

#include <fstream>

#include "base/files.hpp"
#include "base/paths.hpp"
#include "ffmpeg/ffmpeg_commands.hpp"
#include "ffmpeg/ffmpeg_locator.hpp"
#include "process/child_process.hpp"
#include "tests/support/test_support.hpp"

namespace vt {
namespace {

namespace fs = std::filesystem;

fs::path ffmpeg_program() {
    if (auto p = env_path("VT_TEST_FFMPEG_EXE"); !p.empty()) {
        return p;
    }
    return resolve_ffmpeg_path();
}

using FfmpegRun = test::ProgramRun;

// Runs FFmpeg to its end through the child process, hidden as the jobs start it.
FfmpegRun run_ffmpeg(const std::vector<std::string>& argv) {
    return test::run_capturing(argv);
}

// One frame of a moving pattern: a diagonal gradient shifted by the frame number, and a white
// block that walks across the picture.
std::vector<unsigned char> frame_bgr(int w, int h, int n) {
    std::vector<unsigned char> pixels(static_cast<std::size_t>(w) * h * 3);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            unsigned char* px = &pixels[(static_cast<std::size_t>(y) * w + x) * 3];
            const bool block = x / 16 == n % (w / 16) && y < 16;
            px[0] = block ? 255 : static_cast<unsigned char>((x + n * 4) & 0xff);
            px[1] = block ? 255 : static_cast<unsigned char>((y * 2) & 0xff);
            px[2] = block ? 255 : static_cast<unsigned char>((x + y + n) & 0xff);
        }
    }
    return pixels;
}

TEST(EncodePipe, RealFfmpegEncodesPipedFramesWithTheInputsSoundIntoAChineseFolder) {
    const fs::path ffmpeg = ffmpeg_program();
    ASSERT_FALSE(ffmpeg.empty()) << "no FFmpeg program found";
    ASSERT_TRUE(is_executable_file(ffmpeg)) << path_to_utf8(ffmpeg);

    std::optional<test::TempDir> temp;
    fs::path base = env_path("VT_TEST_ENCODE_OUTPUT");
    if (base.empty()) {
        temp.emplace();
        base = temp->path();
    }
    const fs::path folder = base / path_from_utf8("编码 测试 视频");
    fs::create_directories(folder);
    const fs::path input = folder / path_from_utf8("输入 片段.mp4");
    const fs::path output = folder / path_from_utf8("输入 片段_with_time.mp4");

    // An input as cameras make them: B-frames, and sound that ends before the picture.
    constexpr int W = 320, H = 240, FRAMES = 60;
    constexpr double FPS = 25.0;
    const FfmpegRun made = run_ffmpeg({path_to_utf8(ffmpeg),
                                       "-y",
                                       "-hide_banner",
                                       "-loglevel",
                                       "error",
                                       "-f",
                                       "lavfi",
                                       "-i",
                                       "testsrc2=size=320x240:rate=25:duration=2.4",
                                       "-f",
                                       "lavfi",
                                       "-i",
                                       "sine=frequency=440:sample_rate=44100:duration=1.5",
                                       "-c:v",
                                       "libx264",
                                       "-preset",
                                       "medium",
                                       "-bf",
                                       "3",
                                       "-pix_fmt",
                                       "yuv420p",
                                       "-c:a",
                                       "aac",
                                       path_to_utf8(input)});
    ASSERT_EQ(made.status, 0) << made.error_output;

    ChildOptions options{.pipe_stdin = true, .capture_stdout = false, .capture_stderr = true};
    options.launch = hidden_window_launch_options();
    ChildProcess encoder(build_ffmpeg_pipe_encode_cmd(ffmpeg, input, output, W, H, FPS, {}),
                         options);
    for (int n = 0; n < FRAMES; ++n) {
        const auto pixels = frame_bgr(W, H, n);
        ASSERT_FALSE(encoder.write_stdin(pixels.data(), pixels.size()))
            << "frame " << n << ": " << encoder.stderr_text();
    }
    encoder.close_stdin();
    ASSERT_EQ(encoder.wait(), 0) << encoder.stderr_text();
    ASSERT_TRUE(fs::is_regular_file(output));
    std::ofstream(folder / "frames_written.txt") << FRAMES << "\n";

    // FFmpeg reads it back: both streams are there, and it decodes to the end without an error.
    const FfmpegRun probe =
        run_ffmpeg({path_to_utf8(ffmpeg), "-hide_banner", "-i", path_to_utf8(output)});
    EXPECT_NE(probe.error_output.find("Video: h264"), std::string::npos) << probe.error_output;
    EXPECT_NE(probe.error_output.find("Audio: aac"), std::string::npos) << probe.error_output;
    const FfmpegRun decoded = run_ffmpeg({path_to_utf8(ffmpeg), "-v", "error", "-xerror", "-i",
                                          path_to_utf8(output), "-f", "null", "-"});
    EXPECT_EQ(decoded.status, 0) << decoded.error_output;
}

}  // namespace
}  // namespace vt
