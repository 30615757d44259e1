/*
 * Runs burn-in jobs on small clips and checks the message, the progress, the files and the drawn
 * pixels they leave, then checks form validation, range texts and the live settings store without
 * running a job. A burn-in test fills a JobForm with form(), passes it through validate_job by way
 * of request(), and hands the JobRequest to run(). The fixture's observer_ records messages and
 * progress, flags_ carries the stop signal, and live_ carries style changes into a running job.
 * Captions are judged by decoding frames of input and output and asking which candidate text fits
 * best. Loops that run several jobs give observer_ a new recording each time, because the final
 * checks read it whole.
 */
#include "export/job.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include "base/log.hpp"
#include "base/paths.hpp"
#include "export/mkv_job.hpp"
#include "ffmpeg/ffmpeg_errors.hpp"
#include "render/font.hpp"
#include "tests/support/job_fixture.hpp"
#include "tests/support/test_support.hpp"
#include "text/time_format.hpp"

namespace vt {
namespace {

namespace fs = std::filesystem;
using test::RecordingObserver;

// Reads the bytes as they are, with no newline conversion. A file that cannot be opened gives an
// empty string, so a search for log text then fails as not found.
std::string read_text(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Frames `wanted` (in increasing order) of a video, decoded with OpenCV.
std::vector<cv::Mat> decode_frames(const fs::path& file, const std::vector<int>& wanted) {
    // The backend is named so that OpenCV does not choose another one, whose decoding or frame
    // order might differ.
    cv::VideoCapture capture(path_to_utf8(file), cv::CAP_FFMPEG);
    EXPECT_TRUE(capture.isOpened()) << file;
    std::vector<cv::Mat> out;
    cv::Mat frame;
    // The size test comes before the read: it ends the loop once the last wanted frame is in, and
    // keeps wanted[out.size()] in range.
    for (int n = 0; out.size() < wanted.size() && capture.read(frame); ++n) {
        // One forward pass is enough because `wanted` increases. With {0, 250}, frame 0 is taken
        // at n = 0 and the next 249 are read and dropped; with {250, 0}, the 0 would never match.
        if (n == wanted[out.size()]) {
            // A cv::Mat copy shares its pixels, and read() may write the next picture into the
            // same buffer, so each kept frame needs a clone.
            out.push_back(frame.clone());
        }
    }
    // This does not end the test, so a caller must check the size itself before it indexes the
    // result.
    EXPECT_EQ(out.size(), wanted.size()) << file;
    return out;
}

// Mean luma difference allowed between an encoded caption region and its reference; a wrong
// caption (one digit off) measures about 5, the right one 2 to 3.
constexpr double CAPTION_TOLERANCE = 3.5;

// Fixture for whole burn-in jobs: it supplies a valid form to vary, the conversion to a request,
// the check of the state a job leaves behind, and the caption comparison.
class BurnInJob : public test::JobFixture {
protected:
    // The font file and both colours are fixed here because the reference captions are drawn with
    // settings_ too; white on black also gives the red caption of a later test something to differ
    // from.
    void SetUp() override {
        JobFixture::SetUp();
        settings_.style.face.file = test::dejavu_sans();
        settings_.style.color = Bgr{255, 255, 255};
        settings_.style.stroke_color = Bgr{0, 0, 0};
    }

    // Fills the fields as text, the way a user types them, so each job also goes through the
    // parsing in validate_job. Tests change single fields of the result.
    JobForm form(const fs::path& input, const fs::path& output) const {
        JobForm f;
        f.input_path = path_to_utf8(input);
        f.output_path = path_to_utf8(output);
        f.start_text = "2025-08-07 14:01:00";
        f.format_text = "%Y-%m-%d %H:%M:%S";
        f.x_text = "10";
        f.y_text = "20";
        f.scale_text = "0.6";
        f.stroke_text = "1";
        f.output_mode = OutputMode::BurnIn;
        return f;
    }

    // Validates the form as a real start would, including the making of missing output folders. A
    // refusal is recorded as a failure with its text, and an empty request is returned, since
    // ASSERT macros cannot be used in a function that returns a value.
    JobRequest request(const JobForm& f) {
        auto validated = validate_job(f);
        if (auto* message = std::get_if<UserMessage>(&validated)) {
            ADD_FAILURE() << message->title << ": " << message->text;
            return {};
        }
        return std::get<JobRequest>(validated);
    }

    // Holds for a recording of exactly one job: running went on once and off once, and progress
    // began and ended at 0. Both flags must be down as well, so that a stop does not carry over
    // into the next job.
    void expect_final_reset() const {
        EXPECT_EQ(observer_.running, (std::vector<bool>{true, false}));
        // Guards front() and back() below. It returns from this helper alone; the calling test
        // goes on.
        ASSERT_FALSE(observer_.progress.empty());
        EXPECT_EQ(observer_.progress.front(), 0);
        EXPECT_EQ(observer_.progress.back(), 0);
        EXPECT_FALSE(flags_.processing.load());
        EXPECT_FALSE(flags_.stop.load());
    }

    // The candidate text that the output frame shows best; fails when even that one is off.
    std::string best_caption(const cv::Mat& input, const cv::Mat& output,
                             const std::vector<std::string>& candidates, const JobRequest& r) {
        std::string best;
        std::string report;
        double best_error = 1e9;
        double runner_up = 1e9;
        for (const auto& c : candidates) {
            const double e = caption_error(input, output, c, r);
            report += "\n  \"" + c + "\": " + std::to_string(e);
            if (e < best_error) {
                // The old best becomes the runner-up before it is overwritten. Errors of 5.0, 2.4
                // and 6.1 end with 2.4 as best and 5.0 as runner-up, a gap of 2.6.
                runner_up = best_error;
                best_error = e;
                best = c;
            } else {
                runner_up = std::min(runner_up, e);
            }
        }
        EXPECT_LT(best_error, CAPTION_TOLERANCE) << "no reference matches the output" << report;
        // Being close is not enough, as two similar texts could both pass. A right caption at up
        // to 3 and a wrong one near 5 leave a gap of about 2, above the 1.5 asked for. With a
        // single candidate this check passes by itself.
        EXPECT_GT(runner_up - best_error, 1.5) << "no reference stands out" << report;
        return best;
    }
};

// A pattern with a directive whose text cannot be read back ("%05p" writes "000PM") is refused
// where the form is checked, before anything runs, naming the directive; one that reads back
// passes.
TEST_F(BurnInJob, PatternsThatCannotBeReadBackAreRefused) {
    // Validation refuses a missing input, so a file has to be there even though no job runs.
    const auto input = test::shared_clip("v1.mp4", 64, 48, 10, 1.0, false);
    struct Case {
        const char* pattern;
        const char* named;  // nullptr: accepted
    };
    // The first and last patterns differ only in the 0 flag: the same directive at the same width
    // is refused with zeros and accepted without.
    for (const Case& c : {Case{"%I:%M:%S %05p", "%05p"}, Case{"%Y-%m-%d %010A", "%010A"},
                          Case{"%12T", "%12T"}, Case{"%I:%M:%S %5p", nullptr}}) {
        SCOPED_TRACE(c.pattern);
        JobForm f = form(input, dir_ / "out.mp4");
        f.format_text = c.pattern;
        const auto checked = validate_job(f);
        if (!c.named) {
            EXPECT_TRUE(std::holds_alternative<JobRequest>(checked));
            continue;
        }
        const auto* message = std::get_if<UserMessage>(&checked);
        ASSERT_NE(message, nullptr);
        EXPECT_EQ(message->title, "参数错误");
        // rfind from position 0 can match only at the start, so this is a prefix check; the
        // directive must be quoted exactly as it was typed.
        EXPECT_EQ(message->text.rfind(std::string("参数设置不正确: 时间格式中的 \"") + c.named +
                                          "\" 写出的时间无法按同一格式读回",
                                      0),
                  0u)
            << message->text;
    }
}

// 10.4 seconds at 25 frames per second make 260 frames, the number expected from the job's own
// count, from the output file and from the last progress sample.
TEST_F(BurnInJob, CaptionAdvancesWithTheVideoAndAudioIsKept) {
    const auto input = test::shared_clip("a25.mp4", 320, 240, 25, 10.4, true);
    const auto output = dir_ / "out.mp4";
    const auto r = request(form(input, output));
    const auto stats = run(r);

    EXPECT_EQ(message(),
              (UserMessage{UserMessage::Info, "完成",
                           "视频处理完成（已保留音频）!\n保存至: " + path_to_utf8(output)}));
    expect_final_reset();
    EXPECT_EQ(stats.frames, 260);
    EXPECT_EQ(test::count_frames(output), 260);
    EXPECT_EQ(test::probe_streams(output, "a", "stream=codec_name"), "aac\n");
    EXPECT_EQ(test::probe_streams(output, "v", "stream=codec_name,width,height,pix_fmt"),
              "h264,320,240,yuv420p\n");
    // Progress rises to 100 in whole steps, each value sent once.
    const std::vector<int> run_progress(observer_.progress.begin() + 1,
                                        observer_.progress.end() - 1);
    // The first and last recorded values are cut off above: they are the resets to 0, and the
    // closing one would break the rising order.
    EXPECT_TRUE(std::is_sorted(run_progress.begin(), run_progress.end()));
    // In a sorted list equal values stand side by side, so finding no equal neighbours proves that
    // no percentage was sent twice.
    EXPECT_EQ(std::adjacent_find(run_progress.begin(), run_progress.end()), run_progress.end());
    EXPECT_EQ(run_progress.back(), 100);
    // The progress text's samples: frames counted up to the whole count, at 25 per second, one
    // at least with each new percentage, in the order they happened.
    const auto& samples = observer_.samples;
    // The steps from 1 to 100 need at least 100 samples, and 260 frames are enough to reach each
    // percentage.
    ASSERT_GE(samples.size(), 100u);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(samples[i].total, 260);
        EXPECT_EQ(samples[i].units_per_second, 25.0);
        if (i > 0) {
            // The frame count must grow with each sample, while the elapsed time may repeat when
            // two samples fall within one clock tick.
            EXPECT_GT(samples[i].done, samples[i - 1].done);
            EXPECT_GE(samples[i].elapsed_seconds, samples[i - 1].elapsed_seconds);
        }
    }
    EXPECT_EQ(samples.back().done, 260);

    const auto in = decode_frames(input, {0, 250});
    const auto out = decode_frames(output, {0, 250});
    // Stops here if a frame is missing, because the caption checks index both lists.
    ASSERT_EQ(in.size(), 2u);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(
        best_caption(in[0], out[0],
                     {"2025-08-07 14:01:00", "2025-08-07 14:01:01", "2025-08-07 14:01:10"}, r),
        "2025-08-07 14:01:00");
    // Frame 250 at 25 per second lies at 10.0 s, hence 14:01:10. The texts one second to either
    // side catch a caption that is early or late.
    EXPECT_EQ(best_caption(in[1], out[1],
                           {"2025-08-07 14:01:00", "2025-08-07 14:01:09", "2025-08-07 14:01:10",
                            "2025-08-07 14:01:11"},
                           r),
              "2025-08-07 14:01:10");
}

// A part of the video: the progress counts the part's frames, up to 100, and the job says which
// part it encoded.
TEST_F(BurnInJob, APartsProgressCountsItsOwnFrames) {
    const auto input = test::shared_clip("a25_6s.mp4", 160, 120, 25, 6, true);
    const auto output = dir_ / "part.mp4";
    JobForm f = form(input, output);
    f.format_text = "%H:%M:%S";
    f.range = TimeRange{2, 4};
    const auto stats = run(request(f));
    EXPECT_EQ(message().text,
              "视频处理完成（已保留音频）!\n处理范围: 00:00:02.000 – "
              "00:00:04.000\n保存至: " +
                  path_to_utf8(output));
    expect_final_reset();
    // From 2 s to 4 s at 25 frames per second is 50 frames; the whole clip would give 150.
    EXPECT_EQ(stats.frames, 50);
    EXPECT_EQ(test::count_frames(output), 50);
    ASSERT_FALSE(observer_.samples.empty());
    EXPECT_EQ(observer_.samples.back().total, 50);
    EXPECT_EQ(observer_.samples.back().done, 50);
    const std::vector<int> run_progress(observer_.progress.begin() + 1,
                                        observer_.progress.end() - 1);
    ASSERT_FALSE(run_progress.empty());
    EXPECT_TRUE(std::is_sorted(run_progress.begin(), run_progress.end()));
    EXPECT_EQ(run_progress.back(), 100);
}

// The clip's 50 frames are 40 ms apart, so the microsecond field changes with each frame and shows
// an error of a single frame.
TEST_F(BurnInJob, MicrosecondPatternAndColourChangeWhileRunning) {
    const auto input = test::shared_clip("b25.mkv", 320, 240, 25, 2.0, false);
    const auto output = dir_ / "out.mkv";
    auto f = form(input, output);
    f.format_text = "  %H:%M:%S.%f ";
    const auto r = request(f);
    // The blanks around the typed pattern are trimmed by validation and do not reach the caption.
    EXPECT_EQ(r.pattern, "%H:%M:%S.%f");
    // From the second half on, the caption turns red: changes apply from the next frame.
    bool changed = false;
    // Runs during the job, each time progress is reported. `changed` limits it to one publish, and
    // the red colour goes into a copy, so settings_ stays white for the references compared first.
    observer_.on_progress_hook = [&](int percent) {
        if (percent >= 50 && !changed) {
            changed = true;
            LiveSettings red = settings_;
            red.style.color = Bgr{0, 0, 255};
            live_.publish(red);
        }
    };
    run(r);
    EXPECT_EQ(message().title, "完成");
    EXPECT_EQ(test::probe_streams(output, "a", "stream=codec_name"), "");  // "1:a?" matched none
    EXPECT_EQ(test::count_frames(output), 50);

    // Frame 1 (0.04 s) comes well before the halfway change and frame 45, at 90 per cent, well
    // after it.
    const auto in = decode_frames(input, {1, 45});
    const auto out = decode_frames(output, {1, 45});
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(
        best_caption(in[0], out[0], {"14:01:00.000000", "14:01:00.040000", "14:01:00.080000"}, r),
        "14:01:00.040000");
    // Frame 45 (1.8 s) was drawn in red: the white reference is far off, the red one is close.
    const double white_error = caption_error(in[1], out[1], "14:01:01.800000", r);
    // caption_error draws its reference with settings_ as it stands, so this turns the reference
    // red. The job is over and is not affected.
    settings_.style.color = Bgr{0, 0, 255};
    const double red_error = caption_error(in[1], out[1], "14:01:01.800000", r);
    EXPECT_LT(red_error * 2, white_error);
}

TEST_F(BurnInJob, ContainersAndOddSize) {
    // testsrc2 rounds sizes to even numbers; testsrc keeps 161 x 91, and mpeg4 stores it.
    const auto odd_clip = [this] {
        // Both odd-size cases call this with the same path, so they read the same file.
        const auto path = dir_ / "odd.avi";
        test::ClipRecipe recipe;
        recipe.width = 161;
        recipe.height = 91;
        recipe.seconds = 0.6;
        recipe.picture = "testsrc=size={size}:rate={rate}:duration={seconds}";
        recipe.codec = test::ClipCodec::Mpeg4;
        EXPECT_TRUE(test::make_clip(path, recipe));
        return path;
    };
    struct Case {
        const char* name;
        fs::path input;
        std::string output_name;
        std::string video;
        std::string audio;
    };
    // H.264 in yuv420p needs even sides, so 161 x 91 grows to 162 x 92, while mpeg4 in AVI keeps
    // the odd size. The name odd.MP4 also checks that the extension's case does not matter.
    const std::vector<Case> cases = {
        {"avi: mpeg4 and mp3", test::shared_clip("c.mp4", 160, 120, 25, 0.6, true), "o.avi",
         "mpeg4,160,120\n", "mp3\n"},
        {"mkv: h264 and aac", test::shared_clip("c.mp4", 160, 120, 25, 0.6, true), "o.mkv",
         "h264,160,120\n", "aac\n"},
        {"odd size padded", odd_clip(), "odd.MP4", "h264,162,92\n", ""},
        {"odd size kept by mpeg4", odd_clip(), "odd_out.avi", "mpeg4,161,91\n", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts a new recording, so the message checked below cannot be one from an earlier case.
        observer_ = RecordingObserver{};
        const auto output = dir_ / c.output_name;
        auto f = form(c.input, output);
        f.scale_text = "0.3";
        run(request(f));
        EXPECT_EQ(message().title, "完成") << message().text;
        EXPECT_EQ(test::probe_streams(output, "v", "stream=codec_name,width,height"), c.video);
        EXPECT_EQ(test::probe_streams(output, "a", "stream=codec_name"), c.audio);
        // 0.6 s at 25 frames per second is 15 frames, for the odd clip too, whose recipe leaves
        // the rate at its default.
        EXPECT_EQ(test::count_frames(output), 15);
    }
}

TEST_F(BurnInJob, UnicodePathsWithSpacesAndNewOutputFolder) {
    const auto folder = dir_ / "输入 目录";
    fs::create_directories(folder);
    const auto input = folder / "视频 一.mp4";
    fs::copy_file(test::shared_clip("c.mp4", 160, 120, 25, 0.6, true), input);
    const auto output = dir_ / "新 文件夹" / "子 目录" / "输出 视频.mp4";
    auto f = form(input, output);
    f.scale_text = "0.3";
    const auto r = request(f);
    // Checked before run(): the two missing folder levels are made by validation, not by the
    // encoder.
    EXPECT_TRUE(fs::is_directory(output.parent_path()));
    run(r);
    EXPECT_EQ(message().title, "完成") << message().text;
    EXPECT_EQ(test::count_frames(output), 15);
}

// A stop asked for during the run ends in a warning rather than an error, and the half-written
// output is deleted.
TEST_F(BurnInJob, StopAfterAFewFramesRemovesTheOutput) {
    const auto input = test::shared_clip("b25.mkv", 320, 240, 25, 2.0, false);
    const auto output = dir_ / "stopped.mp4";
    int calls = 0;
    observer_.on_progress_hook = [&](int) {
        // Each of the 50 frames is worth 2 per cent, so each one sends a progress value and the
        // calls can be counted as frames. A clip of more than 100 frames would break this, as some
        // frames would send nothing.
        if (++calls == 4) {  // the prologue's 0, then three frames
            flags_.stop = true;
        }
    };
    const auto stats = run(request(form(input, output)));
    EXPECT_EQ(message(), (UserMessage{UserMessage::Warning, "已停止", "处理已停止。"}));
    EXPECT_EQ(stats.frames, 3);
    EXPECT_FALSE(fs::exists(output));
    expect_final_reset();
}

TEST_F(BurnInJob, FfmpegNotFound) {
    // An empty path is how the resolver says that no FFmpeg was found.
    environment_.resolve_ffmpeg = [] { return fs::path(); };
    const auto output = dir_ / "x.mp4";
    run(request(form(test::shared_clip("c.mp4", 160, 120, 25, 0.6, true), output)));
    const std::string text =
        "未找到 FFmpeg：硬字幕模式需要 FFmpeg 进行编码（请安装或将 ffmpeg 放到同目录/环境变量）。";
    EXPECT_EQ(message(), (UserMessage{UserMessage::Error, "错误", "处理失败：" + text}));
    EXPECT_NE(read_text(dir_ / "run_log.txt").find("start_processing error:\n"), std::string::npos);
    // The log holds the bare reason; the prefix 处理失败 belongs to the message shown to the user.
    EXPECT_NE(read_text(dir_ / "run_log.txt").find(text), std::string::npos);
    EXPECT_FALSE(fs::exists(output));
    expect_final_reset();
}

TEST_F(BurnInJob, EncoderFailuresAreReportedWithTheirOutput) {
    struct Case {
        const char* name;
        std::string script;
        std::string expected_start;
    };
    // The scripts with cat read all the frames, so only the exit code tells of the failure. The
    // one with head leaves after 1000 bytes, less than one frame, so the job meets a broken pipe
    // although the code is 0. In the first case the leading blanks and the byte \377, which is not
    // valid UTF-8, are gone from the expected text.
    const std::vector<Case> cases = {
        {"exit 1 with error text",
         "cat >/dev/null; printf '  \\377bad \\345\\235\\217 input\\n' >&2; exit 1",
         "处理失败：FFmpeg 编码失败（返回码 1）：\nbad 坏 input"},
        {"exit 2, silent", "cat >/dev/null; exit 2",
         "处理失败：FFmpeg 编码失败（返回码 2），FFmpeg 没有说明原因。"},
        {"exits early", "head -c 1000 >/dev/null; echo 'gave up' >&2; exit 0",
         "处理失败：FFmpeg 在接收视频帧时提前退出，视频没能写完（返回码 0）：\n系统信息：Broken "
         "pipe\ngave up"},
    };
    const auto input = test::shared_clip("b25.mkv", 320, 240, 25, 2.0, false);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        observer_ = RecordingObserver{};
        // Without this, the log entry of an earlier case would satisfy the search below.
        fs::remove(dir_ / "run_log.txt");
        fake_ffmpeg(c.script);
        run(request(form(input, dir_ / "o.mp4")));
        const auto m = message();
        EXPECT_EQ(m.kind, UserMessage::Error);
        EXPECT_EQ(m.title, "错误");
        // Compares only the beginning, so that more text may follow.
        EXPECT_EQ(m.text.substr(0, c.expected_start.size()), c.expected_start) << m.text;
        EXPECT_NE(read_text(dir_ / "run_log.txt").find("start_processing error:\n"),
                  std::string::npos);
        expect_final_reset();
    }
    // The early exit names the encoder's own words too.
    EXPECT_NE(observer_.messages.front().text.find("gave up"), std::string::npos);
}

// The real encoder refusing its output: the message carries FFmpeg's own reason, never its
// banner, within 800 characters, and the log has the whole text.
TEST_F(BurnInJob, RealEncoderFailureShowsItsReason) {
    const auto input = test::shared_clip("b25.mkv", 320, 240, 25, 2.0, false);
    const auto output = dir_ / "o.unknown_container";
    // What FFmpeg says about such an output on its own.
    const auto alone = test::run_capturing({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y",
                                            "-i", path_to_utf8(input), path_to_utf8(output)});
    ASSERT_NE(alone.status, 0);
    const auto reason = ffmpeg_error_lines(alone.error_output);
    // An empty reason has to stop the test: an empty string is found in any text, and the checks
    // below would pass without proving anything.
    ASSERT_FALSE(reason.empty());
    // When there is one line only, find returns npos and substr keeps the whole text.
    const auto first_line = reason.substr(0, reason.find('\n'));

    run(request(form(input, output)));
    const auto m = message();
    EXPECT_EQ(m.kind, UserMessage::Error);
    EXPECT_EQ(m.text.rfind("处理失败：", 0), 0u) << m.text;
    EXPECT_NE(m.text.find(first_line), std::string::npos) << m.text;
    // This word comes from the banner FFmpeg prints when it starts, so finding it would mean that
    // the banner got into the message.
    EXPECT_EQ(m.text.find("configuration:"), std::string::npos);
    EXPECT_NE(read_text(dir_ / "run_log.txt").find(first_line), std::string::npos);
    expect_final_reset();
}

TEST_F(BurnInJob, FileThatIsNotAVideo) {
    const auto input = dir_ / "notes.mp4";
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // job opens the file. Validation lets the file through; the refusal comes from the run.
    std::ofstream(input) << "this is not a video";
    const auto output = dir_ / "o.mp4";
    run(request(form(input, output)));
    EXPECT_EQ(message(), (UserMessage{UserMessage::Error, "错误",
                                      "无法识别此文件的视频格式：它不是视频文件，或文件已损坏。\n"
                                      "请确认选择的是视频文件，或换用该视频的其他副本。\n" +
                                          path_to_utf8(input) +
                                          ": Invalid data found when processing input"}));
    EXPECT_FALSE(fs::exists(output));
    expect_final_reset();
}

// ---- validation -------------------------------------------------------------------------

TEST(ValidateJob, RefusalsAndTheirMessages) {
    test::TempDir dir;
    const auto input = dir / "in.mp4";
    std::ofstream(input) << "x";
    // A plain file standing where a folder is needed makes the creation of a_file/sub fail.
    std::ofstream(dir / "a_file") << "x";
    fs::create_symlink(input, dir / "link.mp4");

    // A form that differs from an accepted one in nothing but what each case changes, so the
    // refusal must come from that change.
    JobForm good;
    good.input_path = path_to_utf8(input);
    good.output_path = path_to_utf8(dir / "out.mp4");
    good.start_text = "2025-08-07 14:01:00";
    good.x_text = "20";
    good.y_text = "40";
    good.scale_text = "1.0";
    good.stroke_text = "0";
    good.output_mode = OutputMode::BurnIn;

    struct Case {
        const char* name;
        std::function<void(JobForm&)> change;
        std::string title;
        std::string text_start;
    };
    // text_start is compared as a prefix. For the folder that cannot be made it ends at the line
    // break, because the reason after it comes from the system.
    const std::vector<Case> cases = {
        {"no input", [](JobForm& f) { f.input_path.clear(); }, "错误", "请选择有效的输入视频"},
        {"missing input", [&](JobForm& f) { f.input_path = path_to_utf8(dir / "gone.mp4"); },
         "错误", "请选择有效的输入视频"},
        {"no output", [](JobForm& f) { f.output_path.clear(); }, "错误", "请指定输出视频路径"},
        {"output is the input", [&](JobForm& f) { f.output_path = path_to_utf8(input); }, "错误",
         "输出文件不能与输入文件相同"},
        {"output is the input through a link",
         [&](JobForm& f) { f.output_path = path_to_utf8(dir / "link.mp4"); }, "错误",
         "输出文件不能与输入文件相同"},
        {"output is the input spelled otherwise",
         [&](JobForm& f) { f.output_path = path_to_utf8(dir / "sub" / ".." / "in.mp4"); }, "错误",
         "输出文件不能与输入文件相同"},
        {"folder cannot be made",
         [&](JobForm& f) { f.output_path = path_to_utf8(dir / "a_file" / "sub" / "o.mp4"); },
         "错误", "无法创建输出目录：" + path_to_utf8(dir / "a_file" / "sub") + "\n"},
        {"bad X", [](JobForm& f) { f.x_text = "12px"; }, "参数错误", "参数设置不正确: X"},
        {"bad Y", [](JobForm& f) { f.y_text = "4.5"; }, "参数错误", "参数设置不正确: Y"},
        {"bad scale", [](JobForm& f) { f.scale_text = "big"; }, "参数错误",
         "参数设置不正确: 字体缩放"},
        {"bad outline", [](JobForm& f) { f.stroke_text = ""; }, "参数错误",
         "参数设置不正确: 描边宽度"},
        {"range ending before it begins",
         [](JobForm& f) {
             f.range = TimeRange{4, 2};
         },
         "参数错误",
         "参数设置不正确: 处理范围的终点必须在起点之后，当前为 处理范围: 00:00:04.000 – "
         "00:00:02.000"},
        {"empty range",
         [](JobForm& f) {
             // An end equal to the start is refused like a reversed range, as it would hold no
             // frame.
             f.range = TimeRange{3, 3};
         },
         "参数错误", "参数设置不正确: 处理范围"},
        {"range before the video",
         [](JobForm& f) {
             f.range = TimeRange{-1, 2};
         },
         "参数错误", "参数设置不正确: 处理范围"},
    };
    // The path sub/../in.mp4 leads to the input only if sub exists, so the folder is made before
    // any case runs.
    fs::create_directories(dir / "sub");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        JobForm f = good;
        c.change(f);
        const auto result = validate_job(f);
        const auto* message = std::get_if<UserMessage>(&result);
        ASSERT_NE(message, nullptr);
        EXPECT_EQ(message->kind, UserMessage::Error);
        EXPECT_EQ(message->title, c.title);
        EXPECT_EQ(message->text.substr(0, c.text_start.size()), c.text_start) << message->text;
    }
    EXPECT_EQ(read_text(input), "x");  // the refused same-file cases touched nothing
}

TEST(ValidateJob, AcceptedFormGivesTheJobStartValues) {
    test::TempDir dir;
    std::ofstream(dir / "in.mp4") << "x";
    JobForm f;
    f.input_path = path_to_utf8(dir / "in.mp4");
    f.output_path = path_to_utf8(dir / "new" / "deeper" / "out.mkv");
    // The blanks around the start time and its Chinese date form must both be accepted.
    f.start_text = " 2025年08月07日 14:01:00 ";
    // A pattern of blanks counts as none, so default_time_format takes its place in the request.
    f.format_text = "   ";
    f.default_time_format = "%Y年%m月%d日 %H:%M:%S";
    // Negative positions are valid, since a caption may lie partly outside the picture; blanks and
    // a leading plus sign are accepted in the number fields as well.
    f.x_text = " -5 ";
    f.y_text = "40";
    f.scale_text = " 1.5";
    f.stroke_text = "+2";
    f.output_mode = OutputMode::Mkv;
    const auto result = validate_job(f);
    const auto* r = std::get_if<JobRequest>(&result);
    // The streamed text is evaluated only when the check fails. On success the variant holds no
    // UserMessage and std::get would throw.
    ASSERT_NE(r, nullptr) << std::get<UserMessage>(result).text;
    EXPECT_TRUE(fs::is_directory(dir / "new" / "deeper"));
    EXPECT_EQ(r->pattern, "%Y年%m月%d日 %H:%M:%S");
    EXPECT_EQ(r->clock.start, (DateTime{2025, 8, 7, 14, 1, 0, 0, std::nullopt}));
    EXPECT_EQ(r->position, (IntPair{-5, 40}));
    EXPECT_EQ(r->scale, 1.5);
    EXPECT_EQ(r->stroke_width, 2);
    EXPECT_EQ(r->output_mode, OutputMode::Mkv);
    EXPECT_EQ(r->output_path, dir / "new" / "deeper" / "out.mkv");
}

// A range goes to a burn-in job as it was set; MKV mode refuses it before anything is
// written, pointing to "硬字幕".
TEST(ValidateJob, ARangeGoesWithBurnInOnly) {
    test::TempDir dir;
    std::ofstream(dir / "in.mp4") << "x";
    JobForm f;
    f.input_path = path_to_utf8(dir / "in.mp4");
    f.output_path = path_to_utf8(dir / "out.mp4");
    f.x_text = f.y_text = f.stroke_text = "0";
    f.scale_text = "1";
    f.range = TimeRange{70, 150};
    // output_mode is left at JobForm's default, so this check also relies on that default not
    // being Mkv.
    const auto burn_in = validate_job(f);
    ASSERT_TRUE(std::holds_alternative<JobRequest>(burn_in));
    EXPECT_EQ(std::get<JobRequest>(burn_in).range, f.range);
    f.output_mode = OutputMode::Mkv;
    f.output_path = path_to_utf8(dir / "out.mkv");
    // The same form with only the mode and the output name changed now gets a warning; std::get
    // throws, and so fails the test, if the form is accepted.
    EXPECT_EQ(std::get<UserMessage>(validate_job(f)),
              (UserMessage{UserMessage::Warning, "提示", std::string(MKV_RANGE_REFUSED)}));
    EXPECT_NE(MKV_RANGE_REFUSED.find("“硬字幕”"), std::string_view::npos);
    EXPECT_FALSE(fs::exists(dir / "out.mkv"));
}

TEST(RangeText, ClockTextsToTheMillisecond) {
    EXPECT_EQ(range_text({70, 150}, std::nullopt), "处理范围: 00:01:10.000 – 00:02:30.000");
    // With an open end the second argument, the video's length, supplies it: 6.5 becomes
    // 00:00:06.500. When neither is known, as in the next check, the text says 结尾.
    EXPECT_EQ(range_text({2.0004, std::nullopt}, 6.5), "处理范围: 00:00:02.000 – 00:00:06.500");
    EXPECT_EQ(range_text({0.0396, std::nullopt}, std::nullopt), "处理范围: 00:00:00.040 – 结尾");
    // 3723.4567 s is 1 h (3600), 2 min (120) and 3.4567 s, rounded to 3.457.
    EXPECT_EQ(range_clock_text(3723.4567), "01:02:03.457");
    // Times before the start are shown as zero, not with a minus sign.
    EXPECT_EQ(range_clock_text(-2), "00:00:00.000");
}

TEST(LiveSettingsStore, RefreshCopiesOnlyAfterAChange) {
    LiveSettingsStore store;
    LiveSettings local;
    // `seen` is the reader's mark of the last version it copied. Starting at 0 makes the first
    // refresh copy even though nothing was published; each copy moves the mark on, so the next
    // call returns false.
    std::uint64_t seen = 0;
    EXPECT_TRUE(store.refresh(local, seen));
    EXPECT_FALSE(store.refresh(local, seen));
    LiveSettings changed;
    changed.style.jagged = 4;
    changed.text.custom_text = "摄像机 1";
    store.publish(changed);
    EXPECT_TRUE(store.refresh(local, seen));
    EXPECT_EQ(local.style.jagged, 4);
    EXPECT_EQ(local.text.custom_text, "摄像机 1");
    EXPECT_FALSE(store.refresh(local, seen));
    // get() hands out the current settings whatever a reader has already seen.
    EXPECT_EQ(store.get().style.jagged, 4);
}

}  // namespace
}  // namespace vt
