// The burn-in job on footage like phones and cameras make: rotation tags, variable frame rate,
// sound shorter or longer than the picture, streams that start at different times, and an
// encoder that stops reading.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <future>
#include <map>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <regex>
#include <sstream>
#include <thread>
#include <variant>

#include "base/files.hpp"
#include "base/log.hpp"
#include "base/paths.hpp"
#include "export/job.hpp"
#include "media/libav.hpp"
#include "media/video_facts.hpp"
#include "render/font.hpp"
#include "tests/support/clips.hpp"
#include "tests/support/job_fixture.hpp"
#include "tests/support/test_support.hpp"
#include "tests/support/video_reference.hpp"
#include "text/time_format.hpp"
#include "video/video_reader.hpp"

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
    EXPECT_TRUE(reader.open(file, read_video_facts(file, FrameListing::EveryFrame))) << file;
    cv::Mat frame;
    double seconds = 0;
    while (reader.read(frame, seconds)) {
        out.frames.push_back(frame.clone());
    }
    const double start = probe_number(file, "v", "start_time");
    std::istringstream lines(
        test::program_output({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                              "frame=pts_time", "-of", "csv=p=0", path_to_utf8(file)}));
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

class FootageJob : public test::JobFixture {
protected:
    void SetUp() override {
        JobFixture::SetUp();
        settings_.style.face.file = test::dejavu_sans();
    }

    JobRequest request(const fs::path& input, const fs::path& output,
                       const std::string& pattern = "%H:%M:%S") const {
        JobRequest r;
        r.input_path = input;
        r.output_path = output;
        r.clock.start = START;
        r.pattern = pattern;
        r.position = {8, 60};
        r.scale = 0.5;
        r.stroke_width = 1;
        r.output_mode = OutputMode::BurnIn;
        return r;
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

    // True when `output` shows the caption of start + `seconds` rather than that of any of
    // the `others`: its error against its own reference is low and clearly below every other's.
    // Captions a hundredth of a second apart differ in one digit only, so the margin is an
    // absolute one (a wrong caption adds about 2 on these pictures, a right one stays below 5).
    bool shows_caption_of(const cv::Mat& input, const cv::Mat& output, double seconds,
                          const std::vector<double>& others, const JobRequest& r) {
        const auto text_at = [&](double t) {
            return format_datetime(add_microseconds(START, std::llround(t * 1e6)), r.pattern);
        };
        const double own = caption_error(input, output, text_at(seconds), r);
        std::string report = "\n  " + text_at(seconds) + ": " + std::to_string(own);
        bool ok = own < 5.0;
        for (double other : others) {
            if (text_at(other) == text_at(seconds)) {
                continue;
            }
            const double e = caption_error(input, output, text_at(other), r);
            report += "\n  " + text_at(other) + ": " + std::to_string(e);
            ok = ok && e > own + 1.0;
        }
        EXPECT_TRUE(ok) << "expected the caption of " << seconds << " s" << report;
        return ok;
    }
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
        const auto input = dir_ / ("phone" + std::to_string(c.rotate) + ".mp4");
        test::ClipRecipe recipe;
        recipe.picture = picture;
        recipe.filter = c.store_filter;
        recipe.rotation = c.rotate;
        recipe.pixel_format = "yuv444p";
        ASSERT_TRUE(test::make_clip(input, recipe));
        // FFmpeg shows the input upright: the reference picture.
        const std::string raw =
            test::program_output({"ffmpeg", "-v", "error", "-i", path_to_utf8(input), "-frames:v",
                                  "1", "-f", "rawvideo", "-pix_fmt", "bgr24", "-"});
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
    test::ClipRecipe recipe;
    recipe.width = 320;
    recipe.height = 240;
    recipe.fps = 30;
    recipe.seconds = 4;
    recipe.filter = "select='lt(t\\,2)+not(mod(n\\,2))'";
    recipe.codec = test::ClipCodec::H264NoBFrames;
    recipe.crf = 10;
    recipe.audio = true;
    ASSERT_TRUE(test::make_clip(input, recipe));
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
        EXPECT_EQ(best_caption(in.frames[best_index], out.frames[o],
                               {in.times[best_index], in.times[best_index] + 1.0 / 30,
                                out.times[o] + 1.0 + 1.0 / 30},
                               r),
                  format_datetime(add_microseconds(START, static_cast<std::int64_t>(std::nearbyint(
                                                              in.times[best_index] * 1e6))),
                                  r.pattern));
    }
    // Picture and sound last as long as the input's, to within one frame.
    const double rate =
        probe_number(output, "v", "nb_frames") / probe_number(output, "v", "duration");
    EXPECT_NEAR(stream_end(output, "v") - probe_number(output, "v", "start_time"),
                stream_end(input, "v") - probe_number(input, "v", "start_time"), 1.0 / rate);
    // The sound runs to the picture's end (the last frame lasts its own 1/30 s here), not
    // beyond it.
    EXPECT_NEAR(probe_number(output, "a", "duration"),
                std::min(probe_number(input, "a", "duration"), stream_end(input, "v")), 1.0 / rate);
}

