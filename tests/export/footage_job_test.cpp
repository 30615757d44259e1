// The burn-in job on footage like phones and cameras make: rotation tags, variable frame rate,
// sound shorter or longer than the picture, streams that start at different times, and an
// encoder that stops reading.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <future>
#include <map>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <sstream>
#include <thread>

#include "base/log.hpp"
#include "export/job.hpp"
#include "export/video_reader.hpp"
#include "render/draw_text.hpp"
#include "render/font.hpp"
#include "tests/export/job_test_support.hpp"
#include "tests/support/test_support.hpp"
#include "text/time_format.hpp"

namespace vt {
namespace {

namespace fs = std::filesystem;
using test::RecordingObserver;

const DateTime START{2025, 8, 7, 14, 1, 0, 0, std::nullopt};

std::string read_text(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A number ffprobe prints for one field of the first stream of a kind ("v" or "a").
double probe_number(const fs::path& file, const std::string& stream, const std::string& field) {
    const auto text = test::probe_streams(file, stream + ":0", "stream=" + field);
    return text.empty() ? -1.0 : std::stod(text);
}

// Where a stream of `file` ends ("v" or "a"): the end of its latest packet. Matroska keeps no
// stream durations, so the packets tell; MP4 keeps the last sample's length only in its
// stream's duration when the packets carry none.
double stream_end(const fs::path& file, const std::string& s) {
    const auto text = test::program_output({"ffprobe", "-v", "error", "-select_streams", s + ":0",
                                            "-show_entries", "packet=pts_time,duration_time", "-of",
                                            "csv=p=0", file.string()});
    double end = 0;
    bool durations = true;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        double pts = 0;
        double duration = 0;
        const int read = std::sscanf(line.c_str(), "%lf,%lf", &pts, &duration);
        if (read >= 1) {
            durations = durations && read == 2;
            end = std::max(end, pts + (read == 2 ? duration : 0));
        }
    }
    if (!durations) {
        end = probe_number(file, s, "start_time") + probe_number(file, s, "duration");
    }
    return end;
}

// Every decoded frame of a video with its presentation time (seconds from the stream's start,
// as FFprobe reports it).
struct Decoded {
    std::vector<cv::Mat> frames;
    std::vector<double> times;
};

Decoded decode_all(const fs::path& file) {
    Decoded out;
    VideoReader reader;
    EXPECT_TRUE(reader.open(file)) << file;
    cv::Mat frame;
    double seconds = 0;
    while (reader.read(frame, seconds)) {
        out.frames.push_back(frame.clone());
    }
    const double start = probe_number(file, "v", "start_time");
    std::istringstream lines(
        test::program_output({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                              "frame=pts_time", "-of", "csv=p=0", file.string()}));
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty()) {
            out.times.push_back(std::stod(line) - start);
        }
    }
    EXPECT_EQ(out.times.size(), out.frames.size()) << file;
    out.times.resize(out.frames.size());
    return out;
}

// Index of the frame on show at `t`: the last one that starts at or before it.
std::size_t frame_at(const std::vector<double>& times, double t) {
    std::size_t i = 0;
    while (i + 1 < times.size() && times[i + 1] <= t + 1e-6) {
        ++i;
    }
    return i;
}

double mean_difference(const cv::Mat& a, const cv::Mat& b) {
    cv::Mat diff;
    cv::absdiff(a, b, diff);
    const auto m = cv::mean(diff);
    return (m[0] + m[1] + m[2]) / 3;
}

class FootageJob : public ::testing::Test {
protected:
    void SetUp() override {
        set_log_path_for_testing(dir_ / "run_log.txt");
        settings_.font_path = test::dejavu_sans();
        live_.publish(settings_);
        environment_.resource_dir = dir_.path();
    }
    void TearDown() override { set_log_path_for_testing({}); }

    JobRequest request(const fs::path& input, const fs::path& output,
                       const std::string& pattern = "%H:%M:%S") const {
        JobRequest r;
        r.input_path = input;
        r.output_path = output;
        r.start = START;
        r.pattern = pattern;
        r.position = {8, 60};
        r.scale = 0.5;
        r.stroke_width = 1;
        r.output_mode = "硬字幕";
        return r;
    }

    JobStats run(const JobRequest& r) {
        observer_ = RecordingObserver{};
        return run_export_job(r, live_, observer_, flags_, environment_);
    }

    UserMessage message() const {
        EXPECT_EQ(observer_.messages.size(), 1u);
        return observer_.messages.empty() ? UserMessage{} : observer_.messages.front();
    }

