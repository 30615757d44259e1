// The caption clock through the runner, on clips made by the real FFmpeg: a time-lapse's
// capture-rate tag, a correction in both modes and the still, and the output's creation time.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "base/paths.hpp"
#include "tests/support/media_probe.hpp"
#include "tests/support/test_support.hpp"
#include "tests/support/time_zone.hpp"

namespace vt {
namespace {

namespace fs = std::filesystem;

test::ProgramRun run_job(std::vector<std::string> args) {
    args.insert(args.begin(), TIMESTAMP_JOB);
    return test::run_capturing(args);
}

// The text of each caption of `mkv`'s subtitle track, in order.
std::vector<std::string> caption_texts(const fs::path& mkv) {
    const std::string ass = test::program_output(
        {"ffmpeg", "-v", "error", "-i", path_to_utf8(mkv), "-map", "0:s:0", "-f", "ass", "-"});
    std::vector<std::string> texts;
    std::istringstream in(ass);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.rfind("Dialogue:", 0) != 0) {
            continue;
        }
        // The text is the last field; the override blocks in it ({\pos...}) are not shown.
        std::size_t field = 0;
        for (int commas = 0; commas < 9; ++commas) {
            field = line.find(',', field) + 1;
        }
        std::string text;
        int depth = 0;
        for (char ch : line.substr(field)) {
            depth += ch == '{' ? 1 : 0;
            if (depth == 0) {
                text += ch;
            }
            depth -= ch == '}' && depth > 0 ? 1 : 0;
        }
        texts.push_back(text);
    }
    return texts;
}

class CaptionClockJob : public ::testing::Test {
protected:
    // A plain grey clip (so the caption alone tells frames apart) of `seconds` at `fps`.
    fs::path clip(const std::string& name, double seconds, int fps, int width = 160,
                  int height = 120, std::vector<std::pair<std::string, std::string>> tags = {}) {
        test::ClipRecipe recipe;
        recipe.width = width;
        recipe.height = height;
        recipe.fps = fps;
        recipe.seconds = seconds;
        recipe.codec = test::ClipCodec::H264NoBFrames;
        recipe.picture = "color=c=gray:size={size}:rate={rate}:duration={seconds}";
        recipe.tags = std::move(tags);
        recipe.quicktime_keys = !recipe.tags.empty();
        const fs::path out = dir_ / name;
        EXPECT_TRUE(test::make_clip(out, recipe)) << name;
        return out;
    }

    // Frame `index` of a burn-in of `input` started at `start` (no correction, rate 1).
    std::vector<unsigned char> reference(const fs::path& input, const std::string& start,
                                         int index) {
        const fs::path out = dir_ / ("ref" + std::to_string(references_++) + ".mp4");
        const auto r = run_job(
            {"--start", start, "--format", "%H:%M:%S", path_to_utf8(input), path_to_utf8(out)});
        EXPECT_EQ(r.status, 0) << r.output;
        return test::grey_frame(out, index);
    }

    test::TempDir dir_;
    int references_ = 0;
};