// A phone that drops from 30 to 15 fps in low light (or comes back to 30): the output runs at
// the fast part's rate, so every frame of the clip is shown once at its own time (the slow
// part's frames each twice), with its own caption, and the sound keeps its length.
TEST_F(FootageJob, AClipWhoseRateChangesKeepsEveryFrame) {
    struct Case {
        const char* name;
        const char* filter;  // which half is thinned to 15 fps
        const char* file;
    };
    const std::vector<Case> cases = {
        {"30 then 15 fps, MP4", "select='lt(t\\,10)+not(mod(n\\,2))'", "down.mp4"},
        {"15 then 30 fps, MP4", "select='gte(t\\,10)+not(mod(n\\,2))'", "up.mp4"},
        {"30 then 15 fps, Matroska", "select='lt(t\\,10)+not(mod(n\\,2))'", "down.mkv"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::ClipRecipe recipe;
        recipe.width = 160;
        recipe.height = 120;
        recipe.fps = 30;
        recipe.seconds = 20;
        recipe.filter = c.filter;
        recipe.audio = true;
        const auto input = dir_ / c.file;
        ASSERT_TRUE(test::make_clip(input, recipe));
        const auto output = dir_ / (std::string("rate_") + c.file + ".mp4");
        auto r = request(input, output, "%H:%M:%S.%f");
        const auto stats = run(r);
        EXPECT_EQ(message().title, "完成") << message().text;

        const auto in = decode_all(input);
        const auto out = decode_all(output);
        ASSERT_EQ(in.frames.size(), 450u);
        // About 20 s on a 30 fps grid, up to the end of the last frame's own duration: 450
        // frames, 150 of them shown twice (the last one lasts as long as the file says).
        const double in_end = stream_end(input, "v") - probe_number(input, "v", "start_time");
        const auto slots = std::llround(in_end * 30);
        EXPECT_GE(slots, 599);
        EXPECT_EQ(stats.frames, slots);
        ASSERT_EQ(static_cast<std::int64_t>(out.frames.size()), slots);
        EXPECT_NEAR(probe_number(output, "v", "nb_frames") / probe_number(output, "v", "duration"),
                    30.0, 0.1);
        // Each input frame is on show at its own slot, and it is that frame, not a neighbour.
        const cv::Rect picture(0, 70, 160, 50);  // below the caption
        int lost = 0;
        for (std::size_t i = 0; i < in.frames.size(); ++i) {
            const auto slot = static_cast<std::size_t>(std::llround(in.times[i] * 30));
            ASSERT_LT(slot, out.frames.size());
            const double own = mean_difference(out.frames[slot](picture), in.frames[i](picture));
            for (const std::size_t k : {i - 1, i + 1}) {
                if (k < in.frames.size() &&
                    mean_difference(out.frames[slot](picture), in.frames[k](picture)) <= own) {
                    ++lost;
                    ADD_FAILURE() << "input frame " << i << " at " << in.times[i]
                                  << " s is not what slot " << slot << " shows";
                    break;
                }
            }
            if (lost > 3) {
                break;
            }
        }
        EXPECT_EQ(lost, 0);
        // A frame of each part carries its own time.
        for (const double t : {5.0, 15.0}) {
            const std::size_t i = frame_at(in.times, t);
            const std::size_t o = static_cast<std::size_t>(std::llround(in.times[i] * 30));
            EXPECT_EQ(
                best_caption(in.frames[i], out.frames[o],
                             {in.times[i], in.times[i] + 1.0 / 30 + 1.0, in.times[i] + 2.0 / 3}, r),
                format_datetime(add_microseconds(START, std::llround(in.times[i] * 1e6)),
                                r.pattern));
        }
        EXPECT_NEAR(stream_end(output, "a"), stream_end(input, "a"), 1.0 / 30 + 0.03);
    }
}

// A job reads its input's facts once: the soft-subtitle job opens it once and reads a small part
// of it before the stream copy (the headers, the index, the last frames); the burn-in opens it
// a second time for its decoder and reads it once through. The first frame needs no pass over
// the whole file.
TEST_F(FootageJob, AJobOpensItsInputAtMostTwiceAndReadsItOnce) {
    test::ClipRecipe recipe;
    recipe.width = 640;
    recipe.height = 360;
    recipe.fps = 30;
    recipe.seconds = 10;
    recipe.crf = 12;  // a busy picture at a high rate, as camera footage is
    recipe.audio = true;
    const auto input = dir_ / "camera.mp4";
    ASSERT_TRUE(test::make_clip(input, recipe));
    const auto size = static_cast<double>(fs::file_size(input));
    struct Case {
        OutputMode mode;
        const char* output;
        std::uint64_t most_opens;
        double most_read;  // share of the file's bytes
    };
    const std::vector<Case> cases = {
        {OutputMode::Mkv, "camera.mkv", 1, 0.1},
        {OutputMode::BurnIn, "camera_out.mp4", 2, 1.15},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        auto r = request(input, dir_ / c.output);
        r.output_mode = c.mode;
        const av::FileReads before = av::reads_of(input);
        run(r);
        EXPECT_EQ(message().title, "完成") << message().text;
        const av::FileReads after = av::reads_of(input);
        const std::uint64_t opens = after.opens - before.opens;
        const double share = static_cast<double>(after.bytes - before.bytes) / size;
        EXPECT_GE(opens, 1u);
        EXPECT_LE(opens, c.most_opens);
        EXPECT_LE(share, c.most_read);
        std::printf("[measured] %s: the input (%.1f MB) opened %llu times, %.3f of it read\n",
                    c.output, size / 1e6, static_cast<unsigned long long>(opens), share);
    }
}

// Matroska counts no frames in its header, and a rate guessed from its first frames times its
// length counts frames a variable-rate recording does not have: the progress counts the frames
// the file has, and reaches its end.
TEST_F(FootageJob, ProgressCountsTheFramesAVariableRateMatroskaFileHas) {
    const auto input = dir_ / "vfr.mkv";
    test::ClipRecipe recipe;
    recipe.width = 64;
    recipe.height = 48;
    recipe.fps = 30;
    recipe.seconds = 3;
    recipe.filter = "select='not(between(n\\,20\\,40))'";
    ASSERT_TRUE(test::make_clip(input, recipe));
    const int frames = test::count_frames(input);
    ASSERT_EQ(frames, 69);
    run(request(input, dir_ / "vfr_out.mp4"));
    EXPECT_EQ(message().title, "完成") << message().text;
    ASSERT_FALSE(observer_.samples.empty());
    EXPECT_EQ(observer_.samples.back().total, frames);
    EXPECT_EQ(observer_.samples.back().done, frames);
    ASSERT_GE(observer_.progress.size(), 2u);
    EXPECT_EQ(observer_.progress[observer_.progress.size() - 2], 100);  // then back to 0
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
        // The last frame comes this much later (a recording that paused); with B-frames the
        // MP4 header then states a video two seconds shorter than its picture.
        double pause = 0;
    };
    const std::vector<Case> cases = {
        {"sound shorter", 2.0, 1.0, 0, "short.mp4", 50, 1.0},
        {"sound longer", 1.2, 2.0, 0, "long.mp4", 30, 1.2},
        {"sound longer, Matroska", 1.2, 2.0, 0, "long.mkv", 30, 1.2},
        {"video half a second after its sound", 1.2, 2.0, 0.5, "late.mp4", 30, 1.7},
        {"a pause before the last frame", 2.0, 4.0, 0, "paused.mp4", 100, 4.0, 2.0},
    };
    std::map<std::string, fs::path> inputs;  // one clip per kind of footage
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string delay = std::to_string(c.video_delay);
        const std::string key = std::to_string(c.video_seconds) + "_" +
                                std::to_string(c.audio_seconds) + "_" + delay + "_" +
                                std::to_string(c.pause);
        if (!inputs.count(key)) {
            inputs[key] = dir_ / ("footage_" + std::to_string(inputs.size()) + ".mp4");
            test::ClipRecipe recipe;
            recipe.seconds = c.video_seconds;
            recipe.audio = true;
            recipe.audio_seconds = c.audio_seconds;
            recipe.video_delay = c.video_delay;
            recipe.pause_before_last = c.pause;
            ASSERT_TRUE(test::make_clip(inputs[key], recipe));
        }
        const auto& input = inputs[key];
        const auto starts = [](const fs::path& file) {
            const auto text =
                test::program_output({"ffprobe", "-v", "error", "-show_entries",
                                      "stream=start_time", "-of", "csv=p=0", path_to_utf8(file)});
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
        EXPECT_NEAR(end_of("v") - probe_number(output, "v", "start_time"),
                    c.video_seconds + c.pause, frame);
        // The sound as decoded. AAC in Matroska keeps the encoder's priming samples (1024 at
        // the input's 44.1 kHz), which MP4 drops on decoding: allowed on top of the frame.
        const auto samples =
            test::program_output({"ffmpeg", "-v", "error", "-i", path_to_utf8(output), "-map",
                                  "0:a:0", "-ac", "1", "-ar", "8000", "-f", "s16le", "-"});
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

// ---- the edges of the clip: B-frames, pauses, gaps -----------------------------------------

// Where a clip's streams lie on its time line, as FFmpeg reads them, in seconds.
struct StreamPlaces {
    double video_start = 0;
    double video_end = 0;
    double audio_start = 0;
};

StreamPlaces places_of(const fs::path& file) {
    return {probe_number(file, "v", "start_time"), stream_end(file, "v"),
            probe_number(file, "a", "start_time")};
}

// The audio's start as heard: AAC in Matroska keeps the encoder's priming samples (1024) in
// front of the sound, which MP4 hides with its edit list.
double heard_audio_start(const fs::path& file) {
    double start = probe_number(file, "a", "start_time");
    if (file.extension() == ".mkv") {
        start += 1024.0 / probe_number(file, "a", "sample_rate");
    }
    return start;
}

TEST_F(FootageJob, OutputPictureRunsToTheSourcesLastFrameWithItsOwnTime) {
    struct Case {
        const char* name;
        test::ClipRecipe recipe;
        std::vector<std::size_t> checked;  // source frames (from the end when negative below)
    };
    const auto recipe = [](test::ClipCodec codec, double seconds, double audio_seconds) {
        test::ClipRecipe s;
        s.width = 320;
        s.height = 240;
        s.fps = 25;
        s.seconds = seconds;
        s.codec = codec;
        s.audio = true;
        s.audio_seconds = audio_seconds;
        return s;
    };
    std::vector<Case> cases;
    cases.push_back({"B-frames (libx264 medium)", recipe(test::ClipCodec::H264, 2.0, 2.0), {}});
    cases.push_back({"HEVC", recipe(test::ClipCodec::Hevc, 2.0, 2.0), {}});
    cases.push_back(
        {"pause before the last frame, B-frames", recipe(test::ClipCodec::H264, 3.0, 5.0), {}});
    cases.back().recipe.pause_before_last = 2.0;
    cases.push_back({"pause before the last frame, no B-frames",
                     recipe(test::ClipCodec::H264NoBFrames, 3.0, 5.0),
                     {}});
    cases.back().recipe.pause_before_last = 2.0;
    cases.push_back({"gap in the middle, B-frames", recipe(test::ClipCodec::H264, 3.0, 4.5), {}});
    cases.back().recipe.gap_at = 1.5;
    cases.back().recipe.gap = 1.5;

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto input = dir_ / "edge_in.mp4";
        const auto output = dir_ / "edge_out.mp4";
        ASSERT_TRUE(test::make_clip(input, c.recipe));
        auto r = request(input, output, "%H:%M:%S.%f");
        r.scale = 0.6;
        run(r);
        EXPECT_EQ(message().kind, UserMessage::Info) << message().text;
        EXPECT_EQ(message().title, "完成") << message().text;

        const StreamPlaces in = places_of(input);
        const StreamPlaces out = places_of(output);
        const double frame = 1.0 / 25;
        // The picture starts and ends where the source's does, against the sound.
        EXPECT_NEAR(out.video_end - out.video_start, in.video_end - in.video_start, frame + 1e-3);
        EXPECT_NEAR(out.video_start - out.audio_start, in.video_start - in.audio_start, 0.005);

        // Each checked frame of the source is on show at its own time in the output, with the
        // caption of that time: the last one, the one before it, and the first after a gap.
        const auto in_times = test::video_frame_times(input);
        const auto in_frames = test::ffmpeg_all_frames(input, 320, 240);
        const auto out_times = test::video_frame_times(output);
        const auto out_frames = test::ffmpeg_all_frames(output, 320, 240);
        ASSERT_EQ(in_times.size(), in_frames.size());
        ASSERT_EQ(out_times.size(), out_frames.size());
        ASSERT_GE(in_times.size(), 3u);
        std::vector<std::size_t> checked = {in_times.size() - 1, in_times.size() - 2, 0};
        for (std::size_t i = 1; i < in_times.size(); ++i) {
            if (in_times[i] - in_times[i - 1] > 2 * frame) {
                checked.push_back(i);  // the first frame after a pause or gap
            }
        }
        std::string measured;
        const double out_rate =
            static_cast<double>(out_times.size()) / (out.video_end - out.video_start);
        for (const std::size_t i : checked) {
            SCOPED_TRACE("source frame " + std::to_string(i));
            const std::size_t o = frame_at(out_times, in_times[i]);
            EXPECT_NEAR(out_times[o], in_times[i], 1.0 / out_rate + 1e-3);
            // The source frame the output shows there (the same one unless the output's rate
            // had to leave frames out), and its caption is that frame's own time.
            const cv::Rect picture(0, 140, 320, 100);  // below the caption
            std::size_t k = i;
            double best = 1e9;
            for (std::size_t j = i > 2 ? i - 2 : 0; j < std::min(in_frames.size(), i + 3); ++j) {
                const double d = mean_difference(out_frames[o](picture), in_frames[j](picture));
                if (d < best) {
                    best = d;
                    k = j;
                }
            }
            EXPECT_LT(best, 6.0);
            EXPECT_EQ(k, i) << "the output leaves this frame out";
            const double before = k > 0 ? in_times[k - 1] : in_times[k] + 1.0;
            shows_caption_of(in_frames[k], out_frames[o], in_times[k],
                             {before, in_times[k] + frame, in_times[k] + 0.5}, r);
            measured += " frame " + std::to_string(i) + " at " + std::to_string(in_times[i]) +
                        " s shown at " + std::to_string(out_times[o]) + " s;";
        }
        std::printf(
            "[measured] %s: source video %.4f..%.4f s, output %.4f..%.4f s (from each "
            "file's audio start: source %.4f, output %.4f);%s\n",
            c.name, in.video_start, in.video_end, out.video_start, out.video_end,
            in.video_start - in.audio_start, out.video_start - out.audio_start, measured.c_str());
    }
}

// ---- a phone-trimmed clip ------------------------------------------------------------------

TEST_F(FootageJob, TrimmedClipShowsWhatPlayersShowAndMkvModeRefusesBeforeStarting) {
    test::ClipRecipe recipe;
    recipe.width = 320;
    recipe.height = 240;
    recipe.seconds = 6.0;
    recipe.audio = true;
    recipe.trim_start = 2.3;  // a stream copy from the keyframe at 0: 2.3 s hidden
    const auto input = dir_ / "trimmed.mp4";
    ASSERT_TRUE(test::make_clip(input, recipe));
    const auto shown = test::video_frame_times(input);
    const auto shown_frames = test::ffmpeg_all_frames(input, 320, 240);
    ASSERT_FALSE(shown.empty());

    // Burn-in: exactly the visible part, captions from its first frame.
    const auto output = dir_ / "trimmed_out.mp4";
    auto r = request(input, output, "%H:%M:%S.%f");
    r.scale = 0.6;
    run(r);
    EXPECT_EQ(message().title, "完成") << message().text;
    EXPECT_EQ(message().kind, UserMessage::Info) << message().text;
    const StreamPlaces in = places_of(input);
    const StreamPlaces out = places_of(output);
    EXPECT_NEAR(out.video_end - out.video_start, in.video_end - in.video_start, 0.04 + 1e-3);
    EXPECT_NEAR(out.video_start - out.audio_start, in.video_start - in.audio_start, 0.005);
    const auto out_frames = test::ffmpeg_all_frames(output, 320, 240);
    ASSERT_FALSE(out_frames.empty());
    const cv::Rect picture(0, 140, 320, 100);
    EXPECT_LT(mean_difference(out_frames.front()(picture), shown_frames.front()(picture)), 6.0);
    shows_caption_of(shown_frames.front(), out_frames.front(), 0.0, {2.3, 0.04, 1.0}, r);
    std::printf(
        "[measured] trimmed clip, burn-in: source shows %zu frames over %.4f..%.4f s, "
        "output %zu frames over %.4f..%.4f s; video minus audio start: source %.4f, "
        "output %.4f\n",
        shown.size(), in.video_start, in.video_end, out_frames.size(), out.video_start,
        out.video_end, in.video_start - in.audio_start, out.video_start - out.audio_start);

    // MKV: the stream copy would show the hidden 2.3 s again. Refused before anything is made.
    const auto mkv = dir_ / "trimmed.mkv";
    auto m = request(input, mkv);
    m.output_mode = OutputMode::Mkv;
    const auto stats = run(m);
    EXPECT_EQ(message().kind, UserMessage::Warning);
    EXPECT_EQ(message().title, "提示");
    EXPECT_NE(message().text.find("硬字幕"), std::string::npos) << message().text;
    EXPECT_NE(message().text.find("2.3 秒"), std::string::npos) << message().text;
    EXPECT_FALSE(fs::exists(mkv));
    EXPECT_TRUE(stats.ass_path.empty());
    // The start button says so too, before any job starts.
    JobForm form;
    form.input_path = input.string();
    form.output_path = mkv.string();
    form.start_text = "2025-08-07 14:01:00";
    form.x_text = "8";
    form.y_text = "60";
    form.scale_text = "1";
    form.stroke_text = "1";
    form.output_mode = OutputMode::Mkv;
    const auto checked = validate_job(form);
    ASSERT_TRUE(std::holds_alternative<UserMessage>(checked));
    EXPECT_EQ(std::get<UserMessage>(checked).text, message().text);
    form.output_mode = OutputMode::BurnIn;
    EXPECT_TRUE(std::holds_alternative<JobRequest>(validate_job(form)));
    std::printf("[measured] trimmed clip, MKV: refused (%s), no output file\n",
                message().text.c_str());
}

// ---- files cut short or still being copied ------------------------------------------------

TEST_F(FootageJob, AFileCutBeforeItsFirstPictureIsAnErrorWithNoOutput) {
    // The whole header and the start of the data, but not one whole picture: the shortest cut
    // that FFmpeg still opens and decodes nothing from.
    const auto input = dir_ / "header_only.mp4";
    bool made = false;
    for (const double keep : {0.02, 0.04, 0.07, 0.1, 0.15}) {
        test::ClipRecipe recipe;
        recipe.seconds = 3.0;
        recipe.audio = true;
        recipe.keep_fraction = keep;
        ASSERT_TRUE(test::make_clip(input, recipe));
        const auto opens = test::run_capturing({"ffprobe", "-v", "error", path_to_utf8(input)});
        if (opens.status != 0) {
            continue;  // the cut took part of the header too
        }
        const auto read = test::program_output(
            {"ffprobe", "-v", "quiet", "-count_frames", "-select_streams", "v:0", "-show_entries",
             "stream=nb_read_frames", "-of", "csv=p=0", path_to_utf8(input)});
        if (read.rfind("N/A", 0) == 0 || read.rfind("0", 0) == 0) {
            made = true;
            break;
        }
    }
    ASSERT_TRUE(made) << "no cut of the clip opens without a decodable picture";
    const auto output = dir_ / "header_only.out.mp4";
    run(request(input, output));
    const UserMessage shown = message();
    EXPECT_EQ(shown.kind, UserMessage::Error) << shown.text;
    EXPECT_NE(shown.title, "完成");
    EXPECT_FALSE(fs::exists(output));
}

TEST_F(FootageJob, FilesCutShortInEveryContainerFinishWithTheFiguresInBothModes) {
    // 75 frames and 3 s of sound, whole or with only the first 60 % of their bytes (cut in
    // the middle of a cluster or chunk; the index at the end is gone with the rest).
    enum Promise { Frames, Seconds, Nothing };
    struct Case {
        const char* file;
        test::ClipCodec codec;
        double keep;
        bool streamed;  // a live recording: its header promises nothing
        Promise promise;
    };
    using C = test::ClipCodec;
    const std::vector<Case> cases = {
        {"whole.mp4", C::H264, 1, false, Frames},      {"cut.mp4", C::H264, 0.6, false, Frames},
        {"whole.mov", C::H264, 1, false, Frames},      {"cut.mov", C::H264, 0.6, false, Frames},
        {"whole.mkv", C::H264, 1, false, Seconds},     {"cut.mkv", C::H264, 0.6, false, Seconds},
        {"whole.webm", C::Vp9, 1, false, Seconds},     {"cut.webm", C::Vp9, 0.6, false, Seconds},
        {"whole.avi", C::Mpeg4, 1, false, Frames},     {"cut.avi", C::Mpeg4, 0.6, false, Frames},
        {"live_cut.mkv", C::H264, 0.6, true, Nothing},
    };
    // "完成，但输入文件不完整：读到 N 帧" and then the promise: "，文件头写明 M 帧。" or
    // "（约 X 秒），文件头写明时长 Y 秒。".
    const std::regex note(
        "输入文件不完整：读到 ([0-9]+) 帧(，文件头写明 ([0-9]+) 帧|（约 ([0-9.]+) 秒），"
        "文件头写明时长 ([0-9.]+) 秒)。");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        test::ClipRecipe recipe;
        recipe.seconds = 3.0;
        recipe.codec = c.codec;
        recipe.audio = true;
        recipe.keep_fraction = c.keep;
        recipe.streamed = c.streamed;
        const auto input = dir_ / c.file;
        ASSERT_TRUE(test::make_clip(input, recipe));
        const bool cut_short = c.keep < 1 && c.promise != Nothing;
        const int readable = test::count_frames(input);  // what FFmpeg itself decodes of it
        const auto in_times = test::video_frame_times(input);
        ASSERT_FALSE(in_times.empty());
        const double in_length = in_times.back() + 1.0 / 25;  // to the end of the last frame
        if (c.keep < 1) {
            EXPECT_GT(readable, 20);
            EXPECT_LT(readable, 65);
        }

        // Burn-in: every frame there is, to the end of the last one, and the message says
        // whether the file is whole.
        const auto output = dir_ / (std::string(c.file) + ".out.mp4");
        run(request(input, output));
        const UserMessage burnt = message();
        EXPECT_EQ(burnt.title, "完成") << burnt.text;
        const std::string saved = "\n保存至: " + output.string();
        std::smatch figures;
        if (cut_short) {
            EXPECT_EQ(burnt.kind, UserMessage::Warning);
            ASSERT_TRUE(std::regex_search(burnt.text, figures, note)) << burnt.text;
            // and up to which moment the output holds the picture.
            const std::regex holds(
                "\n输出文件只包含 00:00:00\\.000 至 (00:00:0[0-9]\\.[0-9]{3}) 的画面（从 \\1 "
                "起文件中没有画面）。");
            std::smatch held;
            EXPECT_TRUE(std::regex_search(burnt.text, held, holds)) << burnt.text;
            EXPECT_EQ(burnt.text, "完成，但" + figures.str(0) + held.str(0) + saved);
            EXPECT_EQ(std::stoi(figures.str(1)), readable);
            if (c.promise == Frames) {
                // The header's own count, as FFprobe reads it.
                EXPECT_EQ(std::stoi(figures.str(3)),
                          std::stoi(test::probe_streams(input, "v:0", "stream=nb_frames")));
                EXPECT_GE(std::stoi(figures.str(3)), 75);
            } else {
                EXPECT_NEAR(std::stod(figures.str(4)), in_length, 0.2);
                EXPECT_EQ(figures.str(5), "3.0");
            }
        } else {
            EXPECT_EQ(burnt, (UserMessage{UserMessage::Info, "完成",
                                          "视频处理完成（已保留音频）!" + saved}));
        }
        // The output decodes cleanly and ends where the input's data ends.
        const auto check = test::run_capturing(
            {"ffmpeg", "-v", "error", "-i", path_to_utf8(output), "-f", "null", "-"});
        EXPECT_EQ(check.status, 0);
        EXPECT_EQ(check.error_output, "");
        const StreamPlaces out = places_of(output);
        EXPECT_NEAR(out.video_end - out.video_start, in_length, 1.0 / 25 + 1e-3);
        if (cut_short && c.promise == Seconds) {
            // The seconds said are those of the picture written (frames at the output's rate).
            EXPECT_NEAR(std::stod(figures.str(4)), out.video_end - out.video_start, 0.06);
        }

        // MKV: the stream copy keeps what there is, the captions run to its end, and the
        // message is the same kind.
        const auto mkv = dir_ / (std::string(c.file) + ".out.mkv");
        auto m = request(input, mkv);
        m.output_mode = OutputMode::Mkv;
        run(m);
        const UserMessage muxed = message();
        EXPECT_EQ(muxed.title, "完成") << muxed.text;
        const std::string mkv_saved = "\n保存至: " + mkv.string();
        if (cut_short) {
            EXPECT_EQ(muxed.kind, UserMessage::Warning);
            ASSERT_TRUE(std::regex_search(muxed.text, figures, note)) << muxed.text;
            EXPECT_EQ(muxed.text,
                      "MKV 内封完成，但" + figures.str(0) + "字幕只覆盖读到的部分。" + mkv_saved);
            EXPECT_NEAR(std::stod(figures.str(1)), readable, 1);
            // The figures are those of the file written: its frames, and its length.
            EXPECT_EQ(std::stoi(figures.str(1)), test::count_frames(mkv));
            if (c.promise == Seconds) {
                EXPECT_NEAR(std::stod(figures.str(4)),
                            stream_end(mkv, "v") - probe_number(mkv, "v", "start_time"), 0.06);
            }
        } else {
            EXPECT_EQ(muxed,
                      (UserMessage{UserMessage::Info, "完成", "MKV 内封完成！" + mkv_saved}));
        }
        // The end of the last caption that shows (a zero-length last one states no duration).
        double caption_end = 0;
        std::istringstream packets(test::program_output(
            {"ffprobe", "-v", "error", "-select_streams", "s:0", "-show_entries",
             "packet=pts_time,duration_time", "-of", "csv=p=0", path_to_utf8(mkv)}));
        for (std::string line; std::getline(packets, line);) {
            double pts = 0;
            double duration = 0;
            if (std::sscanf(line.c_str(), "%lf,%lf", &pts, &duration) == 2) {
                caption_end = std::max(caption_end, pts + duration);
            }
        }
        EXPECT_NEAR(caption_end - probe_number(mkv, "v", "start_time"), in_length, 0.02);
        std::printf(
            "[measured] %s: FFmpeg decodes %d frames to %.3f s; burn-in output %.3f s; "
            "captions to %.3f s\n  burn-in: %s\n  MKV: %s\n",
            c.file, readable, in_length, out.video_end - out.video_start, caption_end,
            burnt.text.c_str(), muxed.text.c_str());
    }
}