    double caption_error(const cv::Mat& input, const cv::Mat& output, const std::string& text,
                         const JobRequest& r) {
        return test::caption_error(input, output, text, r, settings_, dir_.path());
    }

    // The caption (of start + each offset in seconds) that `output` shows best. It must be
    // close to its reference and clearly closer than any other: a busy picture re-encoded at
    // this small size differs from the reference by about 4 even under the right caption, a
    // wrong one by three times that.
    std::string best_caption(const cv::Mat& input, const cv::Mat& output,
                             const std::vector<double>& offsets, const JobRequest& r) {
        std::string best;
        double best_error = 1e9;
        double runner_up = 1e9;
        std::string report;
        for (double offset : offsets) {
            const auto text =
                format_datetime(add_microseconds(START, std::llround(offset * 1e6)), r.pattern);
            const double e = caption_error(input, output, text, r);
            report += "\n  " + text + ": " + std::to_string(e);
            if (e < best_error) {
                runner_up = best_error;
                best_error = e;
                best = text;
            } else {
                runner_up = std::min(runner_up, e);
            }
        }
        EXPECT_LT(best_error, 6.0) << "no caption matches" << report;
        EXPECT_GT(runner_up, 2 * best_error) << "no caption stands out" << report;
        return best;
    }

    // An executable shell script standing in for FFmpeg.
    void fake_ffmpeg(const std::string& body) {
        const auto p = dir_ / "fake_ffmpeg";
        std::ofstream(p) << "#!/bin/sh\n" << body << "\n";
        ::chmod(p.c_str(), 0755);
        environment_.resolve_ffmpeg = [p] { return p; };
    }

    test::TempDir dir_;
    LiveSettings settings_;
    LiveSettingsStore live_;
    JobEnvironment environment_;
    JobFlags flags_;
    RecordingObserver observer_;
};

// ---- orientation ---------------------------------------------------------------------------

TEST_F(FootageJob, RotatedPhoneClipsComeOutUprightWithTheCaptionAtXY) {
    // The upright picture (160 x 120): grey, a red band along the top, a blue block at the
    // top left. Stored turned, with the rotation tag that makes players show it upright.
    const std::string picture =
        "color=c=gray:size=160x120:rate=25:duration=0.4,"
        "drawbox=x=0:y=0:w=160:h=16:color=red:t=fill,"
        "drawbox=x=0:y=0:w=24:h=40:color=blue:t=fill";
    struct Case {
        int rotate;
        const char* store_filter;
    };
    const std::vector<Case> cases = {
        {90, "transpose=clock"}, {180, "hflip,vflip"}, {270, "transpose=cclock"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rotate);
        const auto stored = dir_ / "stored.mkv";
        const auto input = dir_ / ("phone" + std::to_string(c.rotate) + ".mp4");
        test::program_output({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", picture, "-vf",
                              c.store_filter, "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt",
                              "yuv444p", stored.string()});
        test::program_output({"ffmpeg", "-v", "error", "-y", "-i", stored.string(), "-c", "copy",
                              "-metadata:s:v:0", "rotate=" + std::to_string(c.rotate),
                              input.string()});
        // FFmpeg shows the input upright: the reference picture.
        const std::string raw =
            test::program_output({"ffmpeg", "-v", "error", "-i", input.string(), "-frames:v", "1",
                                  "-f", "rawvideo", "-pix_fmt", "bgr24", "-"});
        ASSERT_EQ(raw.size(), 160u * 120 * 3);
        const cv::Mat shown = cv::Mat(120, 160, CV_8UC3, const_cast<char*>(raw.data())).clone();

        const auto output = dir_ / ("upright" + std::to_string(c.rotate) + ".mp4");
        const auto r = request(input, output);
        run(r);
        EXPECT_EQ(message().title, "完成") << message().text;
        EXPECT_EQ(test::probe_streams(output, "v", "stream=width,height"), "160,120\n");
        const auto out = decode_all(output);
        ASSERT_EQ(out.frames.size(), 10u);
        const cv::Mat& frame = out.frames[0];
        const auto mean_at = [&](cv::Rect rect) { return cv::mean(frame(rect)); };
        const auto top = mean_at({40, 2, 100, 10});
        EXPECT_GT(top[2], 180);  // red band on top
        EXPECT_LT(top[0], 80);
        const auto corner = mean_at({2, 20, 18, 16});
        EXPECT_GT(corner[0], 180);  // blue block at the top left
        EXPECT_LT(corner[2], 80);
        EXPECT_EQ(best_caption(shown, frame, {0, 1, 10}, r), "14:01:00");
        // Away from the caption the picture is what players show.
        EXPECT_LT(mean_difference(frame(cv::Rect(0, 0, 160, 50)), shown(cv::Rect(0, 0, 160, 50))),
                  4.0);
    }
}

