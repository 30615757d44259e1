#include <ft2build.h>
#include <gtest/gtest.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <system_error>

#include "base/log.hpp"
#include "base/owner_mark.hpp"
#include "base/paths.hpp"
#include "base/strings.hpp"
#include "base/utf8.hpp"
#include "export/ass_writer.hpp"
#include "export/job.hpp"
#include "export/mkv_job.hpp"
#include "ffmpeg/ffmpeg_commands.hpp"
#include "ffmpeg/ffmpeg_locator.hpp"
#include "media/media_info.hpp"
#include "media/video_facts.hpp"
#include "tests/support/job_fixture.hpp"
#include "tests/support/test_support.hpp"
#include "tests/support/video_reference.hpp"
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
    const auto text = test::program_output({"ffmpeg", "-v", "error", "-i", path_to_utf8(file),
                                            "-map", stream, "-c", "copy", "-f", "framemd5", "-"});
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

// A dialogue line with its tag blocks' contents dropped but the first tag's name kept:
// "{\\pos(1,2)}{\\fsp0.2}a" becomes "{\\pos()}a".
std::string without_tag_values(const std::string& line) {
    std::string out;
    bool first = true;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] != '{') {
            out.push_back(line[i]);
            continue;
        }
        const std::size_t end = line.find('}', i);
        if (end == std::string::npos) {
            out.append(line.substr(i));
            break;
        }
        if (first) {
            const std::size_t open = line.find('(', i);
            out.append(line.substr(i, (open < end ? open + 1 : end) - i))
                .append(open < end ? ")}" : "}");
            first = false;
        }
        i = end;
    }
    return out;
}

// A face's whole height over its em as its OS/2 table gives it (usWinAscent + usWinDescent).
double win_height_per_em(const fs::path& file, int index = 0) {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    double ratio = 0;
    if (FT_Init_FreeType(&library) == 0) {
        if (FT_New_Face(library, path_to_utf8(file).c_str(), index, &face) == 0) {
            if (const auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2))) {
                ratio = double(os2->usWinAscent + os2->usWinDescent) / face->units_per_EM;
            }
            FT_Done_Face(face);
        }
        FT_Done_FreeType(library);
    }
    EXPECT_GT(ratio, 0) << path_to_utf8(file);
    return ratio;
}

std::size_t code_points(std::string_view s) {
    return static_cast<std::size_t>(std::count_if(s.begin(), s.end(), starts_code_point));
}

DateTime start_time() {
    return DateTime{2025, 8, 7, 14, 1, 0, 0, std::nullopt};
}

// A clock at the video's own pace from start_time().
CaptionClock start_clock() {
    CaptionClock clock;
    clock.start = start_time();
    return clock;
}

class MkvJob : public test::JobFixture {
protected:
    JobRequest request(const fs::path& input, const fs::path& output) const {
        JobRequest r;
        r.input_path = input;
        r.output_path = output;
        r.clock.start = start_time();
        r.pattern = "%Y-%m-%d %H:%M:%S";
        r.position = {20, 40};
        r.scale = 1.0;
        r.stroke_width = 2;
        r.output_mode = OutputMode::Mkv;
        return r;
    }

    // Names of the files the job left in its temporary folder.
    std::vector<std::string> leftovers() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(environment_.temp_dir)) {
            names.push_back(path_to_utf8(entry.path().filename()));
        }
        return names;
    }

    // Three seconds of 64 x 48 at 10 fps with sound.
    static test::ClipRecipe clip_3s() {
        test::ClipRecipe recipe;
        recipe.width = 64;
        recipe.height = 48;
        recipe.fps = 10;
        recipe.seconds = 3.0;
        recipe.audio = true;
        return recipe;
    }

    // The subtitle track `stream` of `file`, as an ASS file FFmpeg extracts from it.
    std::string caption_track(const fs::path& file, const std::string& stream = "0:s:0") const {
        const auto extracted = dir_ / "extracted.ass";
        test::program_output({"ffmpeg", "-v", "error", "-y", "-i", path_to_utf8(file), "-map",
                              stream, "-c", "copy", path_to_utf8(extracted)});
        return read_text(extracted);
    }
};

