#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "base/log.hpp"
#include "export/ass_writer.hpp"
#include "export/job.hpp"
#include "tests/export/job_test_support.hpp"
#include "tests/support/test_support.hpp"
#include "text/time_format.hpp"

namespace vt {
namespace {

namespace fs = std::filesystem;
using test::RecordingObserver;

std::string read_text(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> dialogue_lines(const std::string& ass) {
    std::vector<std::string> lines;
    std::istringstream in(ass);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();  // FFmpeg writes extracted tracks with CRLF line ends
        }
        if (line.rfind("Dialogue:", 0) == 0) {
            lines.push_back(line);
        }
    }
    return lines;
}

// Each packet's size and hash (fields 5 and 6 of framemd5), not the container's times.
std::string packet_hashes(const fs::path& file, const std::string& stream) {
    const auto text = test::program_output({"ffmpeg", "-v", "error", "-i", file.string(), "-map",
                                            stream, "-c", "copy", "-f", "framemd5", "-"});
    std::istringstream in(text);
    std::string out;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        std::istringstream fields(line);
        std::vector<std::string> f;
        for (std::string field; std::getline(fields, field, ',');) {
            f.push_back(field);
        }
        out += (f.size() >= 6 ? f[4] + "," + f[5] : line) + "\n";
    }
    return out;
}

void expect_packets_copied(const fs::path& input, const fs::path& output,
                           const std::vector<std::string>& streams) {
    for (const auto& stream : streams) {
        SCOPED_TRACE(stream);
        const auto original = packet_hashes(input, stream);
        EXPECT_FALSE(original.empty());
        EXPECT_EQ(packet_hashes(output, stream), original);
    }
}

DateTime start_time() {
    return DateTime{2025, 8, 7, 14, 1, 0, 0, std::nullopt};
}

class MkvJob : public ::testing::Test {
protected:
    void SetUp() override {
        environment_.resource_dir = dir_.path();
        environment_.temp_dir = dir_ / "tmp";
        fs::create_directories(environment_.temp_dir);
    }

    JobRequest request(const fs::path& input, const fs::path& output) const {
        JobRequest r;
        r.input_path = input;
        r.output_path = output;
        r.start = start_time();
        r.pattern = "%Y-%m-%d %H:%M:%S";
        r.position = {20, 40};
        r.scale = 1.0;
        r.stroke_width = 2;
        r.output_mode = " MKV ";
        return r;
    }

    JobStats run(const JobRequest& r) {
        live_.publish(settings_);
        return run_export_job(r, live_, observer_, flags_, environment_);
    }

    UserMessage message() const {
        EXPECT_EQ(observer_.messages.size(), 1u);
        return observer_.messages.empty() ? UserMessage{} : observer_.messages.front();
    }

    test::TempDir dir_;
    LiveSettings settings_;
    LiveSettingsStore live_;
    JobEnvironment environment_;
    JobFlags flags_;
    RecordingObserver observer_;
};

TEST_F(MkvJob, OneCaptionPerSecondMuxedAsDefaultChineseTrack) {
    const auto input = test::shared_clip("m105.mp4", 64, 48, 10, 10.5, false);
    const auto output = dir_ / "out.mkv";
    settings_.font_path = test::dejavu_sans();
    settings_.scale = 1.5;  // point size 0: the size comes from the scale entry
    settings_.text.custom_text = "cam{1}";
    settings_.color = Bgr{0, 128, 255};
    const auto stats = run(request(input, output));

    EXPECT_EQ(message(), (UserMessage{UserMessage::Info, "完成",
                                      "MKV 内封完成！\n保存至: " + output.string()}));
    EXPECT_EQ(observer_.running, (std::vector<bool>{true, false}));
    EXPECT_EQ(observer_.progress.back(), 0);
    EXPECT_EQ(stats.frames, 11);

    // The subtitle file: style from the font's family name and the scale, one caption a second.
    const std::string ass = read_text(stats.ass_path);
    EXPECT_EQ(stats.ass_path.parent_path(), environment_.temp_dir);
    EXPECT_EQ(stats.ass_path.filename().string().rfind("ts_", 0), 0u);
    EXPECT_NE(ass.find("\nStyle: st_time,DejaVu Sans,48,&H0080FF&,&H000000FF,&H000000&,"),
              std::string::npos);
    std::vector<std::string> expected;
    for (int i = 0; i <= 10; ++i) {
        char seconds[3];
        std::snprintf(seconds, sizeof seconds, "%02d", i);
        expected.push_back("Dialogue: 0," + ass_time(i * 1000) + "," +
                           ass_time(i == 10 ? 10500 : (i + 1) * 1000) +
                           ",st_time,,0,0,0,,{\\pos(20,40)}cam(1) 2025-08-07 14:01:" + seconds);
    }
    EXPECT_EQ(dialogue_lines(ass), expected);

    // The track inside the output carries the same lines.
    const auto extracted = dir_ / "extracted.ass";
    test::program_output({"ffmpeg", "-v", "error", "-y", "-i", output.string(), "-map", "0:s:0",
                          "-c", "copy", extracted.string()});
    EXPECT_EQ(dialogue_lines(read_text(extracted)), expected);
    EXPECT_EQ(test::probe_streams(
                  output, "s", "stream=codec_name:stream_disposition=default:stream_tags=language"),
              "ass,1,chi\n");

    expect_packets_copied(input, output, {"0:v"});
}