// ---- time -----------------------------------------------------------------------------------

TEST_F(FootageJob, VariableRateClipStaysOnTimeWithItsCaptionAndSound) {
    // 30 fps for 2 s, then 15 fps for 2 s (frames keep their own times), with 4 s of sound.
    const auto input = dir_ / "vfr.mp4";
    // clang-format off
    test::program_output({"ffmpeg", "-v", "error", "-y",
                          "-f", "lavfi", "-i", "testsrc2=size=320x240:rate=30:duration=4",
                          "-f", "lavfi", "-i", "sine=frequency=440:duration=4",
                          "-vf", "select='lt(t\\,2)+not(mod(n\\,2))'", "-fps_mode", "vfr",
                          "-c:v", "libx264", "-preset", "ultrafast", "-crf", "10", "-c:a", "aac",
                          input.string()});
    // clang-format on
    const auto output = dir_ / "vfr_out.mp4";
    auto r = request(input, output, "%H:%M:%S.%f");
    r.scale = 0.6;
    run(r);
    EXPECT_EQ(message().title, "完成") << message().text;

    const auto in = decode_all(input);
    const auto out = decode_all(output);
    ASSERT_EQ(in.frames.size(), 90u);
    ASSERT_GT(out.frames.size(), 80u);
    // The output frame shown at t is the input frame shown at t (within a frame), and its
    // caption reads the start plus that frame's own time.
    for (double t : {0.5, 1.5, 2.5, 3.5, 3.9}) {
        SCOPED_TRACE(t);
        const auto o = frame_at(out.times, t);
        const auto i = frame_at(in.times, out.times[o]);
        const cv::Rect picture(0, 120, 320, 100);  // below the caption
        double best = 1e9;
        std::size_t best_index = 0;
        for (std::size_t k = i > 2 ? i - 2 : 0; k < std::min(in.frames.size(), i + 3); ++k) {
            const double d = mean_difference(out.frames[o](picture), in.frames[k](picture));
            if (d < best) {
                best = d;
                best_index = k;
            }
        }
        EXPECT_LE(std::abs(in.times[best_index] - out.times[o]), 1.0 / 22.5 + 1e-3);
        EXPECT_EQ(
            best_caption(
                in.frames[best_index], out.frames[o],
                {in.times[best_index], in.times[best_index] + 1.0 / 30, out.times[o] + 1.0}, r),
            format_datetime(add_microseconds(START, static_cast<std::int64_t>(std::nearbyint(
                                                        in.times[best_index] * 1e6))),
                            r.pattern));
    }
    // Picture and sound last as long as the input's, to within one frame.
    const double rate =
        probe_number(output, "v", "nb_frames") / probe_number(output, "v", "duration");
    EXPECT_NEAR(probe_number(output, "v", "duration"), probe_number(input, "v", "duration"),
                1.0 / rate);
    EXPECT_NEAR(probe_number(output, "a", "duration"), probe_number(input, "a", "duration"),
                1.0 / rate);
}

// ---- every frame, the sound up to the picture's end, the streams' offset ------------------