// A phone's time-lapse: 20 s at 10 fps, filmed one frame every 9 s (com.android.capture.fps in
// the MP4's metadata keys), so half an hour plays in 20 s. --capture-time takes the tag's rate
// with the time, and the captions run over the half hour in both modes.
TEST_F(CaptionClockJob, ATimeLapseShowsItsWholeTime) {
    const fs::path lapse = clip("lapse.mp4", 20, 10, 160, 120,
                                {{"creation_time", "2025-08-07T06:01:00.000000Z"},
                                 {"com.android.capture.fps", "0.111111"}});
    const test::ScopedTimeZone zone("CST-8");
    const fs::path burnt = dir_ / "burnt.mp4";
    const auto r = run_job(
        {"--capture-time", "--format", "%H:%M:%S", path_to_utf8(lapse), path_to_utf8(burnt)});
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("时间倍率: 90.0001（延时摄影 1/90）"), std::string::npos) << r.output;

    // Frame n shows 14:01:00 + 9 n s: frame 100 15 minutes on, the last (199) 29 min 51 s on.
    const fs::path still = clip("still.mp4", 1, 10);
    struct Case {
        int frame;
        const char* shown;
        const char* neighbours[2];
    } cases[] = {
        {0, "14:01:00", {"14:00:59", "14:01:01"}},
        {100, "14:16:00", {"14:15:59", "14:16:01"}},
        {199, "14:30:51", {"14:30:50", "14:30:52"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame);
        const auto frame = test::grey_frame(burnt, c.frame);
        const double same = test::grey_difference(frame, reference(still, c.shown, 0), 160, 40, 70);
        for (const char* other : c.neighbours) {
            SCOPED_TRACE(other);
            EXPECT_GT(test::grey_difference(frame, reference(still, other, 0), 160, 40, 70),
                      same + 1.5);
        }
    }

    // MKV: one caption a frame (the clock outruns the picture), from 14:01:00 to 14:30:51.
    const fs::path soft = dir_ / "soft.mkv";
    const auto m = run_job({"--mkv", "--capture-time", "--format", "%H:%M:%S", path_to_utf8(lapse),
                            path_to_utf8(soft)});
    ASSERT_EQ(m.status, 0) << m.output;
    const auto texts = caption_texts(soft);
    ASSERT_EQ(texts.size(), 200u);
    EXPECT_EQ(texts.front(), "14:01:00");
    EXPECT_EQ(texts[100], "14:16:00");
    EXPECT_EQ(texts.back(), "14:30:51");

    // --rate 1 keeps the video's pace: one caption a second of video, 14:01:19 the last
    // second's (and 14:01:20 the empty one at the very end).
    const fs::path plain = dir_ / "plain.mkv";
    ASSERT_EQ(run_job({"--mkv", "--capture-time", "--rate", "1", "--format", "%H:%M:%S",
                       path_to_utf8(lapse), path_to_utf8(plain)})
                  .status,
              0);
    const auto paced = caption_texts(plain);
    ASSERT_EQ(paced.size(), 21u);
    EXPECT_EQ(paced[19], "14:01:19");
}

// "时间校正" of -8 h: every caption of the burn-in and of the MKV, and the still, is the one a
// start eight hours earlier gives, across the day's change.
TEST_F(CaptionClockJob, AnOffsetMovesEveryCaptionByItsAmount) {
    const fs::path input = clip("clip.mp4", 2, 10, 320, 240);
    const std::vector<std::string> common = {"--format", "%Y-%m-%d %H:%M:%S", "--scale", "0.5"};
    const auto job = [&](std::vector<std::string> extra, const std::string& out) {
        auto args = common;
        args.insert(args.end(), extra.begin(), extra.end());
        args.insert(args.end(), {path_to_utf8(input), path_to_utf8(dir_ / out)});
        const auto r = run_job(args);
        EXPECT_EQ(r.status, 0) << r.output;
        return dir_ / out;
    };
    struct Case {
        const char* offset;
        const char* start;
        const char* shifted;  // the start plus the offset
    } cases[] = {
        {"-08:00:00", "2025-08-07 02:01:00", "2025-08-06 18:01:00"},
        {"+1 天 -08:00:00", "2025-08-31 20:00:00", "2025-09-01 12:00:00"},
        {"-1 00:00:30", "2025-03-01 00:00:10", "2025-02-27 23:59:40"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        const auto corrected = job({"--start", c.start, "--offset", c.offset}, "corrected.mp4");
        const auto moved = job({"--start", c.shifted}, "moved.mp4");
        // The same frames as the moved start's, and not those of the start uncorrected.
        const auto uncorrected = job({"--start", c.start}, "as.mp4");
        for (const int frame : {0, 7, 19}) {
            SCOPED_TRACE(frame);
            const auto picture = test::grey_frame(corrected, frame);
            const double same =
                test::grey_difference(picture, test::grey_frame(moved, frame), 320, 0, 240);
            EXPECT_LT(same, 0.05);
            EXPECT_GT(
                test::grey_difference(picture, test::grey_frame(uncorrected, frame), 320, 0, 240),
                same + 0.1);
        }

        const auto soft =
            caption_texts(job({"--mkv", "--start", c.start, "--offset", c.offset}, "c.mkv"));
        ASSERT_EQ(soft.size(), 3u);
        EXPECT_EQ(soft, caption_texts(job({"--mkv", "--start", c.shifted}, "m.mkv")));
        EXPECT_EQ(soft.front(), c.shifted);

        const auto still =
            job({"--start", c.start, "--offset", c.offset, "--still", "1.5"}, "c.png");
        const auto still_moved = job({"--start", c.shifted, "--still", "1.5"}, "m.png");
        EXPECT_EQ(test::grey_frame(still, 0), test::grey_frame(still_moved, 0));
    }
    const auto bad =
        run_job({"--offset", "-8 小时", path_to_utf8(input), path_to_utf8(dir_ / "bad.mp4")});
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.output.rfind("参数错误: 参数设置不正确: 时间校正应为", 0), 0u) << bad.output;
}

