// The frames of a video as its packets list them, on footage like users bring.

#include "media/video_frames.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <optional>
#include <utility>
#include <vector>

#include "media/media_info.hpp"
#include "tests/support/clips.hpp"
#include "tests/support/test_support.hpp"
#include "tests/support/video_reference.hpp"

namespace vt {
namespace {

namespace fs = std::filesystem;

TEST(VideoFrameList, TimesAndEndsAreEachFramesOwnAsFfmpegShowsThem) {
    struct Case {
        const char* name;
        const char* file;
        test::ClipRecipe recipe;
        double end;           // where the shown video ends, from its first frame
        double typical_rate;  // the rate most frames come at
        std::int64_t hidden;  // frames hidden by a trim (at least)
        std::int64_t promised;
    };
    const auto clip = [](test::ClipCodec codec, double seconds) {
        test::ClipRecipe s;
        s.codec = codec;
        s.seconds = seconds;
        return s;
    };
    std::vector<Case> cases = {
        {"B-frames", "b.mp4", clip(test::ClipCodec::H264, 2.0), 2.0, 25, 0, 50},
        {"HEVC in Matroska", "h.mkv", clip(test::ClipCodec::Hevc, 2.0), 2.0, 25, 0, 0},
        {"pause before the last frame", "p.mp4", clip(test::ClipCodec::H264, 3.0), 5.0, 25, 0, 75},
        {"trimmed at 2.3 s", "t.mp4", clip(test::ClipCodec::H264, 6.0), 3.72, 25, 50, 93},
    };
    cases[2].recipe.pause_before_last = 2.0;
    cases[3].recipe.trim_start = 2.3;
    test::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = dir / c.file;
        ASSERT_TRUE(test::make_clip(file, c.recipe));
        const VideoFrameList list = read_video_frame_list(file);
        const auto shown = test::video_frame_times(file);  // FFmpeg's own decoding
        ASSERT_EQ(list.times.size(), shown.size());
        ASSERT_EQ(list.durations.size(), shown.size());
        for (std::size_t i = 0; i < shown.size(); ++i) {
            EXPECT_NEAR(list.times[i] - list.times[0], shown[i], 1e-3) << "frame " << i;
        }
        ASSERT_TRUE(list.end().has_value());
        EXPECT_NEAR(*list.end() - list.times[0], c.end, c.hidden > 0 ? 0.041 : 0.0011);
        ASSERT_TRUE(list.typical_rate().has_value());
        EXPECT_NEAR(*list.typical_rate(), c.typical_rate, 0.5);
        EXPECT_GE(list.hidden_frames, c.hidden);
        EXPECT_EQ(list.hidden_frames > 0, c.hidden > 0);
        // A trim's edge frame may count as shown in the index and hidden in the packets.
        EXPECT_NEAR(static_cast<double>(list.promise.frames), static_cast<double>(c.promised),
                    c.hidden > 0 ? 1 : 0);
        EXPECT_FALSE(list.promise.cut_short);

        const HiddenStart hidden = read_hidden_start(file);
        EXPECT_EQ(hidden.frames > 0, c.hidden > 0);
        EXPECT_NEAR(hidden.seconds, c.hidden > 0 ? 2.3 : 0.0, 0.05);
        EXPECT_FALSE(is_unfinished_mp4(file));
    }
}

TEST(VideoFrameList, FilesCutShortListWhatIsThereAndUnfinishedOnesAreRecognised) {
    test::TempDir dir;
    test::ClipRecipe recipe;
    recipe.seconds = 3.0;
    recipe.audio = true;
    recipe.keep_fraction = 0.6;
    const auto cut = dir / "cut.mp4";
    ASSERT_TRUE(test::make_clip(cut, recipe));
    const VideoFrameList list = read_video_frame_list(cut);
    EXPECT_EQ(list.promise.frames, 75);  // the index at the front still lists every frame
    EXPECT_TRUE(list.promise.cut_short);
    EXPECT_GT(list.times.size(), 10u);
    EXPECT_LT(list.times.size(), 75u);
    EXPECT_TRUE(is_unfinished_mp4(cut));  // its media data runs past the end (it still opens)

    recipe.index_at_end = true;
    const auto copying = dir / "copying.mp4";
    ASSERT_TRUE(test::make_clip(copying, recipe));
    EXPECT_THROW(read_video_frame_list(copying), InputReadError);
    EXPECT_TRUE(is_unfinished_mp4(copying));

    // Not of the MP4 family, or not there: never called unfinished.
    recipe.keep_fraction = 1;
    const auto mkv = dir / "cut.mkv";
    ASSERT_TRUE(test::make_clip(mkv, recipe));
    fs::resize_file(mkv, fs::file_size(mkv) / 2);
    EXPECT_FALSE(is_unfinished_mp4(mkv));
    EXPECT_FALSE(is_unfinished_mp4(dir / "missing.mp4"));
    std::ofstream(dir / "text.mp4") << "not a video at all";
    EXPECT_FALSE(is_unfinished_mp4(dir / "text.mp4"));
}

TEST(VideoFrameList, EachContainerIsJudgedCutShortByWhatItsHeaderPromises) {
    enum Promise { Frames, Seconds, Nothing };
    struct Case {
        const char* file;
        test::ClipCodec codec;
        bool streamed;    // written as to a pipe: the header never filled in
        bool drop_index;  // every frame there, the index at the end lost
        double keep;      // share of the bytes kept
        Promise promise;
        bool cut_short;
    };
    using C = test::ClipCodec;
    const std::vector<Case> cases = {
        {"whole.mp4", C::H264, false, false, 1, Frames, false},
        {"cut.mp4", C::H264, false, false, 0.6, Frames, true},
        {"whole.mov", C::H264, false, false, 1, Frames, false},
        {"cut.mov", C::H264, false, false, 0.6, Frames, true},
        {"whole.mkv", C::H264, false, false, 1, Seconds, false},
        {"cut.mkv", C::H264, false, false, 0.6, Seconds, true},
        {"no_cues.mkv", C::H264, false, true, 1, Seconds, false},
        {"live.mkv", C::H264, true, false, 1, Nothing, false},
        {"live_cut.mkv", C::H264, true, false, 0.6, Nothing, false},
        {"whole.webm", C::Vp9, false, false, 1, Seconds, false},
        {"cut.webm", C::Vp9, false, false, 0.6, Seconds, true},
        {"whole.avi", C::Mpeg4, false, false, 1, Frames, false},
        {"cut.avi", C::Mpeg4, false, false, 0.6, Frames, true},
        {"no_idx1.avi", C::Mpeg4, false, true, 1, Frames, false},
        {"streamed_cut.avi", C::Mpeg4, true, false, 0.6, Nothing, false},
    };
    test::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        test::ClipRecipe recipe;
        recipe.seconds = 3.0;  // 75 frames
        recipe.codec = c.codec;
        recipe.audio = true;
        recipe.streamed = c.streamed;
        recipe.drop_index = c.drop_index;
        recipe.keep_fraction = c.keep;
        const auto file = dir / c.file;
        ASSERT_TRUE(test::make_clip(file, recipe));
        const VideoFrameList list = read_video_frame_list(file);
        // The list holds what FFmpeg itself shows of the file.
        const auto shown = test::video_frame_times(file);
        EXPECT_NEAR(static_cast<double>(list.times.size()), static_cast<double>(shown.size()), 1);
        if (c.keep < 1) {
            EXPECT_GT(list.times.size(), 20u);
            EXPECT_LT(list.times.size(), 65u);
        } else {
            EXPECT_EQ(list.times.size(), 75u);
        }
        const FilePromise& p = list.promise;
        EXPECT_EQ(p.cut_short, c.cut_short);
        switch (c.promise) {
            case Frames:
                // AVI counts a frame slot more than frames when its first frame is late.
                EXPECT_NEAR(static_cast<double>(p.frames), 75, 1);
                EXPECT_EQ(p.seconds, 0);
                break;
            case Seconds:
                EXPECT_EQ(p.frames, 0);
                EXPECT_NEAR(p.seconds, 3.0, 0.05);
                break;
            case Nothing:
                EXPECT_EQ(p.frames, 0);
                EXPECT_EQ(p.seconds, 0);
                break;
        }
        // Where the data ends: the end of the last frame or sound packet there is.
        ASSERT_TRUE(list.end().has_value());
        EXPECT_GE(p.seconds_present + 1e-6, *list.end());
        EXPECT_LT(p.seconds_present, *list.end() + 0.3);
    }
}