TEST_F(FootageJob, EveryFrameIsKeptAndTheSoundEndsWithThePicture) {
    struct Case {
        const char* name;
        double video_seconds;
        double audio_seconds;
        double video_delay;  // the video starts this much after the sound
        std::string output_name;
        int frames;
        double audio_out;  // expected sound in the output, seconds
    };
    const std::vector<Case> cases = {
        {"sound shorter", 2.0, 1.0, 0, "short.mp4", 50, 1.0},
        {"sound longer", 1.2, 2.0, 0, "long.mp4", 30, 1.2},
        {"sound longer, Matroska", 1.2, 2.0, 0, "long.mkv", 30, 1.2},
        {"video half a second after its sound", 1.2, 2.0, 0.5, "late.mp4", 30, 1.7},
    };
    std::map<std::string, fs::path> inputs;  // one clip per kind of footage
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string delay = std::to_string(c.video_delay);
        const std::string key =
            std::to_string(c.video_seconds) + "_" + std::to_string(c.audio_seconds) + "_" + delay;
        if (!inputs.count(key)) {
            inputs[key] = dir_ / ("footage_" + std::to_string(inputs.size()) + ".mp4");
            // clang-format off
            test::program_output({"ffmpeg", "-v", "error", "-y", "-itsoffset", delay,
                                  "-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25:duration=" +
                                                           std::to_string(c.video_seconds),
                                  "-f", "lavfi", "-i", "sine=frequency=440:duration=" +
                                                           std::to_string(c.audio_seconds),
                                  "-fps_mode", "passthrough", "-c:v", "libx264",
                                  "-preset", "ultrafast", "-c:a", "aac", inputs[key].string()});
            // clang-format on
        }
        const auto& input = inputs[key];
        const auto starts = [](const fs::path& file) {
            const auto text =
                test::program_output({"ffprobe", "-v", "error", "-show_entries",
                                      "stream=start_time", "-of", "csv=p=0", file.string()});
            double video = 0;
            double audio = 0;
            EXPECT_EQ(std::sscanf(text.c_str(), "%lf %lf", &video, &audio), 2) << text;
            return video - audio;  // the video stream comes first in every file here
        };
        const double input_delay = starts(input);
        EXPECT_NEAR(input_delay, c.video_delay, 0.05);
        const auto output = dir_ / c.output_name;
        const auto stats = run(request(input, output));
        EXPECT_EQ(message().title, "完成") << message().text;
        EXPECT_EQ(stats.frames, c.frames);
        EXPECT_EQ(test::count_frames(output), c.frames);
        const double frame = 1.0 / 25;
        EXPECT_NEAR(starts(output), input_delay, frame);
        const auto end_of = [&](const std::string& s) { return stream_end(output, s); };
        EXPECT_NEAR(end_of("v") - probe_number(output, "v", "start_time"), c.video_seconds, frame);
        // The sound as decoded. AAC in Matroska keeps the encoder's priming samples (1024 at
        // the input's 44.1 kHz), which MP4 drops on decoding: allowed on top of the frame.
        const auto samples =
            test::program_output({"ffmpeg", "-v", "error", "-i", output.string(), "-map", "0:a:0",
                                  "-ac", "1", "-ar", "8000", "-f", "s16le", "-"});
        EXPECT_NEAR(samples.size() / 2 / 8000.0, c.audio_out, frame + 1024 / 44100.0);
    }
}

TEST_F(FootageJob, EncoderThatLosesFramesIsAFailure) {
    // Reads everything and exits 0, but says it received fewer frames than were sent.
    fake_ffmpeg("cat >/dev/null; printf 'frame=3\\nprogress=end\\n'; exit 0");
    const auto input = test::shared_clip("lose.mkv", 160, 120, 25, 1.0, false);
    run(request(input, dir_ / "o.mp4"));
    EXPECT_EQ(
        message(),
        (UserMessage{UserMessage::Error, "错误",
                     "处理失败：FFmpeg 编码失败：编码器只收到 3 帧，共发送 25 帧，输出不完整。"}));
    // Silent about its frames: not confirmed either.
    fake_ffmpeg("cat >/dev/null; exit 0");
    run(request(input, dir_ / "o.mp4"));
    EXPECT_EQ(message().text,
              "处理失败：FFmpeg 编码失败：编码器只收到 0 帧，共发送 25 帧，输出不完整。");
}

// ---- stop ----------------------------------------------------------------------------------

TEST_F(FootageJob, StopEndsTheJobWhenTheEncoderNoLongerReads) {
    // The stand-in writes a partial output, takes a little of the frames, then stops reading
    // and waits (as an encoder stuck on a full disk or a hung device would).
    const auto pid_file = dir_ / "encoder.pid";
    const auto output = dir_ / "stuck.mp4";
    fake_ffmpeg("for a; do out=$a; done; echo partial > \"$out\"; echo $$ > '" + pid_file.string() +
                "'; head -c 100000 >/dev/null; exec sleep 60");
    const auto input = test::shared_clip("long.mkv", 320, 240, 25, 8.0, false);
    auto job = std::async(std::launch::async, [&] { return run(request(input, output)); });
    // Wait until the encoder has stalled: its pipe is full and the job is blocked on it.
    for (int i = 0; i < 500 && !fs::exists(pid_file); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(fs::exists(pid_file));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const pid_t encoder = std::stoi(read_text(pid_file));
    const auto pressed = std::chrono::steady_clock::now();
    flags_.stop = true;
    if (job.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        ::kill(encoder, SIGKILL);  // unblock the job so that the test can end
        FAIL() << "the job did not stop";
    }
    const auto took = std::chrono::steady_clock::now() - pressed;
    job.get();
    EXPECT_LT(took, std::chrono::seconds(3));
    EXPECT_EQ(message(), (UserMessage{UserMessage::Warning, "已停止", "处理已停止。"}));
    EXPECT_FALSE(fs::exists(output));
    EXPECT_NE(::kill(encoder, 0), 0);  // ended and reaped
    EXPECT_FALSE(flags_.processing.load());
}

}  // namespace
}  // namespace vt