TEST_F(MkvJob, OneCaptionPerSecondMuxedAsDefaultChineseTrack) {
    const auto input = test::shared_clip("m105.mp4", 64, 48, 10, 10.5, false);
    const auto output = dir_ / "out.mkv";
    settings_.style.face.file = test::dejavu_sans();
    settings_.text.custom_text = "cam{1}";
    settings_.style.color = Bgr{0, 128, 255};
    JobRequest r = request(input, output);
    r.scale = 1.5;  // point size 0: the size comes from the scale the job read at its start
    const auto stats = run(r);

    EXPECT_EQ(message(), (UserMessage{UserMessage::Info, "完成",
                                      "MKV 内封完成！\n保存至: " + path_to_utf8(output)}));
    EXPECT_EQ(observer_.running, (std::vector<bool>{true, false}));
    EXPECT_EQ(observer_.progress.back(), 0);
    EXPECT_EQ(stats.frames, 11);

    // The subtitle file was named ts_<seconds>.ass in a folder of the job's own in the temporary
    // folder, which names this process as its owner, and both are gone.
    EXPECT_EQ(stats.ass_path.parent_path().parent_path(), environment_.temp_dir);
    EXPECT_EQ(
        path_to_utf8(stats.ass_path.parent_path().filename())
            .rfind(std::string(JOB_FOLDER_PREFIX) + owner_mark_text(this_process_mark()) + "-", 0),
        0u);
    EXPECT_EQ(path_to_utf8(stats.ass_path.filename()).rfind("ts_", 0), 0u);
    EXPECT_FALSE(fs::exists(stats.ass_path.parent_path()));
    EXPECT_EQ(leftovers(), std::vector<std::string>{});

    // The track: style from the font's family name, its size the scale's em (48 px) as the
    // face's whole height (OS/2 winAscent + winDescent, which players scale to), one caption a
    // second, each placed with \pos on the top layer.
    const std::string ass = caption_track(output);
    EXPECT_NE(ass.find("\nPlayResX: 64\nPlayResY: 48\n"), std::string::npos);
    const double size = 48 * win_height_per_em(test::dejavu_sans());
    EXPECT_NE(ass.find("\nStyle: st_time,DejaVu Sans," + ass_number(size) +
                       ",&H0080FF&,&H000000FF,&H000000&,"),
              std::string::npos)
        << ass;
    std::vector<std::string> expected;
    std::vector<std::string> written;
    for (int i = 0; i <= 10; ++i) {
        char seconds[3];
        std::snprintf(seconds, sizeof seconds, "%02d", i);
        expected.push_back("Dialogue: 1," + ass_time(i * 1000) + "," +
                           ass_time(i == 10 ? 10500 : (i + 1) * 1000) +
                           ",st_time,,0,0,0,,{\\pos()}cam(1) 2025-08-07 14:01:" + seconds);
    }
    for (const std::string& line : dialogue_lines(ass)) {
        EXPECT_NE(line.find(",,{\\pos("), std::string::npos) << line;
        written.push_back(without_tag_values(line));
    }
    EXPECT_EQ(written, expected);
    EXPECT_EQ(test::probe_streams(
                  output, "s", "stream=codec_name:stream_disposition=default:stream_tags=language"),
              "ass,1,chi\n");

    expect_packets_copied(input, output, {"0:v"});
}

// A camera's .mov carries a timecode (data) track that Matroska refuses: it is left out, and
// everything else arrives unchanged.
TEST_F(MkvJob, CameraFileWithTimecodeTrack) {
    test::ClipRecipe recipe = clip_3s();
    recipe.timecode = "01:00:00:00";
    const auto input = dir_ / "camera.mov";
    ASSERT_TRUE(test::make_clip(input, recipe));
    ASSERT_EQ(test::probe_streams(input, "d", "stream=codec_type"), "data\n");
    const auto output = dir_ / "out.mkv";
    run(request(input, output));
    EXPECT_EQ(message().title, "完成") << message().text;
    EXPECT_EQ(test::probe_streams(output, "", "stream=codec_type"), "video\naudio\nsubtitle\n");
    EXPECT_EQ(dialogue_lines(caption_track(output)).size(), 4u);
    expect_packets_copied(input, output, {"0:v", "0:a"});
}