// The rule both readers of an AVI's header go by, at its edges: the count is believed only when
// the file could hold a chunk header for every slot, and the data is cut short only when it
// ends more than a slot early.
TEST(AviHeaderPromise, TheCountIsBelievedOnlyWhenTheFileCouldHoldIt) {
    struct Case {
        const char* name;
        std::int64_t header_frames;
        std::int64_t last_slot;
        bool believed;
        bool cut_short;
    };
    // 800 bytes hold the chunk headers of 100 frames.
    const Case cases[] = {
        {"every slot there", 100, 99, true, false},
        {"the last slot missing", 100, 98, true, true},
        {"a third of the slots", 100, 33, true, true},
        {"a placeholder larger than the file", 101, 99, false, false},
        {"a recorder that never wrote it", 0, 99, false, false},
        {"no times", 1, 0, true, false},
    };
    test::TempDir dir;
    const auto file = dir / "header.avi";
    std::ofstream(file, std::ios::binary) << std::string(800, 'x');
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FilePromise promise;
        promise.frames = -7;  // what the caller had: kept when the count is not believed
        take_avi_header_promise(promise, file, c.header_frames, c.last_slot);
        EXPECT_EQ(promise.frames, c.believed ? c.header_frames : -7);
        EXPECT_EQ(promise.cut_short, c.cut_short);
    }
    FilePromise missing;
    take_avi_header_promise(missing, dir / "missing.avi", 1, 0);
    EXPECT_EQ(missing.frames, 0);
}

