#include "media/media_info.hpp"
#include "media/video_facts.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "base/paths.hpp"
#include "base/strings.hpp"
#include "tests/support/clips.hpp"
#include "tests/support/test_support.hpp"

namespace vt {
namespace {

namespace fs = std::filesystem;

// Footage as users bring it, made from one generated clip with audio.
class InputInfoRead : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new test::TempDir;
        source_ = *dir_ / "p3.mp4";
        test::ClipRecipe clip;
        clip.width = 64;
        clip.height = 48;
        clip.seconds = 3.0;
        clip.audio = true;
        ASSERT_TRUE(test::make_clip(source_, clip));
        // The same recording as cameras, phones and recorders store it.
        const auto made_as = [&clip](const char* name, const auto& change) {
            test::ClipRecipe recipe = clip;
            change(recipe);
            ASSERT_TRUE(test::make_clip(*dir_ / name, recipe));
        };
        made_as("camera.mov", [](test::ClipRecipe& r) { r.timecode = "01:00:00:00"; });
        made_as("subs.mkv", [](test::ClipRecipe& r) {
            r.subtitle = {"hello", "srt", "eng", "default"};
        });
        made_as("subs.mp4", [](test::ClipRecipe& r) {
            r.subtitle = {"hello", "mov_text", "eng", ""};
        });
        made_as("phone.mp4", [](test::ClipRecipe& r) { r.rotation = 90; });
        made_as("raw.h264", [](test::ClipRecipe& r) { r.audio = false; });
        // Matroska written as to a pipe has no length in its header, like a cut-off live capture.
        made_as("live.mkv", [](test::ClipRecipe& r) { r.streamed = true; });
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }

    static fs::path file(const char* name) { return *dir_ / name; }

    static test::TempDir* dir_;
    static fs::path source_;
};

test::TempDir* InputInfoRead::dir_ = nullptr;
fs::path InputInfoRead::source_;

std::vector<StreamKind> kinds(const InputInfo& info) {
    std::vector<StreamKind> out;
    for (const auto& s : info.streams) {
        out.push_back(s.kind);
    }
    return out;
}

// The video stream's duration as ffprobe reads it, else the container's (Matroska states only
// the latter).
double ffprobe_duration(const fs::path& file) {
    const auto probe = [&file](const char* entries) {
        return std::string(
            trim_ascii(test::ffprobe_text({"-select_streams", "v:0", "-show_entries", entries,
                                           "-of", "csv=p=0", path_to_utf8(file)})));
    };
    const auto stream = probe("stream=duration");
    return std::stod(stream != "N/A" ? stream : probe("format=duration"));
}

// ffprobe's rotation of the first video stream's display matrix, 0 when it has none.
int ffprobe_rotation(const fs::path& file) {
    const auto text = std::string(trim_ascii(
        test::ffprobe_text({"-select_streams", "v:0", "-show_entries", "stream_side_data=rotation",
                            "-of", "csv=p=0", path_to_utf8(file)})));
    return text.empty() ? 0 : std::stoi(text);
}