// The caption is the default track with language "chi"; the input's own subtitles keep their
// language and lose only the default mark (a forced mark stays). MP4's mov_text, which
// Matroska cannot hold, arrives as ASS; SubRip arrives unchanged.
TEST_F(MkvJob, InputWithItsOwnEnglishSubtitles) {
    struct Case {
        const char* name;
        const char* codec;     // the English track's codec in the input
        const char* expected;  // ffprobe of the output's subtitle tracks
        bool copied;           // the English track's packets arrive unchanged
    };
    const Case cases[] = {
        {"with_subs.mkv", "srt", "subrip,0,1,eng\nass,1,0,chi\n", true},
        {"with_subs.mp4", "mov_text", "ass,0,1,eng\nass,1,0,chi\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto input = dir_ / c.name;
        test::ClipRecipe recipe = clip_3s();
        recipe.subtitle = {"old words", c.codec, "eng", "default+forced"};
        ASSERT_TRUE(test::make_clip(input, recipe));
        ASSERT_EQ(test::probe_streams(input, "s",
                                      "stream_disposition=default,forced:stream_tags=language"),
                  "1,1,eng\n");
        const auto output = dir_ / (std::string("out_") + c.name + ".mkv");
        observer_.messages.clear();
        run(request(input, output));
        EXPECT_EQ(message().title, "完成") << message().text;
        EXPECT_EQ(test::probe_streams(output, "s",
                                      "stream=codec_name:stream_disposition=default,forced:"
                                      "stream_tags=language"),
                  c.expected);
        EXPECT_EQ(dialogue_lines(caption_track(output, "0:s:1")).size(), 4u);
        expect_packets_copied(input, output, {"0:v", "0:a"});
        if (c.copied) {
            expect_packets_copied(input, output, {"0:s:0"});
        }
    }
}

// Recordings whose length nobody wrote down: the captions still cover the whole video.
TEST_F(MkvJob, InputsWithoutAKnownLength) {
    // Without B-frames: FFmpeg cannot copy a raw H.264 stream with B-frames into Matroska at
    // all (its packets carry no presentation times).
    test::ClipRecipe recipe;
    recipe.width = 64;
    recipe.height = 48;
    recipe.fps = 10;
    recipe.seconds = 2.5;
    recipe.codec = test::ClipCodec::H264NoBFrames;
    struct Case {
        const char* name;
        bool streamed;  // written as to a pipe (a raw stream states no length anyway)
    };
    const Case cases[] = {{"raw.h264", false}, {"live.mkv", true}};
    constexpr std::int64_t clip_ms = 2500;  // 25 frames at 10 fps
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto input = dir_ / c.name;
        recipe.streamed = c.streamed;
        ASSERT_TRUE(test::make_clip(input, recipe));
        ASSERT_EQ(test::probe_streams(input, "v:0", "stream=duration"), "N/A\n");
        const auto output = dir_ / (std::string("out_") + c.name + ".mkv");
        observer_.messages.clear();
        const auto stats = run(request(input, output));
        EXPECT_EQ(message().title, "完成") << message().text;
        const auto lines = dialogue_lines(caption_track(output));
        ASSERT_EQ(lines.size(), static_cast<std::size_t>(clip_ms / 1000 + 1));
        EXPECT_EQ(stats.frames, static_cast<std::int64_t>(lines.size()));
        EXPECT_NE(lines.back().find("," + ass_time(clip_ms) + ",st_time,"), std::string::npos)
            << lines.back();
    }
}

// The times FFmpeg shows the video frames of `file` at, in display order: each frame's best
// guess, nothing for a frame it has none for (the last B-frame of an AVI it plays itself).
std::vector<std::optional<double>> played_frame_times(const fs::path& file) {
    const std::string text = test::program_output(
        {"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
         "frame=best_effort_timestamp_time", "-of", "csv=p=0", path_to_utf8(file)});
    std::istringstream in(text);
    std::vector<std::optional<double>> times;
    for (std::string line; std::getline(in, line);) {
        if (line == "N/A") {
            times.emplace_back();
        } else if (!line.empty()) {
            times.emplace_back(std::stod(line));
        }
    }
    return times;
}

