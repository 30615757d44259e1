#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "base/files.hpp"
#include "base/paths.hpp"
#include "process/child_process.hpp"
#include "tests/support/mdpm_stream.hpp"
#include "tests/support/media_probe.hpp"
#include "tests/support/test_support.hpp"

#ifdef __linux__
#include <signal.h>
#include <sys/stat.h>
#endif

namespace vt {
namespace {

namespace fs = std::filesystem;

using RunResult = test::ProgramRun;

RunResult run(const std::vector<std::string>& argv) {
    return test::run_capturing(argv);
}

std::vector<std::string> job_command(std::vector<std::string> args) {
    args.insert(args.begin(), TIMESTAMP_JOB);
    return args;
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
    // The time alone, so the caption fits the 160-pixel picture.
    const RunResult r =
        run(job_command({"--start", "2025-08-07 14:01:00", "--format", "%H:%M:%S", "--stroke", "2",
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
    const auto before = test::grey_frame(input, 0);
    const auto after = test::grey_frame(output, 0);
    ASSERT_EQ(before.size(), 160u * 120u);
    ASSERT_EQ(after.size(), before.size());
    EXPECT_GT(test::grey_difference(before, after, 160, 44, 68), 20.0);
    EXPECT_LT(test::grey_difference(before, after, 160, 90, 120), 6.0);
}

// An MKV run copies the picture and the sound and adds the captions as the default subtitle
// track.
TEST_F(TimestampJob, MkvAddsTheSubtitleTrack) {
    const fs::path output = folder / path_from_utf8("带时间.mkv");
    const RunResult r = run(job_command({"--mkv", "--start", "2025-08-07 14:01:00", "--format",
                                         "%H:%M:%S", path_to_utf8(input), path_to_utf8(output)}));
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("完成: MKV 内封完成！"), std::string::npos) << r.output;
    EXPECT_EQ(test::ffprobe_text({"-show_entries", "stream=codec_type,codec_name", "-of", "csv=p=0",
                                  path_to_utf8(output)}),
              "h264,video\naac,audio\nass,subtitle\n");
}

// A part of a six-second clip: --from 2 --to 4 gives two seconds whose first frame is the
// whole job's frame at 2 s (the same picture with the same caption, start + 2 s), and whose
// sound is the part's own: a burst heard 2.5 s into the clip is heard 0.5 s into the part. With
// the encoder's keyframes (only the first) the part is reached by decoding from the start; with
// a keyframe every 12 frames the reader seeks to one shortly before the in point.
TEST_F(TimestampJob, FromAndToProcessThatPartOnly) {
    for (const int keyframe_interval : {0, 12}) {
        SCOPED_TRACE(keyframe_interval);
        test::ClipRecipe recipe;  // H.264 with B-frames at 25 fps
        recipe.width = 320;
        recipe.height = 240;
        // A plain picture: the caption alone tells the frames apart, and the encoder's loss
        // stays small beside a digit's change.
        recipe.picture = "color=c=gray:size={size}:rate={rate}:duration={seconds}";
        recipe.seconds = 6;
        recipe.audio = true;
        recipe.sound = test::burst_from(2.5);
        recipe.keyframe_interval = keyframe_interval;
        const std::string name = "gop" + std::to_string(keyframe_interval);
        const fs::path clip = folder / (name + "_six.mp4");
        ASSERT_TRUE(test::make_clip(clip, recipe));
        const fs::path whole = folder / (name + "_whole.mp4");
        const fs::path part = folder / path_from_utf8(name + "_片段.mp4");
        const std::vector<std::string> common = {"--start",  "2025-08-07 14:01:00",
                                                 "--format", "%H:%M:%S.%f",
                                                 "--scale",  "0.6",
                                                 "--stroke", "2"};
        auto args = common;
        args.insert(args.end(), {path_to_utf8(clip), path_to_utf8(whole)});
        ASSERT_EQ(run(job_command(args)).status, 0);
        args = common;
        args.insert(args.end(),
                    {"--from", "2", "--to", "4", path_to_utf8(clip), path_to_utf8(part)});
        const RunResult r = run(job_command(args));
        ASSERT_EQ(r.status, 0) << r.output;
        EXPECT_NE(r.output.find("处理范围: 00:00:02.000 – 00:00:04.000"), std::string::npos)
            << r.output;

        const auto length = test::picture_length(part);
        ASSERT_TRUE(length);
        EXPECT_NEAR(*length, 2.0, 1.0 / 25);
        const auto first = test::grey_frame(part, 0);
        // Rows 40 to 64 hold the caption.
        const double same = test::grey_difference(first, test::grey_frame(whole, 50), 320, 40, 64);
        EXPECT_LT(same, 3.0);
        for (const int other : {49, 51}) {
            SCOPED_TRACE(other);
            EXPECT_GT(test::grey_difference(first, test::grey_frame(whole, other), 320, 40, 64),
                      same + 1.5);
        }
        // The part's last frame is the whole job's frame at 3.96 s.
        EXPECT_LT(test::grey_difference(test::grey_frame(part, 49), test::grey_frame(whole, 99),
                                        320, 40, 64),
                  3.0);
        const auto source_onset = test::sound_onset(clip);
        const auto part_onset = test::sound_onset(part);
        ASSERT_TRUE(source_onset && part_onset);
        EXPECT_NEAR(*source_onset, 2.5, 0.005);
        EXPECT_NEAR(*part_onset, *source_onset - 2.0, 0.005);
    }
}

// The sound stays with the picture when the streams start apart and the in point falls between
// two frames: the part begins with the next frame, and the sound at that frame's own moment.
TEST_F(TimestampJob, APartsSoundStartsWithItsFirstFrame) {
    struct Case {
        const char* name;
        double video_delay;  // the picture starts this much after the sound (< 0: before)
        std::string from;
        double first_frame;  // the part's first frame, seconds into the video
        std::string output;
    };
    const Case cases[] = {
        {"video late, in point between frames", 0.3, "2.01", 2.04, "late.mp4"},
        {"video early, into Matroska", -0.2, "1.5", 1.52, "early.mkv"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::ClipRecipe recipe;
        recipe.seconds = 5;
        recipe.audio = true;
        recipe.audio_seconds = 5.5;
        recipe.sound = test::burst_from(2.9);
        recipe.video_delay = c.video_delay;
        const fs::path clip = folder / (std::string("apart_") + c.output);
        ASSERT_TRUE(test::make_clip(clip, recipe));
        const fs::path part = folder / c.output;
        const RunResult r =
            run(job_command({"--start", "2025-08-07 14:01:00", "--format", "%H:%M:%S", "--from",
                             c.from, "--to", "4", path_to_utf8(clip), path_to_utf8(part)}));
        ASSERT_EQ(r.status, 0) << r.output;
        const auto length = test::picture_length(part);
        ASSERT_TRUE(length);
        EXPECT_NEAR(*length, 4 - c.first_frame, 1.0 / 25);
        const auto source_onset = test::sound_onset(clip);
        const auto part_onset = test::sound_onset(part);
        ASSERT_TRUE(source_onset && part_onset);
        EXPECT_NEAR(*part_onset, *source_onset - c.first_frame, 0.005);
    }
}

// Mean grey level of rows [top, bottom) between columns [left, right) of a grey frame.
double mean_grey(const std::vector<unsigned char>& frame, int width, int left, int right, int top,
                 int bottom) {
    double sum = 0;
    for (int y = top; y < bottom; ++y) {
        for (int x = left; x < right; ++x) {
            sum += frame.at(std::size_t(y * width + x));
        }
    }
    return sum / double((right - left) * (bottom - top));
}

// "--box 000000@60" darkens the picture behind the caption to 40 % in the burn-in, in the still
// and in the MKV as FFmpeg's subtitle renderer (libass, as players) shows it; without it the
// same place keeps the white picture.
TEST_F(TimestampJob, ABoxDarkensThePictureBehindTheCaption) {
    test::ClipRecipe recipe;
    recipe.width = 320;
    recipe.height = 240;
    recipe.picture = "color=c=white:size={size}:rate={rate}:duration={seconds}";
    const fs::path clip = dir / "white.mp4";
    ASSERT_TRUE(test::make_clip(clip, recipe));
    // The padding above the caption's layer (at y 40, 8 pixels of padding) and left of it.
    const auto behind = [](const std::vector<unsigned char>& frame) {
        return mean_grey(frame, 320, 14, 60, 33, 39);
    };
    // The subtitle renderer's picture of an MKV's first frame.
    const auto rendered = [&](const fs::path& mkv) {
        const fs::path raw = dir / "rendered.gray";
        EXPECT_EQ(test::run_program({"ffmpeg", "-v", "error", "-y", "-i", path_to_utf8(mkv), "-vf",
                                     "subtitles=" + path_to_utf8(mkv), "-frames:v", "1", "-f",
                                     "rawvideo", "-pix_fmt", "gray", path_to_utf8(raw)}),
                  0);
        const auto bytes = read_file(raw);
        return bytes ? std::vector<unsigned char>(bytes->begin(), bytes->end())
                     : std::vector<unsigned char>{};
    };
    struct Case {
        std::vector<std::string> box;
        double low;
        double high;
    };
    // With the shadow too, the subtitle renderer also shadows the box itself, a little darker.
    for (const Case& c : {Case{{}, 240, 256}, Case{{"--box", "000000@60"}, 90, 115},
                          Case{{"--box", "000000@60%", "--shadow"}, 50, 115}}) {
        SCOPED_TRACE(c.box.empty() ? "no box" : c.box[1]);
        for (const std::string mode : {"burn-in", "MKV", "still"}) {
            SCOPED_TRACE(mode);
            const bool mkv = mode == "MKV";
            const fs::path out = dir / (mkv               ? "boxed.mkv"
                                        : mode == "still" ? "boxed.png"
                                                          : "boxed.mp4");
            std::vector<std::string> args = {"--start", "2025-08-07 14:01:00", "--scale", "0.6"};
            if (mkv) {
                args.push_back("--mkv");
            } else if (mode == "still") {
                args.insert(args.end(), {"--still", "0"});
            }
            args.insert(args.end(), c.box.begin(), c.box.end());
            args.insert(args.end(), {path_to_utf8(clip), path_to_utf8(out)});
            const RunResult r = run(job_command(args));
            ASSERT_EQ(r.status, 0) << r.output;
            const auto frame = mkv ? rendered(out) : test::grey_frame(out, 0);
            ASSERT_EQ(frame.size(), 320u * 240u);
            EXPECT_GE(behind(frame), c.low);
            EXPECT_LE(behind(frame), c.high);
            // Far from the caption the picture stays white.
            EXPECT_GT(mean_grey(frame, 320, 0, 320, 200, 240), 240);
        }
    }
}

// "--still 3" writes the frame shown 3 s in, at full size and upright (a phone clip stored
// sideways), with the caption for start + 3 s: the burn-in's frame at that moment, but for the
// burn-in's encoder loss. A name ending in .jpg gets a JPEG.
TEST_F(TimestampJob, AStillIsTheBurnInsFrameAtThatMoment) {
    test::ClipRecipe recipe;  // H.264 with B-frames at 25 fps, stored 320 x 240, shown 240 x 320
    recipe.width = 320;
    recipe.height = 240;
    recipe.seconds = 4;
    recipe.rotation = 90;
    const fs::path clip = folder / "phone.mp4";
    ASSERT_TRUE(test::make_clip(clip, recipe));
    const std::vector<std::string> common = {
        "--start", "2025-08-07 14:01:00", "--format", "%H:%M:%S.%f", "--scale", "0.5", "--stroke",
        "2"};
    const auto with = [&](std::vector<std::string> extra, const fs::path& out) {
        auto args = common;
        args.insert(args.end(), extra.begin(), extra.end());
        args.insert(args.end(), {path_to_utf8(clip), path_to_utf8(out)});
        return run(job_command(args));
    };
    const fs::path burnt = folder / "burnt.mp4";
    ASSERT_EQ(with({}, burnt).status, 0);
    const fs::path png = folder / path_from_utf8("截图.png");
    const RunResult r = with({"--still", "3"}, png);
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("完成: 截图已保存（00:00:03.000）"), std::string::npos) << r.output;
    EXPECT_EQ(test::ffprobe_text({"-show_entries", "stream=codec_name,width,height", "-of",
                                  "csv=p=0", path_to_utf8(png)}),
              "png,240,320\n");
    const auto still = test::grey_frame(png, 0);
    ASSERT_EQ(still.size(), 240u * 320u);
    const double same = test::grey_difference(still, test::grey_frame(burnt, 75), 240, 0, 320);
    EXPECT_LT(same, 3.0);
    // The caption rows tell the neighbouring frames apart.
    const double caption_same =
        test::grey_difference(still, test::grey_frame(burnt, 75), 240, 40, 60);
    for (const int other : {74, 76}) {
        SCOPED_TRACE(other);
        EXPECT_GT(test::grey_difference(still, test::grey_frame(burnt, other), 240, 40, 60),
                  caption_same + 1.5);
    }
    const fs::path jpeg = folder / "still.JPG";
    ASSERT_EQ(with({"--still", "3"}, jpeg).status, 0);
    EXPECT_EQ(test::ffprobe_text({"-show_entries", "stream=codec_name,width,height", "-of",
                                  "csv=p=0", path_to_utf8(jpeg)}),
              "mjpeg,240,320\n");
    EXPECT_LT(test::grey_difference(test::grey_frame(jpeg, 0), still, 240, 0, 320), 2.0);
    // Past the video's end there is no frame to save, and nothing is written.
    const fs::path late = folder / "late.png";
    const RunResult after_end = with({"--still", "9"}, late);
    EXPECT_EQ(after_end.status, 1);
    EXPECT_NE(after_end.output.find("错误: 截图保存失败："), std::string::npos) << after_end.output;
    EXPECT_FALSE(fs::exists(late));
}

// The start button's refusals come out as the job's message with exit status 1; a command line
// it cannot read gives status 2 and no job.
TEST_F(TimestampJob, RefusalsAndUsageErrors) {
    // Not a video, and no date in its name: no capture time anywhere.
    const fs::path notes = folder / "notes.mp4";
    std::ofstream(notes) << "not a video";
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
        // A caption that would not be on the picture is refused, in both modes.
        {{"--x", "2000", path_to_utf8(input), path_to_utf8(folder / "out.mp4")},
         1,
         "错误: 字幕超出画面：在当前位置（X 2000，Y 40），字幕完全在画面之外"},
        {{"--mkv", "--format", "%H:%M:%S", "--x", "100", path_to_utf8(input),
          path_to_utf8(folder / "out.mkv")},
         1,
         "错误: 字幕超出画面：在当前位置（X 100，Y 40），字幕有一部分在画面之外"},
        // The default caption is wider than the 160-pixel picture.
        {{path_to_utf8(input), path_to_utf8(folder / "out.mp4")}, 1, "错误: 字幕超出画面："},
        {{"--capture-time", path_to_utf8(notes), path_to_utf8(folder / "out.mp4")},
         1,
         "错误: 未读到此视频的拍摄时间，无法按拍摄时间开始。"},
        {{"--capture-time", "--start", "2025-08-07 14:01:00", path_to_utf8(input),
          path_to_utf8(folder / "out.mp4")},
         2,
         ""},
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
    EXPECT_FALSE(fs::exists(folder / "out.mkv"));
}

// A phone clip in MKV mode whose rotation this FFmpeg cannot keep: the runner says what the
// window asks ("提示: ..."), makes the MKV as the window does after OK, and exits 0.
TEST_F(TimestampJob, AnMkvThatWillPlayTurnedIsNotedAndMade) {
    test::ClipRecipe recipe;
    recipe.width = 320;
    recipe.height = 180;
    recipe.seconds = 0.4;
    recipe.codec = test::ClipCodec::H264NoBFrames;
    recipe.rotation = 90;
    const fs::path phone = folder / "phone.mp4";
    ASSERT_TRUE(test::make_clip(phone, recipe));
    const fs::path output = folder / "phone.mkv";
    const RunResult r = run(job_command({"--mkv", "--format", "%H:%M:%S", "--scale", "0.5",
                                         path_to_utf8(phone), path_to_utf8(output)}));
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output.rfind("提示: 此视频带有旋转信息（如手机竖拍），但当前的 FFmpeg 无法在 MKV "
                             "中保留旋转方向",
                             0),
              0u)
        << r.output;
    EXPECT_NE(r.output.find("“硬字幕”模式会把画面转正"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("完成: MKV 内封完成！"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("请改用“硬字幕”模式。"), std::string::npos) << r.output;
    EXPECT_TRUE(fs::exists(output));
}

// --capture-time starts from the time "读取拍摄时间" reads (here the one in a phone's file
// name): the output is the one --start with that time gives, and the runner says where it came
// from.
TEST_F(TimestampJob, CaptureTimeStartsFromTheVideosOwnTime) {
    const fs::path phone = folder / "VID_20250807_140100.mp4";
    fs::copy_file(input, phone);
    const fs::path by_capture = folder / "capture.mp4";
    const fs::path by_start = folder / "start.mp4";
    const std::vector<std::string> common = {"--format", "%H:%M:%S", "--stroke", "2"};
    auto args = common;
    args.insert(args.end(), {"--capture-time", path_to_utf8(phone), path_to_utf8(by_capture)});
    const RunResult r = run(job_command(args));
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("起始时间: 2025-08-07 14:01:00（"), std::string::npos) << r.output;
    args = common;
    args.insert(args.end(), {"--start", "14:01:00", path_to_utf8(phone), path_to_utf8(by_start)});
    ASSERT_EQ(run(job_command(args)).status, 0);
    for (const int frame : {0, 24}) {
        SCOPED_TRACE(frame);
        EXPECT_LT(test::grey_difference(test::grey_frame(by_capture, frame),
                                        test::grey_frame(by_start, frame), 160, 0, 120),
                  0.5);
    }
    // A minute later in the name is a different caption.
    const fs::path later = folder / "VID_20250807_140200.mp4";
    fs::copy_file(input, later);
    args = common;
    args.insert(args.end(),
                {"--capture-time", path_to_utf8(later), path_to_utf8(folder / "l.mp4")});
    ASSERT_EQ(run(job_command(args)).status, 0);
    EXPECT_GT(test::grey_difference(test::grey_frame(folder / "l.mp4", 0),
                                    test::grey_frame(by_start, 0), 160, 40, 70),
              2.0);
}

// A drone's clip: --capture-time takes the first time of the flight log beside it, to the
// millisecond, before the name's; a log that gives none is passed over for the next source.
TEST_F(TimestampJob, CaptureTimeReadsTheDronesFlightLog) {
    const fs::path drone = folder / "DJI_20250807140100_0001.MP4";
    fs::copy_file(input, drone);
    fs::path log = drone;
    log.replace_extension(".SRT");
    std::ofstream(log, std::ios::binary)
        << "1\n00:00:00,000 --> 00:00:00,040\n<font size=\"28\">FrameCnt: 1, DiffTime: 40ms\n"
           "2023-01-02 03:04:05.678\n[iso : 100] [shutter : 1/1000.0] [fnum : 2.8] </font>\n";
    const std::vector<std::string> args = {"--format", "%H:%M:%S", "--capture-time",
                                           path_to_utf8(drone), path_to_utf8(folder / "d.mp4")};
    RunResult r = run(job_command(args));
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("起始时间: 2023-01-02 03:04:05.678（来自飞行记录 "
                            "DJI_20250807140100_0001.SRT）"),
              std::string::npos)
        << r.output;
    std::ofstream(log, std::ios::binary) << "1\n00:00:00,000 --> 00:00:01,000\nF/2.8, SS 320\n";
    r = run(job_command(args));
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("起始时间: 2025-08-07 14:01:00（"), std::string::npos) << r.output;
}

// The smallest box holding the pixels of a grey frame brighter than `level`: left, top, right,
// bottom (exclusive); all 0 when there are none.
std::array<int, 4> bright_box(const std::vector<unsigned char>& frame, int width, int level) {
    std::array<int, 4> box = {width, 1 << 30, 0, 0};
    for (std::size_t i = 0; i < frame.size(); ++i) {
        if (frame[i] > level) {
            const int x = static_cast<int>(i % std::size_t(width));
            const int y = static_cast<int>(i / std::size_t(width));
            box = {std::min(box[0], x), std::min(box[1], y), std::max(box[2], x + 1),
                   std::max(box[3], y + 1)};
        }
    }
    return box[2] == 0 ? std::array<int, 4>{0, 0, 0, 0} : box;
}

// Backslashes in the custom text are text: "\N", "\n" and "\h", which the subtitle renderer
// reads as a line break and a hard space, show as typed in the MKV as FFmpeg's subtitle filter
// (libass, as players) draws it, on one line and as wide as the burn-in draws the same text; a
// carriage return is no line break in either.
TEST_F(TimestampJob, BackslashesInTheCustomTextShowAsTyped) {
    test::ClipRecipe recipe;
    recipe.width = 320;
    recipe.height = 240;
    recipe.picture = "color=c=black:size={size}:rate={rate}:duration={seconds}";
    const fs::path clip = dir / "black.mp4";
    ASSERT_TRUE(test::make_clip(clip, recipe));
    const auto rendered = [&](const fs::path& mkv) {
        const fs::path raw = dir / "rendered.gray";
        EXPECT_EQ(test::run_program({"ffmpeg", "-v", "error", "-y", "-i", path_to_utf8(mkv), "-vf",
                                     "subtitles=" + path_to_utf8(mkv), "-frames:v", "1", "-f",
                                     "rawvideo", "-pix_fmt", "gray", path_to_utf8(raw)}),
                  0);
        const auto bytes = read_file(raw);
        return bytes ? std::vector<unsigned char>(bytes->begin(), bytes->end())
                     : std::vector<unsigned char>{};
    };
    struct Case {
        const char* text;
        bool same_width;  // false: the burn-in draws the font's box for a carriage return
    };
    for (const auto& [text, same_width] : {Case{"A\\NB\\nC", true}, Case{"X\\hY\\h\\hZ", true},
                                           Case{"K\\\\NL", true}, Case{"P\rQ", false}}) {
        SCOPED_TRACE(text);
        std::array<int, 4> boxes[2];
        for (const bool mkv : {false, true}) {
            const fs::path out = dir / (mkv ? "typed.mkv" : "typed.mp4");
            std::vector<std::string> args = {
                "--start", "2025-08-07 14:01:00", "--format", "%H", "--text", text};
            if (mkv) {
                args.push_back("--mkv");
            }
            args.insert(args.end(), {path_to_utf8(clip), path_to_utf8(out)});
            const RunResult r = run(job_command(args));
            ASSERT_EQ(r.status, 0) << r.output;
            const auto frame = mkv ? rendered(out) : test::grey_frame(out, 0);
            ASSERT_EQ(frame.size(), 320u * 240u);
            boxes[mkv] = bright_box(frame, 320, 128);
        }
        const auto& drawn = boxes[0];
        const auto& shown = boxes[1];
        ASSERT_GT(drawn[2], drawn[0]) << "the burn-in drew nothing";
        // One line, as high as the burn-in's (a line break would double it), and as wide (a
        // hard space or a break would take away the backslashes' and letters' width).
        const int drawn_height = drawn[3] - drawn[1];
        EXPECT_LT(shown[3] - shown[1], drawn_height * 3 / 2);
        EXPECT_NEAR(shown[0], drawn[0], 4);
        if (same_width) {
            EXPECT_NEAR(shown[2] - shown[0], drawn[2] - drawn[0], 6);
        }
    }
}

// A relative input whose name FFmpeg would read as a protocol ("pipe:0.mp4" is its standard
// input) is read as the file in the working folder, in both modes, and so is a relative output.
TEST_F(TimestampJob, ARelativeNameLikeAProtocolIsReadAsThatFile) {
    const fs::path work = dir / "work";
    fs::create_directory(work);
    fs::copy_file(input, work / "pipe:0.mp4");
    const fs::path before = fs::current_path();
    fs::current_path(work);
    struct Case {
        const char* mode;
        std::vector<std::string> flags;
        const char* output;
        const char* streams;
    };
    const Case cases[] = {
        {"burn-in", {}, "http:out.mp4", "h264,video\naac,audio\n"},
        {"MKV", {"--mkv"}, "pipe:1.mkv", "h264,video\naac,audio\nass,subtitle\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        auto args = c.flags;
        args.insert(args.end(), {"--start", "2025-08-07 14:01:00", "--format", "%H:%M:%S",
                                 "pipe:0.mp4", c.output});
        const RunResult r = run(job_command(args));
        EXPECT_EQ(r.status, 0) << r.output;
        const fs::path written = work / c.output;
        ASSERT_TRUE(fs::is_regular_file(written)) << r.output;
        EXPECT_EQ(test::ffprobe_text({"-show_entries", "stream=codec_type,codec_name", "-of",
                                      "csv=p=0", "file:" + path_to_utf8(written)}),
                  c.streams);
        EXPECT_EQ(test::ffprobe_text({"-select_streams", "v:0", "-count_frames", "-show_entries",
                                      "stream=nb_read_frames", "-of", "default=nw=1:nk=1",
                                      "file:" + path_to_utf8(written)}),
                  "25\n");
    }
    fs::current_path(before);
}

// A caption time past the calendar's end (the clock would stop at 9999-12-31 23:59:59) is
// refused before anything is written, in both modes, with a Chinese message; a clip that ends
// just inside the calendar runs.
TEST_F(TimestampJob, ACaptionTimePastTheCalendarsEndIsRefused) {
    // The clip is one second long.
    struct Case {
        const char* start;
        bool refused;
    };
    for (const Case& c : {Case{"9999-12-31 23:59:59", true}, Case{"9999-12-31 23:59:58", false}}) {
        for (const bool mkv : {false, true}) {
            SCOPED_TRACE(std::string(c.start) + (mkv ? ", MKV" : ", burn-in"));
            const fs::path output = folder / (mkv ? "end.mkv" : "end.mp4");
            fs::remove(output);
            std::vector<std::string> args = {
                "--start", c.start, "--format",          "%Y-%m-%d %H:%M:%S",
                "--scale", "0.4",   path_to_utf8(input), path_to_utf8(output)};
            if (mkv) {
                args.insert(args.begin(), "--mkv");
            }
            const RunResult r = run(job_command(args));
            if (!c.refused) {
                EXPECT_EQ(r.status, 0) << r.output;
                EXPECT_TRUE(fs::is_regular_file(output));
                continue;
            }
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.output.rfind("错误: 字幕时间超出日历范围：视频结尾处的时间将晚于 "
                                     "9999-12-31 23:59:59",
                                     0),
                      0u)
                << r.output;
            EXPECT_FALSE(fs::exists(output));
        }
    }
}

// Output names of 242 to 255 bytes (the system's limit) are written, in both modes, though
// the temporary name beside them is longer than the name itself would leave room for; a name
// past the limit is refused as a name too long, not blamed on the folder.
TEST_F(TimestampJob, LongOutputNamesUpToTheLimitAreWritten) {
    const auto name_of = [](std::size_t bytes, const std::string& unit, const char* ext) {
        std::string stem;
        while (stem.size() + unit.size() + 4 <= bytes) {
            stem += unit;
        }
        stem += std::string(bytes - 4 - stem.size(), 'a');
        return stem + ext;
    };
    struct Case {
        std::size_t bytes;
        std::string unit;
        bool fits;
    };
    for (const Case& c : {Case{242, "a", true}, Case{255, "b", true}, Case{255, "视", true},
                          Case{256, "c", false}}) {
        for (const bool mkv : {false, true}) {
            const std::string name = name_of(c.bytes, c.unit, mkv ? ".mkv" : ".mp4");
            SCOPED_TRACE(std::to_string(c.bytes) + " bytes of " + c.unit +
                         (mkv ? ", MKV" : ", burn-in"));
            ASSERT_EQ(name.size(), c.bytes);
            const fs::path output = folder / path_from_utf8(name);
            std::vector<std::string> args = {"--start",           "2025-08-07 14:01:00",
                                             "--format",          "%H:%M:%S",
                                             path_to_utf8(input), path_to_utf8(output)};
            if (mkv) {
                args.insert(args.begin(), "--mkv");
            }
            const RunResult r = run(job_command(args));
            if (c.fits) {
                EXPECT_EQ(r.status, 0) << r.output;
                EXPECT_TRUE(fs::is_regular_file(output));
                fs::remove(output);
            } else {
                EXPECT_EQ(r.status, 1);
                EXPECT_EQ(
                    r.output.rfind("错误: 输出文件名太长（256 字节，系统最多允许 255 字节）", 0),
                    0u)
                    << r.output;
                EXPECT_EQ(r.output.find("保存位置"), std::string::npos) << r.output;
            }
        }
    }
    for (const auto& entry : fs::directory_iterator(folder)) {
        EXPECT_EQ(path_to_utf8(entry.path().filename()).find(".part-"), std::string::npos);
    }
}

#ifdef __linux__
// The running processes whose parent is `parent` and whose program is named `name`.
std::vector<long> children_named(long parent, const std::string& name) {
    std::vector<long> found;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        const std::string id = entry.path().filename().string();
        if (id.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        const auto stat = read_file(entry.path() / "stat");
        if (!stat) {
            continue;
        }
        // "pid (name) state ppid ..."
        const auto open = stat->find('(');
        const auto close = stat->rfind(')');
        if (open == std::string::npos || close == std::string::npos || close + 4 > stat->size()) {
            continue;
        }
        const char state = (*stat)[close + 2];
        const long ppid = std::atol(stat->c_str() + close + 4);
        if (ppid == parent && state != 'Z' && stat->substr(open + 1, close - open - 1) == name) {
            found.push_back(std::stol(id));
        }
    }
    return found;
}

// The names in `folder` that contain `part`.
std::vector<std::string> names_with(const fs::path& folder, const std::string& part) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = path_to_utf8(entry.path().filename());
        if (name.find(part) != std::string::npos) {
            names.push_back(name);
        }
    }
    return names;
}