// Both outputs are given the creation time of their first caption (a range's first frame), as
// a UTC instant in the zone the reading used, so "读取拍摄时间" on the output gives it back.
TEST_F(CaptionClockJob, AnOutputsCreationTimeIsItsFirstCaption) {
    const test::ScopedTimeZone zone("CST-8");
    const fs::path input = clip("clip.mp4", 4, 10);
    struct Case {
        const char* name;
        std::vector<std::string> args;
        const char* creation_time;  // as FFmpeg reads it back
        const char* read_back;      // the capture time read from the output
        bool camera_local;
    } cases[] = {
        {"burn-in",
         {"--start", "2025-08-07 14:01:00"},
         "2025-08-07T06:01:00.000000Z",
         "2025-08-07 14:01:00",
         false},
        {"a range and a correction",
         {"--start", "2025-08-07 14:01:00", "--offset", "-08:00:00", "--from", "2"},
         "2025-08-06T22:01:02.000000Z",
         "2025-08-07 06:01:02",
         false},
        {"MKV a day on",
         {"--mkv", "--start", "2025-08-07 14:01:00", "--offset", "+1 天"},
         "2025-08-08T06:01:00.000000Z",
         "2025-08-08 14:01:00",
         false},
        {"the camera's local time",
         {"--start", "2025-08-07 14:01:00", "--camera-local-time"},
         "2025-08-07T14:01:00.000000Z",
         "2025-08-07 14:01:00",
         true},
        {"MKV, the camera's local time",
         {"--mkv", "--start", "2025-08-07 14:01:00", "--camera-local-time"},
         "2025-08-07T14:01:00.000000Z",
         "2025-08-07 14:01:00",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool mkv = c.args.front() == "--mkv";
        const fs::path out = dir_ / (mkv ? "out.mkv" : "out.mp4");
        auto args = c.args;
        args.insert(args.end(), {"--format", "%H:%M:%S", path_to_utf8(input), path_to_utf8(out)});
        const auto r = run_job(args);
        ASSERT_EQ(r.status, 0) << r.output;
        EXPECT_EQ(test::ffprobe_text({"-show_entries", "format_tags=creation_time", "-of",
                                      "default=nw=1:nk=1", path_to_utf8(out)}),
                  std::string(c.creation_time) + "\n");
        std::vector<std::string> again = {"--capture-time", "--format", "%H:%M:%S", "--still", "0"};
        if (c.camera_local) {
            again.push_back("--camera-local-time");
        }
        again.insert(again.end(), {path_to_utf8(out), path_to_utf8(dir_ / "again.png")});
        const auto read = run_job(again);
        ASSERT_EQ(read.status, 0) << read.output;
        EXPECT_EQ(read.output.rfind(std::string("起始时间: ") + c.read_back + "（来自创建时间", 0),
                  0u)
            << read.output;
    }
}

}  // namespace
}  // namespace vt
