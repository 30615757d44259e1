// Both jobs on footage that carries its own clock: a DV tape of two recordings, an AVCHD .MTS
// that paused, a drone clip whose flight log has a cue a frame with a gap and a jump. Each
// output frame's caption is checked against the time its source frame carries, as the
// generator wrote it (not as the reader read it): the burn-in's pixels against the caption
// drawer's reference, the MKV's events as a player picks the one on show at each frame.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <opencv2/core.hpp>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "base/paths.hpp"
#include "export/job.hpp"
#include "media/footage_clock_reader.hpp"
#include "tests/support/job_fixture.hpp"
#include "tests/support/mdpm_stream.hpp"
#include "tests/support/test_support.hpp"
#include "tests/support/video_reference.hpp"
#include "text/time_format.hpp"

namespace vt {
namespace {

namespace fs = std::filesystem;

constexpr const char* PATTERN = "%Y-%m-%d %H:%M:%S";

DateTime at(int y, int mo, int d, int h, int mi, int s, int us = 0) {
    return DateTime{y, mo, d, h, mi, s, us, std::nullopt};
}

std::int64_t micros(double seconds) {
    return std::llround(seconds * 1e6);
}

std::string read_text(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A source with the clock its frames carry: `wall(i, t)` is frame i's own time (frame i shown
// `t` seconds after the first), to the microsecond, as the generator wrote it.
struct Source {
    std::string name;
    std::function<bool(const fs::path& dir, fs::path& video)> make;
    std::function<DateTime(int, double)> wall;
    int recordings;
    int width, height;
    std::string scale;  // large enough that a digit's change stands out of the picture's noise
};

void PrintTo(const Source& source, std::ostream* out) {
    *out << source.name;
}

// A DV tape: 1.2 s recorded at 10:20:30, then 1.2 s at 10:25:01 (PAL, 30 frames each). The
// muxer writes each frame the creation time plus its whole seconds into its recording.
Source dv_tape() {
    constexpr int PART_FRAMES = 30;
    return {"DV, two recordings",
            [](const fs::path& dir, fs::path& video) {
                video = dir / "tape.dv";
                const fs::path a = dir / "a.dv";
                const fs::path b = dir / "b.dv";
                if (!test::make_dv(a, "pal-dv", "2003-05-04T10:20:30Z", 1.2) ||
                    !test::make_dv(b, "pal-dv", "2003-05-04T10:25:01Z", 1.2)) {
                    return false;
                }
                std::ofstream out(video, std::ios::binary);
                out << std::ifstream(a, std::ios::binary).rdbuf()
                    << std::ifstream(b, std::ios::binary).rdbuf();
                return true;
            },
            [](int i, double) {
                const DateTime start =
                    i < PART_FRAMES ? at(2003, 5, 4, 10, 20, 30) : at(2003, 5, 4, 10, 25, 1);
                return add_microseconds(start, (i % PART_FRAMES) / 25 * 1'000'000LL);
            },
            2,
            720,
            576,
            "1.2"};
}

// An AVCHD clip with B-frames whose camera clock starts inside a second and pauses for five
// minutes at 1 s; each access unit carries its whole second.
Source avchd_clip() {
    const auto wall = [](int, double t) {
        const double shifted = t + (t >= 1.0 - 1e-6 ? 300.0 : 0.0);
        DateTime dt = add_microseconds(at(2024, 9, 15, 12, 26, 21, 600000), micros(shifted));
        dt.microsecond = 0;
        return dt;
    };
    return {"AVCHD .MTS with a pause",
            [wall](const fs::path& dir, fs::path& video) {
                video = dir / "00001.MTS";
                test::ClipRecipe recipe;
                recipe.width = 320;
                recipe.height = 240;
                recipe.fps = 25;
                recipe.seconds = 2.4;
                recipe.codec = test::ClipCodec::H264;
                return test::make_mts(video, recipe,
                                      [wall](double t) { return std::optional(wall(0, t)); });
            },
            wall,
            2,
            320,
            240,
            "0.5"};
}

std::string srt_time(std::int64_t ms) {
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d,%03d", static_cast<int>(ms / 3'600'000),
                  static_cast<int>(ms / 60'000 % 60), static_cast<int>(ms / 1000 % 60),
                  static_cast<int>(ms % 1000));
    return text;
}

// A drone clip at 30 fps with a cue a frame, none for frames 20-29 (their time goes on from
// frame 19's at the video's pace) and the aircraft's clock 4 s on from frame 30 (frames
// dropped by the recorder).
Source drone_clip() {
    constexpr int GAP_FROM = 20;
    constexpr int GAP_TO = 30;
    const DateTime start = at(2023, 1, 2, 3, 4, 5, 678000);
    const auto cue_wall = [start](int i) {
        return add_microseconds(
            start, std::llround(i * 1000.0 / 30) * 1000 + (i >= GAP_TO ? 4'000'000 : 0));
    };
    return {"drone clip with a flight log",
            [cue_wall](const fs::path& dir, fs::path& video) {
                video = dir / "DJI_0001.MP4";
                if (!test::make_clip(video, 320, 240, 30, 2.0, false)) {
                    return false;
                }
                std::string text;
                for (int i = 0; i < 60; ++i) {
                    if (i >= GAP_FROM && i < GAP_TO) {
                        continue;
                    }
                    text += std::to_string(i + 1) + "\n" + srt_time(std::llround(i * 1000.0 / 30)) +
                            " --> " + srt_time(std::llround((i + 1) * 1000.0 / 30)) +
                            "\n<font size=\"28\">FrameCnt: " + std::to_string(i + 1) +
                            ", DiffTime: 33ms\n" +
                            format_datetime(cue_wall(i), "%Y-%m-%d %H:%M:%S.%f").substr(0, 23) +
                            "\n[iso: 100]</font>\n\n";
                }
                std::ofstream(dir / "DJI_0001.SRT", std::ios::binary) << text;
                return true;
            },
            [cue_wall](int i, double t) {
                if (i >= GAP_FROM && i < GAP_TO) {
                    const double last_cue = std::llround((GAP_FROM - 1) * 1000.0 / 30) / 1000.0;
                    return add_microseconds(cue_wall(GAP_FROM - 1), micros(t - last_cue));
                }
                return cue_wall(i);
            },
            2,
            320,
            240,
            "0.5"};
}

std::string caption_of(const DateTime& dt) {
    return format_datetime(dt, PATTERN);
}

// "h:mm:ss.cc" of an ASS event in milliseconds.
std::int64_t ass_ms(const std::string& text) {
    int h = 0, m = 0, s = 0, cs = 0;
    std::sscanf(text.c_str(), "%d:%d:%d.%d", &h, &m, &s, &cs);
    return ((h * 60LL + m) * 60 + s) * 1000 + cs * 10;
}

struct Event {
    std::int64_t start_ms, end_ms;
    std::string text;
};

std::vector<Event> events_of(const std::string& ass) {
    std::vector<Event> events;
    std::istringstream in(ass);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.rfind("Dialogue:", 0) != 0) {
            continue;
        }
        std::vector<std::string> fields;
        std::size_t from = 0;
        for (int k = 0; k < 9; ++k) {
            const auto comma = line.find(',', from);
            fields.push_back(line.substr(from, comma - from));
            from = comma + 1;
        }
        std::string text = line.substr(from);
        // The text is the caption after any override tags.
        if (const auto close = text.rfind('}'); close != std::string::npos) {
            text = text.substr(close + 1);
        }
        events.push_back({ass_ms(fields[1]), ass_ms(fields[2]), text});
    }
    return events;
}

class FootageClockJob : public test::JobFixture, public ::testing::WithParamInterface<Source> {
protected:
    void SetUp() override {
        JobFixture::SetUp();
        settings_.style.face.file = test::dejavu_sans();
        settings_.style.color = Bgr{255, 255, 255};
        settings_.style.stroke_color = Bgr{0, 0, 0};
    }