TEST_F(MkvJob, ExistingSubtitleTrackComesFirst) {
    const auto plain = test::shared_clip("m3a.mp4", 64, 48, 10, 3.0, true);
    const auto srt = dir_ / "old.srt";
    std::ofstream(srt) << "1\n00:00:00,000 --> 00:00:02,000\nold words\n";
    const auto input = dir_ / "with_subs.mkv";
    test::program_output({"ffmpeg", "-v", "error", "-y", "-i", plain.string(), "-i", srt.string(),
                          "-map", "0", "-map", "1", "-c:v", "copy", "-c:a", "copy", "-c:s", "srt",
                          input.string()});
    const auto output = dir_ / "out.mkv";
    run(request(input, output));
    EXPECT_EQ(message().title, "完成") << message().text;
    // The marks go to the first subtitle stream of the output, the input's own; ours follows.
    EXPECT_EQ(test::probe_streams(
                  output, "s", "stream=codec_name:stream_disposition=default:stream_tags=language"),
              "ass,1,chi\nass,0\n");
    expect_packets_copied(input, output, {"0:v", "0:a"});
}

TEST_F(MkvJob, Mp4OutputFailsWithReturnCodeAndMessage) {
    const auto input = test::shared_clip("m3.mp4", 64, 48, 10, 3.0, false);
    run(request(input, dir_ / "out.mp4"));
    const auto m = message();
    EXPECT_EQ(m.kind, UserMessage::Error);
    EXPECT_EQ(m.title, "错误");
    const std::string prefix = "MKV 内封失败：FFmpeg 失败（返回码 ";
    ASSERT_EQ(m.text.substr(0, prefix.size()), prefix) << m.text;
    const auto body = m.text.find("）：\n");
    ASSERT_NE(body, std::string::npos);
    const std::string rc = m.text.substr(prefix.size(), body - prefix.size());
    EXPECT_NE(rc, "0");
    EXPECT_FALSE(m.text.substr(body).empty());
}

TEST_F(MkvJob, FfmpegNotFoundAfterTheSubtitleFileIsWritten) {
    environment_.resolve_ffmpeg = [] { return fs::path(); };
    const auto stats =
        run(request(test::shared_clip("m3.mp4", 64, 48, 10, 3.0, false), dir_ / "out.mkv"));
    EXPECT_EQ(message(),
              (UserMessage{UserMessage::Error, "错误", "未找到 FFmpeg，无法进行 MKV 内封。"}));
    EXPECT_TRUE(fs::is_regular_file(stats.ass_path));
    EXPECT_FALSE(fs::exists(dir_ / "out.mkv"));
}

TEST_F(MkvJob, StopEndsTheCaptionsEarlyAndMuxingGoesAhead) {
    const auto input = test::shared_clip("m105.mp4", 64, 48, 10, 10.5, false);
    observer_.on_progress_hook = [this](int percent) {
        if (percent >= 18) {  // after the third caption (2 / 11 = 18 %)
            flags_.stop = true;
        }
    };
    const auto stats = run(request(input, dir_ / "out.mkv"));
    EXPECT_EQ(message().title, "完成") << message().text;
    EXPECT_EQ(stats.frames, 3);
    EXPECT_EQ(dialogue_lines(read_text(stats.ass_path)).size(), 3u);
    EXPECT_TRUE(fs::is_regular_file(dir_ / "out.mkv"));
    EXPECT_FALSE(flags_.stop.load());
}

TEST_F(MkvJob, SubtitleFileThatCannotBeWrittenIsAJobFailure) {
    set_log_path_for_testing(dir_ / "run_log.txt");
    environment_.temp_dir = dir_ / "no such folder";
    run(request(test::shared_clip("m3.mp4", 64, 48, 10, 3.0, false), dir_ / "out.mkv"));
    set_log_path_for_testing({});
    const auto m = message();
    EXPECT_EQ(m.title, "错误");
    EXPECT_EQ(m.text.rfind("处理失败：无法写入字幕文件：", 0), 0u) << m.text;
    EXPECT_NE(read_text(dir_ / "run_log.txt").find("start_processing error:\n"), std::string::npos);
}

TEST(CaptionEvents, CountEndTimesStopAndLiveText) {
    LiveSettingsStore live;
    std::atomic<bool> stop{false};
    struct Case {
        double duration;
        std::int64_t duration_ms;
        std::size_t count;
        std::int64_t last_start;
        std::int64_t last_end;
    };
    for (const auto& c :
         {Case{10.5, 10500, 11, 10000, 10500}, Case{10.0, 10000, 11, 10000, 10000},
          Case{0.0, 0, 1, 0, 0}, Case{7200.0, 7'200'000, 7201, 7'200'000, 7'200'000}}) {
        SCOPED_TRACE(c.duration);
        const auto events = build_caption_events(start_time(), "%H:%M:%S", c.duration,
                                                 c.duration_ms, live, stop, {});
        ASSERT_EQ(events.size(), c.count);
        EXPECT_EQ(events.back().start_ms, c.last_start);
        EXPECT_EQ(events.back().end_ms, c.last_end);
    }

    // The text options are read for each caption, and a stop keeps what was made.
    std::vector<int> progress;
    const auto events =
        build_caption_events(start_time(), "%H:%M:%S", 9.0, 9000, live, stop, [&](int p) {
            progress.push_back(p);
            if (p == 20) {
                LiveSettings s;
                s.text.custom_text = "X";
                s.text.custom_after_date = true;
                live.publish(s);
            }
            if (p == 40) {
                stop = true;
            }
        });
    EXPECT_EQ(progress, (std::vector<int>{0, 10, 20, 30, 40}));
    ASSERT_EQ(events.size(), 5u);
    EXPECT_EQ(events[2].text, "14:01:02");
    EXPECT_EQ(events[3].text, "14:01:03 X");
}

}  // namespace
}  // namespace vt