TEST_F(FootageJob, AnMp4StillBeingCopiedIsNamedUnfinished) {
    // A recording with its index at the end, copied only in part: it cannot be opened, and the
    // user is told why.
    test::ClipRecipe recipe;
    recipe.seconds = 3.0;
    recipe.audio = true;
    recipe.keep_fraction = 0.6;
    recipe.index_at_end = true;
    const auto copying = dir_ / "copying.mp4";
    ASSERT_TRUE(test::make_clip(copying, recipe));
    run(request(copying, dir_ / "copying_out.mp4"));
    EXPECT_EQ(message(), (UserMessage{UserMessage::Error, "错误", std::string(INPUT_UNFINISHED)}));
    EXPECT_NE(message().text.find("不完整"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir_ / "copying_out.mp4"));
}

// ---- HDR -----------------------------------------------------------------------------------

TEST_F(FootageJob, HdrClipsKeepTheirColourDescriptionInBothModes) {
    struct Case {
        const char* name;
        test::ClipColour colour;
        test::ClipCodec codec;
        const char* tags;  // ffprobe: range, matrix, transfer, primaries
    };
    const std::vector<Case> cases = {
        {"HLG, HEVC 10-bit", test::ClipColour::Hlg, test::ClipCodec::Hevc,
         "tv,bt2020nc,arib-std-b67,bt2020\n"},
        {"PQ, H.264 10-bit", test::ClipColour::Pq, test::ClipCodec::H264,
         "tv,bt2020nc,smpte2084,bt2020\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::ClipRecipe recipe;
        recipe.width = 320;
        recipe.height = 240;
        recipe.colour = c.colour;
        recipe.codec = c.codec;
        const auto input = dir_ / "hdr.mp4";
        ASSERT_TRUE(test::make_clip(input, recipe));
        const std::string entries = "stream=color_range,color_space,color_primaries,color_transfer";
        ASSERT_EQ(test::probe_streams(input, "v:0", entries), c.tags);

        for (const OutputMode mode : {OutputMode::BurnIn, OutputMode::Mkv}) {
            SCOPED_TRACE(output_mode_label(mode));
            const auto output = dir_ / (mode == OutputMode::Mkv ? "hdr.mkv" : "hdr_out.mp4");
            auto r = request(input, output);
            r.output_mode = mode;
            run(r);
            EXPECT_EQ(message().title, "完成") << message().text;
            EXPECT_EQ(test::probe_streams(output, "v:0", entries), c.tags);
            // A player reading the tags shows the same picture (away from the caption).
            const cv::Mat source = test::ffmpeg_frame_at(input, 0.4, 320, 240);
            const cv::Mat made = test::ffmpeg_frame_at(output, 0.4, 320, 240);
            ASSERT_FALSE(source.empty());
            ASSERT_FALSE(made.empty());
            const cv::Rect picture(0, 140, 320, 100);
            const double difference = mean_difference(source(picture), made(picture));
            EXPECT_LT(difference, 4.0);
            std::printf(
                "[measured] %s, %s: output tags %s, mean difference to the source "
                "as a player shows it %.2f\n",
                c.name, std::string(output_mode_label(mode)).c_str(),
                test::probe_streams(output, "v:0", entries).substr(0, 40).c_str(), difference);
        }
    }
}

// ---- a video that starts less than a frame after its sound ----------------------------------

TEST_F(FootageJob, OffsetBelowOneFrameIsKeptToTheMillisecond) {
    test::ClipRecipe recipe;
    recipe.fps = 30;
    recipe.seconds = 2.0;
    recipe.audio = true;
    recipe.audio_seconds = 2.2;
    recipe.video_delay = 0.05;
    const auto input = dir_ / "late.mp4";
    ASSERT_TRUE(test::make_clip(input, recipe));
    const double source_offset = probe_number(input, "v", "start_time") - heard_audio_start(input);
    EXPECT_NEAR(source_offset, 0.05, 0.002);

    for (const char* name : {"late_out.mp4", "late_out.mkv"}) {
        SCOPED_TRACE(name);
        const auto output = dir_ / name;
        run(request(input, output));
        EXPECT_EQ(message().title, "完成") << message().text;
        const double offset = probe_number(output, "v", "start_time") - heard_audio_start(output);
        EXPECT_NEAR(offset, source_offset, 0.005);
        std::printf(
            "[measured] 50 ms offset, burn-in to %s: video starts %.4f s after the sound "
            "(source %.4f s)\n",
            name, offset, source_offset);
    }

    // MKV mode: the first caption comes with the video's first frame.
    const auto mkv = dir_ / "late_soft.mkv";
    auto m = request(input, mkv);
    m.output_mode = OutputMode::Mkv;
    run(m);
    EXPECT_EQ(message().title, "完成") << message().text;
    const std::string first_caption = test::program_output(
        {"ffprobe", "-v", "error", "-select_streams", "s:0", "-read_intervals", "%+#1",
         "-show_entries", "packet=pts_time", "-of", "csv=p=0", mkv.string()});
    ASSERT_FALSE(first_caption.empty());
    const double caption_start = std::stod(first_caption);
    const double video_start = probe_number(mkv, "v", "start_time");
    EXPECT_NEAR(caption_start, video_start, 0.011);  // ASS counts hundredths of a second
    std::printf(
        "[measured] 50 ms offset, MKV: first caption at %.4f s, video's first frame at "
        "%.4f s, sound at %.4f s\n",
        caption_start, video_start, heard_audio_start(mkv));
}

// ---- an output folder the user cannot write --------------------------------------------------

TEST_F(FootageJob, UnwritableOutputFolderStopsBeforeFfmpegStartsNamingTheFolder) {
    // Root may write anywhere, so the checks run in a child process as the user "nobody".
    const auto input = test::shared_clip("ro.mp4", 160, 120, 25, 0.4, false);
    const auto locked = dir_ / "锁定的文件夹";
    fs::create_directories(locked);
    fs::permissions(locked, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(dir_.path(), fs::perms::all);  // the marker below is written as "nobody"
    const auto started = dir_ / "ffmpeg_started";
    fake_ffmpeg("touch '" + started.string() + "'; cat >/dev/null; exit 1");
    const auto output = locked / "out.mp4";
    // A file the user may write in a folder they may not: the job writes beside the output and
    // renames, which the folder does not allow, so it is refused the same way.
    const auto existing = locked / "existing.mp4";
    std::ofstream(existing) << "earlier";
    fs::permissions(existing, fs::perms::all);

    const std::string text = test::as_ordinary_user([&] {
        std::string said;
        for (const auto& target : {output, existing}) {
            JobForm form;
            form.input_path = input.string();
            form.output_path = target.string();
            form.start_text = "2025-08-07 14:01:00";
            form.x_text = "8";
            form.y_text = "60";
            form.scale_text = "1";
            form.stroke_text = "1";
            form.output_mode = OutputMode::BurnIn;
            const auto checked = validate_job(form);
            said += std::holds_alternative<UserMessage>(checked)
                        ? std::get<UserMessage>(checked).title + "|" +
                              std::get<UserMessage>(checked).text
                        : "accepted";
            run(request(input, target));
            said += "\n" +
                    (observer_.messages.empty() ? std::string("no message")
                                                : observer_.messages.front().title + "|" +
                                                      observer_.messages.front().text) +
                    "\n";
        }
        return said;
    });
    const std::string expected = "错误|无法写入输出文件夹：" + locked.string() +
                                 "\n请检查该文件夹的写入权限，或选择其他保存位置。";
    EXPECT_EQ(text, expected + "\n" + expected + "\n" + expected + "\n" + expected + "\n");
    EXPECT_FALSE(fs::exists(started)) << "FFmpeg was started";
    EXPECT_FALSE(fs::exists(output));
    EXPECT_EQ(read_file(existing), "earlier");
    std::printf("[measured] unwritable folder as nobody: %s\n", text.c_str());
}

// ---- stop ----------------------------------------------------------------------------------

TEST_F(FootageJob, StopEndsTheJobWhenTheEncoderNoLongerReads) {
    // The stand-in writes a partial output, takes a little of the frames, then stops reading
    // and waits (as an encoder stuck on a full disk or a hung device would).
    const auto pid_file = dir_ / "encoder.pid";
    const auto output = dir_ / "stuck.mp4";
    fake_ffmpeg("for a; do out=$a; done; echo partial > \"$out\"; echo $$ > '" +
                path_to_utf8(pid_file) + "'; head -c 100000 >/dev/null; exec sleep 60");
    const auto input = test::shared_clip("long.mkv", 320, 240, 25, 8.0, false);
    auto job = std::async(std::launch::async, [&] { return run(request(input, output)); });
    const auto pid_written = [&] {
        std::error_code ec;
        const auto size = fs::file_size(pid_file, ec);
        return !ec && size > 0 && read_text(pid_file).find('\n') != std::string::npos;
    };
    ASSERT_TRUE(test::wait_until(pid_written, std::chrono::seconds(5)));
    const pid_t encoder = std::stoi(read_text(pid_file));
    // Wait until the encoder has stalled: it no longer reads (it has become `sleep`), and its
    // input pipe is too full to take another frame, so the job is blocked on it.
    const std::size_t frame_bytes = 320 * 240 * 3;
    const auto stalled = [&] {
        const std::string proc = "/proc/" + std::to_string(encoder);
        if (read_text(proc + "/comm").rfind("sleep", 0) != 0) {
            return false;
        }
        const int pipe = ::open((proc + "/fd/0").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (pipe < 0) {
            return false;
        }
        int queued = 0;
        const bool read = ::ioctl(pipe, FIONREAD, &queued) == 0;
        const int capacity = ::fcntl(pipe, F_GETPIPE_SZ);
        ::close(pipe);
        return read && capacity > 0 &&
               static_cast<std::size_t>(queued) + frame_bytes > static_cast<std::size_t>(capacity);
    };
    if (!test::wait_until(stalled, std::chrono::seconds(10))) {
        ::kill(encoder, SIGKILL);
        FAIL() << "the encoder's input never filled up";
    }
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