// An AVI stores no presentation times, and MPEG-4 video with B-frames (as Xvid and DivX wrote
// it) reaches Matroska without them unless FFmpeg generates them (-fflags +genpts): the mux
// then fails with "unknown timestamp" and leaves a broken file. With the job every frame
// arrives, in its order, each with its time; a clip that has times keeps its packets unchanged.
TEST_F(MkvJob, AviFramesGetTheTimesMatroskaNeeds) {
    struct Case {
        const char* name;
        test::ClipCodec codec;
    };
    const Case cases[] = {
        {"bframes.avi", test::ClipCodec::Mpeg4BFrames},
        {"plain.avi", test::ClipCodec::Mpeg4},
        {"bframes.mp4", test::ClipCodec::H264},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::ClipRecipe recipe = clip_3s();
        recipe.codec = c.codec;
        const auto input = dir_ / c.name;
        ASSERT_TRUE(test::make_clip(input, recipe));
        const auto output = dir_ / (std::string(c.name) + ".mkv");
        observer_.messages.clear();
        run(request(input, output));
        EXPECT_EQ(message().title, "完成") << message().text;

        // Every packet has a time, and the frames show in the input's order at the times
        // FFmpeg gives the input's frames when it plays the AVI itself.
        const std::string pts = test::program_output({"ffprobe", "-v", "error", "-select_streams",
                                                      "v:0", "-show_entries", "packet=pts", "-of",
                                                      "csv=p=0", path_to_utf8(output)});
        EXPECT_EQ(pts.find("N/A"), std::string::npos) << pts;
        const auto before = played_frame_times(input);
        const auto after = played_frame_times(output);
        ASSERT_EQ(before.size(), static_cast<std::size_t>(recipe.fps * recipe.seconds));
        ASSERT_EQ(after.size(), before.size());
        ASSERT_TRUE(before[0] && after[0]);
        for (std::size_t i = 0; i < after.size(); ++i) {
            SCOPED_TRACE("frame " + std::to_string(i));
            ASSERT_TRUE(after[i]);
            if (before[i]) {
                EXPECT_NEAR(*after[i] - *after[0], *before[i] - *before[0], 0.0015);
            } else {
                EXPECT_GT(*after[i], *after[i - 1]);
            }
        }
        const auto shown = test::ffmpeg_all_frames(input, 64, 48);
        const auto muxed = test::ffmpeg_all_frames(output, 64, 48);
        ASSERT_EQ(muxed.size(), shown.size());
        for (std::size_t i = 0; i < shown.size(); ++i) {
            cv::Mat diff;
            cv::absdiff(shown[i], muxed[i], diff);
            EXPECT_EQ(cv::countNonZero(diff.reshape(1)), 0) << "frame " << i;
        }
        expect_packets_copied(input, output, {"0:v"});
    }

    // The same mux without generated times is what the flag saves the B-frame clip from.
    const auto input = dir_ / "bframes.avi";
    const auto ass = dir_ / "empty.ass";
    std::ofstream(ass) << "[Script Info]\nScriptType: v4.00+\n\n[Events]\nFormat: Layer, Start, "
                          "End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n";
    const auto bare = dir_ / "without_genpts.mkv";
    const auto run_bare = test::run_capturing(build_mkv_mux_cmd(
        resolve_ffmpeg_path(), input, ass, bare, read_input_info(input).streams, false));
    EXPECT_NE(run_bare.error_output.find("unknown timestamp"), std::string::npos)
        << run_bare.error_output;
}

// A recording cut off before its first frame: no length can be found, and the job says so
// instead of reporting success.
TEST_F(MkvJob, InputWithNoLengthAtAllFails) {
    set_log_path_for_testing(dir_ / "run_log.txt");
    const auto whole = dir_ / "whole.mkv";
    test::ClipRecipe recipe;
    recipe.width = 64;
    recipe.height = 48;
    recipe.fps = 10;
    recipe.seconds = 2.5;
    recipe.streamed = true;
    ASSERT_TRUE(test::make_clip(whole, recipe));
    const auto first_packet = std::stoul(
        test::program_output({"ffprobe", "-v", "error", "-show_entries", "packet=pos",
                              "-read_intervals", "%+#1", "-of", "csv=p=0", path_to_utf8(whole)}));
    const auto input = dir_ / "cut.mkv";
    {
        const std::string bytes = read_text(whole);
        std::ofstream(input, std::ios::binary) << bytes.substr(0, first_packet);
    }
    const auto output = dir_ / "out.mkv";
    run(request(input, output));
    set_log_path_for_testing({});
    EXPECT_EQ(message(),
              (UserMessage{UserMessage::Error, "错误", "处理失败：" + std::string(MKV_NO_LENGTH)}));
    EXPECT_FALSE(fs::exists(output));
    EXPECT_EQ(leftovers(), std::vector<std::string>{});
    EXPECT_NE(read_text(dir_ / "run_log.txt").find("start_processing error:\n"), std::string::npos);
}