// The rate of a video's fastest real part, from its frames' times: where a rate changes, where
// times are rounded by the container, and where a couple of frames come close together.
TEST(FastestPartRate, IsTheRateOfTheFastestRunOfFrames) {
    // `parts`: (frames, rate) one after the other; times rounded to `tick` seconds.
    struct Case {
        const char* name;
        std::vector<std::pair<int, double>> parts;
        double tick;
        std::optional<double> expected;
    };
    const std::vector<Case> cases = {
        {"30 then 15 fps", {{300, 30}, {150, 15}}, 1.0 / 15360, 30},
        {"15 then 30 fps", {{150, 15}, {300, 30}}, 1.0 / 15360, 30},
        {"29.97 fps, 90 kHz", {{600, 30000.0 / 1001}}, 1.0 / 90000, 30000.0 / 1001},
        {"30 fps in milliseconds", {{600, 30}}, 0.001, 30},
        {"25 fps with one pair a millisecond apart",
         {{100, 25}, {1, 1000}, {100, 25}},
         1.0 / 90000,
         25},
        {"60 fps, a second long, then a pause", {{60, 60}, {1, 0.2}}, 1.0 / 600, 60},
        {"three frames", {{3, 24}}, 0.001, 24},
        {"one frame", {{1, 24}}, 0.001, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> times;
        double t = 0;
        for (const auto& [frames, rate] : c.parts) {
            for (int i = 0; i < frames; ++i) {
                times.push_back(std::round(t / c.tick) * c.tick);
                t += 1.0 / rate;
            }
        }
        const auto rate = fastest_part_rate(times);
        ASSERT_EQ(rate.has_value(), c.expected.has_value());
        if (rate) {
            EXPECT_NEAR(*rate, *c.expected, 1e-9);
        }
    }
}

}  // namespace
}  // namespace vt