    JobRequest request(const fs::path& input, const fs::path& output, OutputMode mode,
                       const std::string& scale) {
        JobForm f;
        f.input_path = path_to_utf8(input);
        f.output_path = path_to_utf8(output);
        // The entry's time loses to the footage's own.
        f.start_text = "2030-01-01 00:00:00";
        f.format_text = PATTERN;
        f.x_text = "8";
        f.y_text = "8";
        f.scale_text = scale;
        f.stroke_text = "1";
        f.output_mode = mode;
        if (auto clock = read_footage_clock(input)) {
            f.footage = std::make_shared<const FootageClock>(std::move(*clock));
        }
        auto validated = validate_job(f);
        if (auto* message = std::get_if<UserMessage>(&validated)) {
            ADD_FAILURE() << message->title << ": " << message->text;
            return {};
        }
        return std::get<JobRequest>(validated);
    }
};

TEST_P(FootageClockJob, BurnInShowsEachFramesOwnTime) {
    const Source& source = GetParam();
    fs::path input;
    ASSERT_TRUE(source.make(dir_.path(), input));
    const fs::path output = dir_ / "out.mp4";
    const JobRequest r = request(input, output, OutputMode::BurnIn, source.scale);
    ASSERT_TRUE(r.clock.follows_footage());
    ASSERT_EQ(r.clock.footage->recordings, source.recordings);
    run(r);
    ASSERT_EQ(message().kind, UserMessage::Info) << message().text;

    const std::vector<double> times = test::video_frame_times(input);
    const auto inputs = test::ffmpeg_all_frames(input, source.width, source.height);
    const auto outputs = test::ffmpeg_all_frames(output, source.width, source.height);
    ASSERT_EQ(inputs.size(), times.size());
    ASSERT_EQ(outputs.size(), inputs.size());
    int jumps_seen = 0;
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        const DateTime own = source.wall(static_cast<int>(i), times[i]);
        const std::string text = caption_of(own);
        const double own_error = caption_error(inputs[i], outputs[i], text, r);
        std::string report = "\n  " + text + ": " + std::to_string(own_error);
        // A second either side, and what the start entry would have shown.
        const std::vector<std::string> others = {
            caption_of(add_microseconds(own, -1'000'000)),
            caption_of(add_microseconds(own, 1'000'000)),
            caption_of(add_microseconds(at(2030, 1, 1, 0, 0, 0), micros(times[i])))};
        bool ok = own_error < 5.0;
        for (const std::string& other : others) {
            const double e = caption_error(inputs[i], outputs[i], other, r);
            report += "\n  " + other + ": " + std::to_string(e);
            ok = ok && e > own_error + 1.0;
        }
        EXPECT_TRUE(ok) << report;
        if (i > 0 && caption_of(source.wall(static_cast<int>(i) - 1, times[i - 1])) != text &&
            std::llabs(seconds_from_civil(own) - seconds_from_civil(source.wall(
                                                     static_cast<int>(i) - 1, times[i - 1]))) > 1) {
            ++jumps_seen;
        }
    }
    EXPECT_EQ(jumps_seen, source.recordings - 1);
}