// A phone clip turned a quarter by its display matrix. The captions are laid out for the
// picture as the MKV will show it: upright when FFmpeg keeps the rotation in Matroska, else
// as stored, and then the completion message says the orientation was lost.
TEST_F(MkvJob, RotatedPhoneClip) {
    const auto input = dir_ / "phone.mp4";
    test::ClipRecipe recipe = clip_3s();
    recipe.audio = false;
    recipe.rotation = 90;
    ASSERT_TRUE(test::make_clip(input, recipe));
    const auto output = dir_ / "out.mkv";
    run(request(input, output));

    const auto side_data =
        std::string(trim_ascii(test::probe_streams(output, "v:0", "stream_side_data=rotation")));
    const bool kept = !side_data.empty() && std::stoi(side_data) % 360 != 0;
    const std::string done = "MKV 内封完成！\n保存至: " + path_to_utf8(output);
    EXPECT_EQ(message(), (UserMessage{UserMessage::Info, "完成",
                                      kept ? done : done + "\n" + std::string(MKV_ROTATION_LOST)}));
    const auto ass = caption_track(output);
    EXPECT_NE(ass.find(kept ? "\nPlayResX: 48\nPlayResY: 64\n" : "\nPlayResX: 64\nPlayResY: 48\n"),
              std::string::npos)
        << ass;
    expect_packets_copied(input, output, {"0:v"});
    EXPECT_EQ(leftovers(), std::vector<std::string>{});
}