// The runner killed outright in the middle of a job (as by a power cut or the task manager)
// takes its FFmpeg with it, in both modes; what it left (the temporary output beside the
// output, the job's folder in the temporary folder) is cleared by the next run.
TEST_F(TimestampJob, KilledMidJobLeavesNoFfmpegAndTheNextRunClearsItsFiles) {
    // Twenty seconds of picture, which the real FFmpeg reads at its own pace (as a live
    // source): the job is surely still running when it is killed.
    test::ClipRecipe recipe;
    recipe.width = 320;
    recipe.height = 240;
    recipe.seconds = 20;
    recipe.audio = true;
    recipe.codec = test::ClipCodec::H264NoBFrames;
    const fs::path clip = folder / "twenty.mp4";
    ASSERT_TRUE(test::make_clip(clip, recipe));
    const fs::path paced = dir / "paced_ffmpeg";
    std::ofstream(paced) << "#!/bin/sh\nexec ffmpeg -readrate 1 \"$@\"\n";
    fs::permissions(paced, fs::perms::owner_all);
    const fs::path temp = dir / "tmp";
    fs::create_directory(temp);
    const test::ScopedEnv tmpdir("TMPDIR", path_to_utf8(temp));

    struct Case {
        const char* mode;
        std::vector<std::string> flags;
        const char* output;
    };
    const Case cases[] = {{"burn-in", {}, "killed.mp4"}, {"MKV", {"--mkv"}, "killed.mkv"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        const fs::path output = folder / c.output;
        auto args = c.flags;
        args.insert(args.end(), {"--start", "2025-08-07 14:01:00", "--format", "%H:%M:%S",
                                 path_to_utf8(clip), path_to_utf8(output)});
        std::vector<long> ffmpeg;
        {
            const test::ScopedEnv slow("FFMPEG", path_to_utf8(paced));
            ChildOptions options;
            options.pipe_stdin = false;
            options.capture_stdout = true;
            ChildProcess runner(job_command(args), options);
            ASSERT_TRUE(test::wait_until(
                [&] { return !(ffmpeg = children_named(runner.pid(), "ffmpeg")).empty(); },
                std::chrono::seconds(30)))
                << "FFmpeg never started: " << runner.stdout_text() << runner.stderr_text();
            runner.kill();
            runner.wait();
        }
        EXPECT_TRUE(test::wait_until(
            [&] {
                return std::all_of(ffmpeg.begin(), ffmpeg.end(),
                                   [](long pid) { return test::process_gone(pid); });
            },
            std::chrono::seconds(2)))
            << "FFmpeg outlived the killed runner";
        for (const long pid : ffmpeg) {
            ::kill(static_cast<pid_t>(pid), SIGKILL);
        }
        // What the killed run left behind.
        EXPECT_EQ(names_with(folder, ".part-").size(), 1u);
        if (c.flags.empty()) {
            EXPECT_TRUE(names_with(temp, "vt-job-").empty());
        } else {
            EXPECT_EQ(names_with(temp, "vt-job-").size(), 1u);
        }
        EXPECT_FALSE(fs::exists(output));

        const RunResult next = run(job_command(args));
        EXPECT_EQ(next.status, 0) << next.output;
        EXPECT_EQ(names_with(folder, ".part-"), std::vector<std::string>{});
        EXPECT_EQ(names_with(temp, "vt-job-"), std::vector<std::string>{});
        EXPECT_TRUE(fs::is_regular_file(output));
    }
}

// An output that is no plain file is refused before FFmpeg starts, in Chinese: a pipe (which
// FFmpeg would wait on for ever), a device, a folder; a link to a plain file is written
// through to its target, as before.
TEST_F(TimestampJob, OutputsThatAreNoPlainFilesAreRefusedAtOnce) {
    const fs::path fifo = folder / "pipe.mp4";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path to_device = folder / "null.mp4";
    fs::create_symlink("/dev/null", to_device);
    // One link for each mode's kind of file.
    for (const char* ext : {".mp4", ".mkv"}) {
        std::ofstream(folder / (std::string("target") + ext)) << "old";
        fs::create_symlink(folder / (std::string("target") + ext),
                           folder / (std::string("link") + ext));
    }
    struct Case {
        const char* name;
        fs::path output;
        std::string message;  // "" for a job that succeeds
    };
    const Case cases[] = {
        {"pipe", fifo,
         "错误: 输出视频路径是一个管道（FIFO），不是普通文件：" + path_to_utf8(fifo) +
             "\n视频只能保存为普通文件，请选择其他文件名或保存位置。"},
        {"device", "/dev/null",
         "错误: 输出视频路径是一个设备，不是普通文件：/dev/null\n视频只能保存为普通文件，"
         "请选择其他文件名或保存位置。"},
        {"link to a device", to_device,
         "错误: 输出视频路径是一个设备，不是普通文件：" + path_to_utf8(to_device) + "\n"},
        {"folder", folder,
         "错误: 输出视频路径是一个文件夹，不是文件：" + path_to_utf8(folder) +
             "\n请在文件夹后写上输出视频的文件名（例如 视频_with_time.mp4）。"},
        {"link to a plain file", folder / "link.mp4", ""},
    };
    for (const Case& c : cases) {
        for (const bool mkv : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (mkv ? ", MKV" : ", burn-in"));
            fs::path output = c.output;
            if (mkv && c.message.empty()) {
                output.replace_extension(".mkv");
            }
            std::vector<std::string> args = {"--start",           "2025-08-07 14:01:00",
                                             "--format",          "%H:%M:%S",
                                             path_to_utf8(input), path_to_utf8(output)};
            if (mkv) {
                args.insert(args.begin(), "--mkv");
            }
            ChildOptions options;
            options.pipe_stdin = false;
            options.capture_stdout = true;
            ChildProcess runner(job_command(args), options);
            // A refusal comes at once; FFmpeg blocked on the pipe would never end.
            const auto status = runner.wait_for(std::chrono::seconds(c.message.empty() ? 60 : 1));
            if (!status) {
                runner.kill();
                runner.wait();
            }
            ASSERT_TRUE(status) << "the runner did not end within a second";
            if (c.message.empty()) {
                EXPECT_EQ(*status, 0) << runner.stdout_text();
                EXPECT_TRUE(fs::is_symlink(output));
                fs::path target = folder / "target";
                target.replace_extension(output.extension());
                EXPECT_GT(fs::file_size(target), 3u);
                continue;
            }
            EXPECT_EQ(*status, 1);
            EXPECT_EQ(runner.stdout_text().rfind(c.message, 0), 0u) << runner.stdout_text();
            EXPECT_TRUE(children_named(runner.pid(), "ffmpeg").empty());
        }
        EXPECT_EQ(names_with(folder, ".part-"), std::vector<std::string>{});
    }
    EXPECT_TRUE(fs::is_fifo(fifo));
}
#endif

}  // namespace
}  // namespace vt