TEST_F(InputInfoRead, StreamsOfCameraAndSubtitledFiles) {
    using K = StreamKind;
    struct Case {
        const char* name;
        std::vector<StreamKind> kinds;
        int subtitle;  // index of the subtitle stream, -1 for none
        bool fits_matroska;
    };
    const Case cases[] = {
        {"camera.mov", {K::Video, K::Audio, K::Data}, -1, false},
        {"subs.mkv", {K::Video, K::Audio, K::Subtitle}, 2, true},
        {"subs.mp4", {K::Video, K::Audio, K::Subtitle}, 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto info = read_input_info(file(c.name));
        EXPECT_EQ(kinds(info), c.kinds);
        EXPECT_EQ(info.video_stream, 0);
        EXPECT_EQ(info.streams[0].codec, "h264");
        EXPECT_TRUE(info.streams[0].fits_matroska);
        EXPECT_TRUE(info.streams[1].fits_matroska);
        EXPECT_EQ(info.rotation, 0);
        EXPECT_EQ(info.display_width(), 64);
        EXPECT_EQ(info.display_height(), 48);
        ASSERT_TRUE(info.duration.has_value());
        EXPECT_NEAR(*info.duration, ffprobe_duration(file(c.name)), 0.001);
        if (c.subtitle >= 0) {
            const auto& s = info.streams[c.subtitle];
            EXPECT_TRUE(s.text_subtitle);
            EXPECT_EQ(s.fits_matroska, c.fits_matroska);
            const auto marked = test::ffprobe_text({"-select_streams", "s:0", "-show_entries",
                                                    "stream_disposition=default", "-of", "csv=p=0",
                                                    file(c.name).string()});
            EXPECT_EQ(s.default_track, marked == "1\n");
            EXPECT_EQ(s.language, "eng");
        }
    }
    EXPECT_FALSE(read_input_info(file("camera.mov")).streams[2].fits_matroska);
}

TEST_F(InputInfoRead, RotatedPhoneClipShowsUpright) {
    const auto info = read_input_info(file("phone.mp4"));
    const int tagged = ffprobe_rotation(file("phone.mp4"));
    EXPECT_EQ(info.rotation, ((tagged % 360) + 360) % 360);
    EXPECT_EQ(info.rotation % 180, 90);
    EXPECT_EQ(info.coded_width, 64);
    EXPECT_EQ(info.coded_height, 48);
    EXPECT_EQ(info.display_width(), 48);
    EXPECT_EQ(info.display_height(), 64);
}

TEST_F(InputInfoRead, FilesWithoutAStatedLengthAreMeasuredByTheirPackets) {
    const double expected = *read_input_info(source_).duration;
    for (const char* name : {"raw.h264", "live.mkv"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(read_input_info(file(name)).duration.has_value());
        const auto measured = video_duration_from_packets(file(name));
        ASSERT_TRUE(measured.has_value());
        EXPECT_NEAR(*measured, expected, 0.002);
    }
    EXPECT_NEAR(*video_duration_from_packets(source_), expected, 0.002);
}

// Names that FFmpeg would otherwise take for an address or a list of files are read as the
// files they are, also when given relative to the working folder.
TEST_F(InputInfoRead, NamesThatLookLikeProtocolsAreFiles) {
    const fs::path home = fs::current_path();
    fs::current_path(dir_->path());
    struct Restore {
        fs::path home;
        ~Restore() { fs::current_path(home); }
    } restore{home};
    for (const char* name : {"concat:clip.mp4", "http:clip.mp4", "-odd:name.mp4"}) {
        SCOPED_TRACE(name);
        fs::copy_file(source_, name);
        EXPECT_EQ(read_input_info(name).video_stream, 0);
        EXPECT_TRUE(read_video_facts(name, FrameListing::HeadersOnly).times.video_start);
        EXPECT_TRUE(video_duration_from_packets(name).has_value());
    }
}

TEST_F(InputInfoRead, FilesThatAreNotMediaAreRefused) {
    const auto text = file("notes.txt");
    std::ofstream(text) << "just words";
    for (const auto& path : {text, file("missing.mp4")}) {
        SCOPED_TRACE(path);
        EXPECT_THROW(read_input_info(path), InputReadError);
        EXPECT_THROW(video_duration_from_packets(path), InputReadError);
        EXPECT_THROW(read_video_facts(path, FrameListing::HeadersOnly), InputReadError);
    }
}

// ---- stream times ------------------------------------------------------------------------

// A 2 s video that starts 0.5 s after 3 s of sound, in the containers users bring, and a raw
// stream that states no time at all.
TEST(MediaTimes, ReadFromClipsWithALateVideo) {
    test::TempDir dir;
    struct Case {
        const char* name;
        double delay;
        std::optional<double> end;  // from the file's start
    };
    const Case cases[] = {
        {"late.mp4", 0.5, 2.5},
        {"late.mkv", 0.5, 2.5},  // the end comes from the stream's DURATION tag
        {"late.ts", 0.5, 2.5},   // the file's time line starts at 1.4 s, not 0
        {"raw.h264", 0.0, std::nullopt},
    };
    test::ClipRecipe recipe;
    recipe.width = 64;
    recipe.height = 48;
    recipe.seconds = 2;
    recipe.audio = true;
    recipe.audio_seconds = 3;
    recipe.video_delay = 0.5;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto clip = dir / c.name;
        if (clip.extension() == ".h264") {
            test::ClipRecipe plain;
            plain.width = 64;
            plain.height = 48;
            ASSERT_TRUE(test::make_clip(clip, plain));
        } else {
            ASSERT_TRUE(test::make_clip(clip, recipe));
        }
        for (const auto listing : {FrameListing::HeadersOnly, FrameListing::EveryFrame}) {
            SCOPED_TRACE(listing == FrameListing::HeadersOnly ? "headers" : "every frame");
            const MediaTimes t = read_video_facts(clip, listing).times;
            // Sound formats prime their decoder: the audio may start a few milliseconds early.
            EXPECT_NEAR(t.video_delay(), c.delay, 0.03);
            ASSERT_EQ(t.video_end_from_file_start().has_value(), c.end.has_value());
            if (c.end) {
                EXPECT_NEAR(*t.video_end_from_file_start(), *c.end, 0.03);
            }
        }
    }
}

}  // namespace
}  // namespace vt