// A phone clip whose rotation FFmpeg cannot keep in Matroska plays as stored; its caption sits
// on the spot chosen on the upright picture, turned with the picture, so that the MKV as a
// player shows it, turned upright, has the caption at the chosen corner (bottom right here).
TEST_F(MkvJob, RotatedClipsShowTheCaptionAtTheChosenCorner) {
    for (const int rotation : {90, 180, 270}) {
        SCOPED_TRACE(rotation);
        test::ClipRecipe recipe;
        recipe.width = 320;
        recipe.height = 180;
        recipe.fps = 10;
        recipe.seconds = 1.0;
        recipe.codec = test::ClipCodec::H264NoBFrames;
        recipe.rotation = rotation;
        const auto input = dir_ / ("turned_" + std::to_string(rotation) + ".mp4");
        ASSERT_TRUE(test::make_clip(input, recipe));
        const VideoFacts facts = read_video_facts(input, FrameListing::HeadersOnly);
        const int width = facts.width();  // upright
        const int height = facts.height();
        ASSERT_EQ(width, rotation == 180 ? 320 : 180);
        const auto output = dir_ / ("turned_" + std::to_string(rotation) + ".mkv");
        JobRequest r = request(input, output);
        r.pattern = "%H:%M:%S";
        r.scale = 0.5;
        r.position = {width - 90, height - 30};
        observer_.messages.clear();
        run(r);
        EXPECT_EQ(message().title, "完成") << message().text;

        // The first frame as a player shows it, with and without the caption track.
        const auto grey = [&](bool captions) {
            std::vector<std::string> args = {"ffmpeg", "-v", "error", "-i", path_to_utf8(output)};
            if (captions) {
                args.insert(args.end(), {"-vf", "subtitles=" + path_to_utf8(output)});
            }
            args.insert(args.end(), {"-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "gray", "-"});
            return test::program_output(args);
        };
        const std::string plain = grey(false);
        const std::string shown = grey(true);
        ASSERT_EQ(plain.size(), shown.size());
        const auto side_data = std::string(
            trim_ascii(test::probe_streams(output, "v:0", "stream_side_data=rotation")));
        const bool kept = !side_data.empty() && std::stoi(side_data) % 360 != 0;
        // A kept rotation is applied by the player (and by FFmpeg here): the frame is upright.
        const int turn = kept ? 0 : facts.turn();
        const int shown_w = turn % 180 == 0 ? width : height;
        const int shown_h = turn % 180 == 0 ? height : width;
        ASSERT_EQ(plain.size(), static_cast<std::size_t>(shown_w * shown_h));
        // The caption's ink, turned upright with the picture.
        int left = width, top = height, right = -1, bottom = -1;
        for (int t = 0; t < shown_h; ++t) {
            for (int s = 0; s < shown_w; ++s) {
                const std::size_t at = static_cast<std::size_t>(t * shown_w + s);
                if (std::abs(int(static_cast<unsigned char>(plain[at])) -
                             int(static_cast<unsigned char>(shown[at]))) < 40) {
                    continue;
                }
                int u = s, v = t;
                if (turn == 90) {
                    u = shown_h - 1 - t;
                    v = s;
                } else if (turn == 180) {
                    u = shown_w - 1 - s;
                    v = shown_h - 1 - t;
                } else if (turn == 270) {
                    u = t;
                    v = shown_w - 1 - s;
                }
                left = std::min(left, u);
                top = std::min(top, v);
                right = std::max(right, u);
                bottom = std::max(bottom, v);
            }
        }
        ASSERT_GE(right, 0) << "no caption on the picture";
        EXPECT_GE(left, r.position.x - 3);
        EXPECT_LE(left, r.position.x + 8);
        EXPECT_GE(top, r.position.y - 3);
        EXPECT_LE(top, r.position.y + 12);
        EXPECT_LT(right, width);
        EXPECT_LT(bottom, height);
        EXPECT_GT(right - left, bottom - top) << "the caption does not read across the picture";
        std::printf(
            "[measured] rotation %d (%s): caption ink at (%d, %d)-(%d, %d) on the upright "
            "%dx%d picture, placed at (%d, %d)\n",
            rotation, kept ? "kept" : "lost", left, top, right, bottom, width, height, r.position.x,
            r.position.y);
    }
}

// Mux failures show FFmpeg's reason (never its banner) within 800 characters, log it whole,
// and leave neither the subtitle file nor an output the job created; an output that was there
// before is left alone.
TEST_F(MkvJob, MuxFailuresShowFfmpegsReason) {
    set_log_path_for_testing(dir_ / "run_log.txt");
    const auto short_clip = test::shared_clip("m3.mp4", 64, 48, 10, 3.0, false);
    // Matroska writes its first cluster after about five seconds of video, so a longer clip
    // meets the full disk before the end.
    // Encoded quickly (no B-frames), so that it is large enough to meet the full disk.
    test::ClipRecipe recipe;
    recipe.width = 320;
    recipe.height = 240;
    recipe.seconds = 8.0;
    recipe.audio = true;
    recipe.codec = test::ClipCodec::H264NoBFrames;
    const auto long_clip = test::shared_clip("m8_no_b.mp4", recipe);
    std::ofstream(dir_ / "file") << "not a folder";
    // A disk too small for the video (the output's folder is on it).
    const fs::path small = dir_ / path_from_utf8("小 磁盘");
    const test::SmallDisk disk(small, 64 * 1024);
    ASSERT_TRUE(disk.mounted());
    struct Case {
        const char* name;
        fs::path input;
        fs::path output;
        std::string head;    // the message's first words, after "MKV 内封失败："
        std::string reason;  // "" when FFmpeg's own wording is the reason
        bool output_stays;
    };
    const Case cases[] = {
        {".mp4 output", short_clip, dir_ / "out.mp4", "FFmpeg 失败（返回码 ",
         "Could not find tag for codec ass", false},
        // Found before FFmpeg starts: the folder for the new file cannot be written.
        {"output folder is a file", short_clip, dir_ / "file" / "out.mkv",
         "无法在保存位置写入输出文件：" + path_to_utf8(dir_ / "file") + "\n",
         std::generic_category().message(ENOTDIR), false},
        {"full disk", long_clip, small / "full.mkv",
         "磁盘空间不足：保存位置 " + path_to_utf8(small) + " 所在的磁盘已满",
         std::generic_category().message(ENOSPC), false},

    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        observer_.messages.clear();
        std::ofstream(dir_ / "run_log.txt", std::ios::trunc).flush();
        run(request(c.input, c.output));
        const auto m = message();
        EXPECT_EQ(m.kind, UserMessage::Error);
        EXPECT_EQ(m.title, "错误");
        const std::string prefix = "MKV 内封失败：" + c.head;
        ASSERT_EQ(m.text.substr(0, prefix.size()), prefix) << m.text;
        if (c.output.extension() == ".mp4") {
            // FFmpeg's words name the fault; the first line says what to do.
            EXPECT_NE(m.text.substr(0, m.text.find('\n')).find("扩展名改为 .mkv"),
                      std::string::npos)
                << m.text;
        }
        // The cause in the program's words, then the system's or FFmpeg's on lines of their
        // own.
        const auto body_at = m.text.find('\n');
        ASSERT_NE(body_at, std::string::npos) << m.text;
        const std::string body = m.text.substr(body_at + 1);
        EXPECT_FALSE(body.empty());
        EXPECT_LE(code_points(body), 900u);
        for (const char* banner : {"ffmpeg version", "configuration:", "Stream #", "Input #"}) {
            EXPECT_EQ(body.find(banner), std::string::npos) << body;
        }
        if (!c.reason.empty()) {
            EXPECT_NE(body.find(c.reason), std::string::npos) << body;
        }
        // The temporary name is never shown: FFmpeg's words name the output.
        EXPECT_EQ(m.text.find(".part-"), std::string::npos) << m.text;
        const auto log = read_text(dir_ / "run_log.txt");
        EXPECT_NE(log.find("start_processing error:\n" + m.text.substr(0, body_at)),
                  std::string::npos)
            << log;
        EXPECT_NE(log.find(body.substr(0, body.find('\n'))), std::string::npos) << log;
        EXPECT_EQ(fs::exists(fs::symlink_status(c.output)), c.output_stays);
        EXPECT_EQ(leftovers(), std::vector<std::string>{});
    }
    set_log_path_for_testing({});
}

TEST_F(MkvJob, FfmpegNotFoundLeavesNothingBehind) {
    environment_.resolve_ffmpeg = [] { return fs::path(); };
    run(request(test::shared_clip("m3.mp4", 64, 48, 10, 3.0, false), dir_ / "out.mkv"));
    EXPECT_EQ(message(),
              (UserMessage{UserMessage::Error, "错误", "未找到 FFmpeg，无法进行 MKV 内封。"}));
    EXPECT_EQ(leftovers(), std::vector<std::string>{});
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
    EXPECT_TRUE(fs::is_regular_file(dir_ / "out.mkv"));
    EXPECT_EQ(dialogue_lines(caption_track(dir_ / "out.mkv")).size(), 3u);
    EXPECT_EQ(leftovers(), std::vector<std::string>{});
    EXPECT_FALSE(flags_.stop.load());
}

TEST_F(MkvJob, SubtitleFileThatCannotBeWrittenIsAJobFailure) {
    set_log_path_for_testing(dir_ / "run_log.txt");
    environment_.temp_dir = dir_ / "no such folder";
    run(request(test::shared_clip("m3.mp4", 64, 48, 10, 3.0, false), dir_ / "out.mkv"));
    set_log_path_for_testing({});
    const auto m = message();
    EXPECT_EQ(m.title, "错误");
    // The cause in Chinese, naming the folder, rather than the system's words.
    EXPECT_EQ(m.text.rfind("处理失败：临时文件夹不存在：" + path_to_utf8(environment_.temp_dir) +
                               "\n无法写入字幕文件。",
                           0),
              0u)
        << m.text;
    EXPECT_NE(read_text(dir_ / "run_log.txt").find("start_processing error:\n"), std::string::npos);
}

#ifndef _WIN32
// A temporary folder the user may not write to, tried as the user "nobody" (root writes
// everywhere): the Chinese cause names the folder, before FFmpeg starts, and nothing is left in
// the output folder.
TEST_F(MkvJob, TemporaryFolderThatMayNotBeWrittenAsAnOrdinaryUser) {
    const auto clip = test::shared_clip("m3.mp4", 64, 48, 10, 3.0, false);
    const auto input = dir_ / "open.mp4";
    fs::copy_file(clip, input);
    fs::permissions(input, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
    const auto folder = dir_ / "open_folder";
    fs::create_directories(folder);
    fs::permissions(folder, fs::perms::all);
    const auto locked = dir_ / path_from_utf8("只读 临时");
    fs::create_directories(locked);
    fs::permissions(locked, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(dir_.path(),
                    fs::perms::owner_all | fs::perms::others_exec | fs::perms::group_exec);
    environment_.temp_dir = locked;
    const std::string text = test::as_ordinary_user([&] {
        set_log_path_for_testing(folder / "run_log.txt");
        run(request(input, folder / "out.mkv"));
        return observer_.messages.empty()
                   ? std::string("no message")
                   : observer_.messages[0].title + "|" + observer_.messages[0].text;
    });
    EXPECT_EQ(text, "错误|处理失败：无法在临时文件夹中写入字幕文件：" + path_to_utf8(locked) +
                        "\n请检查该文件夹的写入权限和磁盘空间。");
    EXPECT_EQ(fs::directory_iterator(locked), fs::directory_iterator());
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(folder)) {
        left.push_back(path_to_utf8(entry.path().filename()));
    }
    EXPECT_EQ(left, std::vector<std::string>{"run_log.txt"});
}
#endif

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
        const auto events = build_caption_events(start_clock(), "%H:%M:%S", c.duration,
                                                 c.duration_ms, live, stop, {});
        ASSERT_EQ(events.size(), c.count);
        EXPECT_EQ(events.back().start_ms, c.last_start);
        EXPECT_EQ(events.back().end_ms, c.last_end);
    }

    // The text options are read for each caption, and a stop keeps what was made.
    std::vector<int> progress;
    const auto events =
        build_caption_events(start_clock(), "%H:%M:%S", 9.0, 9000, live, stop, [&](int p) {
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

// A clock other than the video's own pace: one caption per second of the clock, split where the
// footage's clock jumps, no shorter than a frame, the captions joined end to start and each
// showing the clock at its own start (to the millisecond).
TEST(CaptionEvents, FollowTheClock) {
    LiveSettingsStore live;
    std::atomic<bool> stop{false};
    auto footage = std::make_shared<FootageClock>();
    // 10:20:30 for two seconds, then a recording from 15:00:00.
    for (int second = 0; second < 4; ++second) {
        footage->samples.push_back(
            {double(second), DateTime{2003, 5, 4, second < 2 ? 10 : 15, second < 2 ? 20 : 0,
                                      (second < 2 ? 30 : -2) + second, 0, std::nullopt}});
    }
    struct Case {
        const char* name;
        double rate;
        std::int64_t offset;
        bool footage;
        std::int64_t duration_ms;
        std::int64_t frame_micros;
        std::size_t count;
        std::vector<std::string> first_texts;
        std::string last_text;
    } cases[] = {
        {"30 minutes in 20 s at 30 fps",
         90.0,
         0,
         false,
         20'000,
         33'334,
         600,
         {"14:01:00", "14:01:03", "14:01:06"},
         "14:30:57"},
        {"slow motion and minus eight hours",
         0.125,
         -8 * 3'600'000'000LL,
         false,
         16'000,
         33'334,
         2,
         {"06:01:00", "06:01:01"},
         "06:01:01"},
        {"the footage's recordings",
         1.0,
         0,
         true,
         4'000,
         40'000,
         4,
         {"10:20:30", "10:20:31", "15:00:00"},
         "15:00:01"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CaptionClock clock = start_clock();
        clock.rate = c.rate;
        clock.offset_micros = c.offset;
        if (c.footage) {
            clock.footage = footage;
        }
        const auto events = build_caption_events(clock, "%H:%M:%S", double(c.duration_ms) / 1000,
                                                 c.duration_ms, live, stop, {}, c.frame_micros);
        ASSERT_EQ(events.size(), c.count);
        EXPECT_EQ(events.front().start_ms, 0);
        EXPECT_EQ(events.back().end_ms, c.duration_ms);
        for (std::size_t i = 0; i < events.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_LT(events[i].start_ms, events[i].end_ms);
            // The stretch began within half a millisecond of the event's rounded start.
            const std::int64_t start_us = events[i].start_ms * 1000;
            const std::string early = format_datetime(clock.at(start_us - 500), "%H:%M:%S");
            const std::string late = format_datetime(clock.at(start_us + 499), "%H:%M:%S");
            EXPECT_TRUE(events[i].text == early || events[i].text == late)
                << events[i].text << " at " << start_us << " us: " << early << " / " << late;
            if (i > 0) {
                EXPECT_EQ(events[i].start_ms, events[i - 1].end_ms);
            }
            if (i < c.first_texts.size()) {
                EXPECT_EQ(events[i].text, c.first_texts[i]);
            }
        }
        EXPECT_EQ(events.back().text, c.last_text);
    }
}

}  // namespace
}  // namespace vt