namespace vt {
namespace {

// A DV tape of two recordings: the runner stamps each frame with its own recording time, over
// --start, and says what it found; --no-frame-clock goes by --start again.
TEST(TimestampJobFrameClock, FootageClockWinsOverStartUnlessTurnedOff) {
    test::TempDir dir;
    const fs::path a = dir / "a.dv";
    const fs::path b = dir / "b.dv";
    ASSERT_TRUE(test::make_dv(a, "pal-dv", "2003-05-04T10:20:30Z", 1.2));
    ASSERT_TRUE(test::make_dv(b, "pal-dv", "2003-05-04T10:25:01Z", 1.2));
    const fs::path tape = dir / "tape.dv";
    {
        std::ofstream out(tape, std::ios::binary);
        out << std::ifstream(a, std::ios::binary).rdbuf()
            << std::ifstream(b, std::ios::binary).rdbuf();
    }
    struct Run {
        std::string name;
        std::vector<std::string> args;
        bool noted;
    };
    const std::vector<Run> runs = {
        {"own", {"--start", "2030-01-01 00:00:00"}, true},
        {"first", {"--no-frame-clock", "--start", "10:20:30"}, false},
        {"second", {"--no-frame-clock", "--start", "10:25:00"}, false},
        // The correction applies to the footage's own clock as to a start.
        {"own_corrected", {"--offset", "-08:00:00"}, true},
        {"first_corrected",
         {"--no-frame-clock", "--start", "18:20:30", "--offset", "-16:00:00"},
         false},
    };
    for (const Run& run_case : runs) {
        SCOPED_TRACE(run_case.name);
        auto args = run_case.args;
        args.insert(args.end(), {"--format", "%H:%M:%S", "--x", "10", "--y", "10", "--scale", "1",
                                 path_to_utf8(tape), path_to_utf8(dir / (run_case.name + ".mp4"))});
        const RunResult r = run(job_command(args));
        ASSERT_EQ(r.status, 0) << r.output;
        EXPECT_EQ(r.output.find("逐帧时间: 摄像机逐帧时间：2 段录制") != std::string::npos,
                  run_case.noted)
            << r.output;
    }
    // The caption's rows, as far across as the caption reaches (the picture beside it only
    // adds the encoder's noise, more of it since the 576i tape is encoded interlaced).
    constexpr int FULL_WIDTH = 720;
    constexpr int WIDTH = 300;
    const auto caption_rows = [&](const std::string& name, int frame) {
        const auto grey = test::grey_frame(dir / (name + ".mp4"), frame);
        std::vector<unsigned char> left;
        for (std::size_t row = 0; (row + 1) * FULL_WIDTH <= grey.size(); ++row) {
            left.insert(left.end(), grey.begin() + static_cast<std::ptrdiff_t>(row * FULL_WIDTH),
                        grey.begin() + static_cast<std::ptrdiff_t>(row * FULL_WIDTH + WIDTH));
        }
        return left;
    };
    // Frame 0 reads 10:20:30 on the tape, frame 35 (1.4 s) 10:25:01, the second recording's;
    // corrected by -8 h, frame 0 shows 02:20:30.
    struct Frame {
        std::string run;
        int index;
        std::string same_as;
        std::string unlike;
    };
    for (const Frame& f : {Frame{"own", 0, "first", "second"}, Frame{"own", 35, "second", "first"},
                           Frame{"own_corrected", 0, "first_corrected", "first"}}) {
        SCOPED_TRACE(f.index);
        // The caption fills most of that width: another caption's digits differ there by far
        // more than the encoder's noise.
        const auto own = caption_rows(f.run, f.index);
        const double same =
            test::grey_difference(own, caption_rows(f.same_as, f.index), WIDTH, 0, 80);
        const double unlike =
            test::grey_difference(own, caption_rows(f.unlike, f.index), WIDTH, 0, 80);
        EXPECT_LT(same, 0.6);
        EXPECT_GT(unlike, 1.5);
        EXPECT_GT(unlike, 4 * same);
    }
}

}  // namespace
}  // namespace vt