TEST_P(FootageClockJob, MkvEventsFollowEachFramesOwnTime) {
    const Source& source = GetParam();
    fs::path input;
    ASSERT_TRUE(source.make(dir_.path(), input));
    const fs::path output = dir_ / "out.mkv";
    const JobRequest r = request(input, output, OutputMode::Mkv, source.scale);
    ASSERT_TRUE(r.clock.follows_footage());
    run(r);
    ASSERT_EQ(message().kind, UserMessage::Info) << message().text;

    const fs::path extracted = dir_ / "track.ass";
    test::program_output({"ffmpeg", "-v", "error", "-y", "-i", path_to_utf8(output), "-map",
                          "0:s:0", "-c", "copy", path_to_utf8(extracted)});
    const std::vector<Event> events = events_of(read_text(extracted));
    ASSERT_FALSE(events.empty());
    for (std::size_t k = 1; k < events.size(); ++k) {
        EXPECT_EQ(events[k].start_ms, events[k - 1].end_ms) << k;
    }
    // The event on show at each frame's time is that frame's own time.
    const std::vector<double> times = test::video_frame_times(input);
    ASSERT_FALSE(times.empty());
    for (std::size_t i = 0; i < times.size(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i) + " at " + std::to_string(times[i]));
        const auto ms = static_cast<std::int64_t>(std::floor(times[i] * 1000 + 0.5));
        const Event* shown = nullptr;
        for (const Event& e : events) {
            if (e.start_ms <= ms && ms < e.end_ms) {
                shown = &e;
            }
        }
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->text, caption_of(source.wall(static_cast<int>(i), times[i])));
    }
}

std::string source_name(const ::testing::TestParamInfo<Source>& info) {
    static const char* const NAMES[] = {"DvTape", "AvchdPause", "DroneLog"};
    return NAMES[info.index];
}

INSTANTIATE_TEST_SUITE_P(Sources, FootageClockJob,
                         ::testing::Values(dv_tape(), avchd_clip(), drone_clip()), source_name);

}  // namespace
}  // namespace vt
