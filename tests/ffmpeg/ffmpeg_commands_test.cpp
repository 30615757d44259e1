/*
 * Compares, argument by argument, the FFmpeg command lines built for the burn-in encode, the
 * Matroska mux and the single still; the tests start no process themselves. Expected encode lines
 * are put together from shared pieces in the order the builder must emit them: inputs and maps,
 * video filters, codec options, colour tags or creation time, container flags, then progress and
 * the output path. Order matters because FFmpeg applies an option to the next input or output
 * named after it. Tables of named cases drive the tests, so one changed shared piece shifts the
 * expectation of many cases at once.
 */
#include "ffmpeg/ffmpeg_commands.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include <limits>

#include "base/paths.hpp"

namespace vt {
namespace {

using Args = std::vector<std::string>;

// The front part of each encode line, with the raw frames on standard input as input 0 and the
// source clip as input 1. Size and rate stand before the first "-i" because raw video has no
// header to tell them. The "?" in "1:a?" lets a clip without sound pass instead of failing. The
// last six elements run from the clip's "-i" to the end; the timing test inserts at that offset,
// so adding or removing an argument there breaks it.
Args head(const std::string& size, const std::string& rate) {
    return {"/opt/ff/ffmpeg",
            "-y",
            "-hide_banner",
            "-loglevel",
            "error",
            "-f",
            "rawvideo",
            "-pix_fmt",
            "bgr24",
            "-s",
            size,
            "-r",
            rate,
            "-i",
            "-",
            "-i",
            "/in/clip one.mov",
            "-map",
            "0:v:0",
            "-map",
            "1:a?"};
}

// Takes the first list by value, so the shared constants stay unchanged when a longer line is
// built from them.
Args concat(Args a, const Args& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Expected for .mp4, .mov, .m4v and .mkv, and also for a path without an extension, which makes
// libx264 the fallback.
const Args X264 = {"-c:v",     "libx264", "-preset", "veryfast", "-crf", "23",
                   "-pix_fmt", "yuv420p", "-c:a",    "aac",      "-b:a", "192k"};
// Expected for .avi in either letter case. No "-pix_fmt" and no padding belong to it, also when
// the size is odd.
const Args MPEG4 = {"-c:v", "mpeg4", "-q:v", "4", "-c:a", "mp3", "-b:a", "192k"};
// libx264 when the video is delayed: its frames passed through at 90 kHz.
const Args X264_DELAYED = {"-c:v",     "libx264",     "-preset",
                           "veryfast", "-crf",        "23",
                           "-pix_fmt", "yuv420p",     "-enc_time_base:v",
                           "1:90000",  "-fps_mode:v", "passthrough",
                           "-c:a",     "aac",         "-b:a",
                           "192k"};
// Expected for .mp4, .mov and .m4v but not for .mkv, .avi or a missing extension; it moves the
// index to the front of the file, which is a matter of the MP4 family.
const Args FASTSTART = {"-movflags", "+faststart"};
// Rounds each side up to an even number, since yuv420p in libx264 needs even sides: 641x361
// becomes 642x362, while 640 stays 640. The "-s" value keeps the odd size, because that is the
// size of the raw frames coming in.
const Args PAD = {"-vf", "pad=ceil(iw/2)*2:ceil(ih/2)*2"};

struct EncodeCase {
    const char* name;
    // Its extension alone selects the codec and the container flags in these cases; "/out.d/a"
    // checks that a dot in a folder name is not taken for an extension.
    std::string output;
    int width;
    int height;
    // Zero, negative and NaN rates are all expected to come out as "25.0", so a clip with an
    // unreadable rate still gives a usable command.
    double fps;
    Args expected;
};

TEST(FfmpegCommands, EncodeCommandIsExactForEveryContainer) {
    const std::vector<EncodeCase> cases = {
        {"mp4", "/out/a.mp4", 1920, 1080, 25.0,
         concat(concat(concat(head("1920x1080", "25.0"), X264), FASTSTART),
                {"-progress", "pipe:1", "/out/a.mp4"})},
        {"mov", "/out/a.mov", 640, 360, 30.0,
         concat(concat(concat(head("640x360", "30.0"), X264), FASTSTART),
                {"-progress", "pipe:1", "/out/a.mov"})},
        {"m4v", "/out/a.m4v", 640, 360, 30.0,
         concat(concat(concat(head("640x360", "30.0"), X264), FASTSTART),
                {"-progress", "pipe:1", "/out/a.m4v"})},
        {"upper-case MP4", "/out/A.MP4", 640, 360, 24.0,
         concat(concat(concat(head("640x360", "24.0"), X264), FASTSTART),
                {"-progress", "pipe:1", "/out/A.MP4"})},
        {"avi", "/out/a.avi", 640, 360, 25.0,
         concat(concat(head("640x360", "25.0"), MPEG4), {"-progress", "pipe:1", "/out/a.avi"})},
        {"upper-case AVI", "/out/a.AVI", 640, 360, 25.0,
         concat(concat(head("640x360", "25.0"), MPEG4), {"-progress", "pipe:1", "/out/a.AVI"})},
        {"mkv", "/out/a.mkv", 640, 360, 25.0,
         concat(concat(head("640x360", "25.0"), X264), {"-progress", "pipe:1", "/out/a.mkv"})},
        {"no extension", "/out.d/a", 640, 360, 25.0,
         concat(concat(head("640x360", "25.0"), X264), {"-progress", "pipe:1", "/out.d/a"})},
        {"fps 0 becomes 25", "/out/a.mkv", 640, 360, 0.0,
         concat(concat(head("640x360", "25.0"), X264), {"-progress", "pipe:1", "/out/a.mkv"})},
        {"negative fps", "/out/a.mkv", 640, 360, -3.0,
         concat(concat(head("640x360", "25.0"), X264), {"-progress", "pipe:1", "/out/a.mkv"})},
        {"NaN fps", "/out/a.mkv", 640, 360, std::numeric_limits<double>::quiet_NaN(),
         concat(concat(head("640x360", "25.0"), X264), {"-progress", "pipe:1", "/out/a.mkv"})},
        {"NTSC rate", "/out/a.mkv", 640, 360, 30000.0 / 1001.0,
         concat(concat(head("640x360", "29.97002997002997"), X264),
                {"-progress", "pipe:1", "/out/a.mkv"})},
        {"odd size pads for libx264", "/out/a.mp4", 641, 361, 25.0,
         concat(concat(concat(concat(head("641x361", "25.0"), PAD), X264), FASTSTART),
                {"-progress", "pipe:1", "/out/a.mp4"})},
        {"odd height only", "/out/a.mkv", 640, 361, 25.0,
         concat(concat(concat(head("640x361", "25.0"), PAD), X264),
                {"-progress", "pipe:1", "/out/a.mkv"})},
        {"mpeg4 takes odd sizes", "/out/a.avi", 641, 361, 25.0,
         concat(concat(head("641x361", "25.0"), MPEG4), {"-progress", "pipe:1", "/out/a.avi"})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Timing, colour, creation time and field order are left to their defaults here, which
        // must add nothing to the line.
        EXPECT_EQ(build_ffmpeg_pipe_encode_cmd("/opt/ff/ffmpeg", "/in/clip one.mov", c.output,
                                               c.width, c.height, c.fps),
                  c.expected);
    }
}

// The timing values are, in order, the video's delay, the optional end of the picture and the
// optional start of a part, all in seconds. A delay goes into the filter chain, while end and
// start become input options of the clip.
TEST(FfmpegCommands, TimingCutsTheSoundAtThePicturesEndAndDelaysTheVideo) {
    // The audio input gets "-t" just before it; the delay is a filter after any padding.
    const auto with_cut = [](const std::string& size, const std::string& end) {
        Args a = head(size, "25.0");
        // Six from the end is the clip's "-i". An input option acts on the next input only, so
        // placed one pair later "-t" would no longer limit the clip but the output.
        a.insert(a.end() - 6, {"-t", end});
        return a;
    };
    struct TimingCase {
        const char* name;
        std::string output;
        int width;
        EncodeTiming timing;
        Args expected;
    };
    // The libx264 cases switch to a 1/90000 time base before shifting, so that a delay need not be
    // a whole number of frames: 0.05 s is 4500 ticks there, but 1.25 ticks at 1/25. The mpeg4 case
    // has no such switch and shifts in the time base it is given. The end is passed on unchanged
    // next to a delay: {0.5, 3.52} gives "-t 3.52".
    const std::vector<TimingCase> cases = {
        {"sound cut at the video's end",
         "/out/a.mkv",
         640,
         {0.0, 5.0},
         concat(concat(with_cut("640x360", "5.0"), X264), {"-progress", "pipe:1", "/out/a.mkv"})},
        {"video half a second late",
         "/out/a.mkv",
         640,
         {0.5, 3.52},
         concat(
             concat(concat(with_cut("640x360", "3.52"), {"-vf", "settb=1/90000,setpts=PTS+0.5/TB"}),
                    X264_DELAYED),
             {"-progress", "pipe:1", "/out/a.mkv"})},
        {"a delay below one frame is kept to the microsecond",
         "/out/a.mp4",
         640,
         {0.05, 2.0},
         concat(
             concat(concat(with_cut("640x360", "2.0"), {"-vf", "settb=1/90000,setpts=PTS+0.05/TB"}),
                    concat(X264_DELAYED, FASTSTART)),
             {"-progress", "pipe:1", "/out/a.mp4"})},
        {"delay after the padding",
         "/out/a.mp4",
         641,
         {0.25, std::nullopt},
         concat(
             concat(concat(head("641x360", "25.0"), {"-vf",
                                                     "pad=ceil(iw/2)*2:ceil(ih/2)*2,settb=1/90000,"
                                                     "setpts=PTS+0.25/TB"}),
                    concat(X264_DELAYED, FASTSTART)),
             {"-progress", "pipe:1", "/out/a.mp4"})},
        {"mpeg4: delay without padding",
         "/out/a.avi",
         641,
         {0.04, 2.0},
         concat(concat(concat(with_cut("641x360", "2.0"), {"-vf", "setpts=PTS+0.04/TB"}), MPEG4),
                {"-progress", "pipe:1", "/out/a.avi"})},
        {"a part: the sound from its first frame, as long as the part",
         "/out/a.mkv",
         640,
         {0.0, 4.5, 2.04},
         concat(concat(
                    [] {
                        Args a = head("640x360", "25.0");
                        // "-t" is a length and not an end point, so a part from 2.04 to 4.5 gives
                        // 4.5 - 2.04 = 2.46. Passing 4.5 would let the sound run on past the part.
                        a.insert(a.end() - 6, {"-ss", "2.04", "-t", "2.46"});
                        return a;
                    }(),
                    X264),
                {"-progress", "pipe:1", "/out/a.mkv"})},
        {"no delay and unknown end: the plain line",
         "/out/a.mkv",
         640,
         {0.0, std::nullopt},
         concat(concat(head("640x360", "25.0"), X264), {"-progress", "pipe:1", "/out/a.mkv"})},
        {"unusable values are left out",
         "/out/a.mkv",
         640,
         {std::numeric_limits<double>::quiet_NaN(), -1.0},
         concat(concat(head("640x360", "25.0"), X264), {"-progress", "pipe:1", "/out/a.mkv"})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Height is fixed at 360 and the rate at 25, so padding depends on the width alone: 641
        // brings it in for libx264, 640 does not.
        EXPECT_EQ(build_ffmpeg_pipe_encode_cmd("/opt/ff/ffmpeg", "/in/clip one.mov", c.output,
                                               c.width, 360, 25.0, c.timing),
                  c.expected);
    }
}

// Each description field that is filled in becomes one option pair, and an empty one is left out
// rather than written as an empty value, which FFmpeg would reject.
TEST(FfmpegCommands, TheInputsColourDescriptionIsWrittenIntoTheOutput) {
    struct ColourCase {
        const char* name;
        // The fields are given by position: primaries, transfer, matrix, range. Swapping two of
        // them still compiles, as they are all strings.
        EncodeColour colour;
        Args tags;
    };
    const std::vector<ColourCase> cases = {
        {"HLG",
         {"bt2020", "arib-std-b67", "bt2020nc", "tv"},
         {"-color_primaries", "bt2020", "-color_trc", "arib-std-b67", "-colorspace", "bt2020nc",
          "-color_range", "tv"}},
        {"PQ, range unstated",
         {"bt2020", "smpte2084", "bt2020nc", ""},
         {"-color_primaries", "bt2020", "-color_trc", "smpte2084", "-colorspace", "bt2020nc"}},
        {"only a matrix", {"", "", "bt709", ""}, {"-colorspace", "bt709"}},
        {"untagged", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The tags belong after the codec options. An .mkv output is used so that no container
        // flags stand between them and the progress option.
        EXPECT_EQ(build_ffmpeg_pipe_encode_cmd("/opt/ff/ffmpeg", "/in/clip one.mov", "/out/a.mkv",
                                               640, 360, 25.0, {}, c.colour),
                  concat(concat(concat(head("640x360", "25.0"), X264), c.tags),
                         {"-progress", "pipe:1", "/out/a.mkv"}));
    }
}

// Interlaced frames go out interlaced, in their own field order and flagged so: the frames
// marked, their colour subsampled field by field (before any padding or delay), interlaced DCT
// and motion estimation, libx264 told the order, the container's field order written.
TEST(FfmpegCommands, InterlacedFramesAreEncodedInterlacedInTheirFieldOrder) {
    // A delay of 0 must add no shift to the filters, so one table covers both the plain and the
    // delayed lines.
    struct FieldCase {
        const char* name;
        std::string output;
        int height;
        double delay;
        FieldOrder fields;
        Args expected;
    };
    // The field order is told twice, to libx264 through "tff=1" and to the container through "tt";
    // both must name the same order, or a player could show the fields in the wrong sequence.
    const Args x264_tff = {"-c:v",         "libx264",  "-preset",      "veryfast", "-crf",
                           "23",           "-pix_fmt", "yuv420p",      "-flags",   "+ildct+ilme",
                           "-x264-params", "tff=1",    "-field_order", "tt",       "-c:a",
                           "aac",          "-b:a",     "192k"};
    // The same line for bottom field first, with the options of a delayed video added after the
    // field options and before the sound's.
    Args x264_bff_delayed = {
        "-c:v",         "libx264",     "-preset",      "veryfast", "-crf",
        "23",           "-pix_fmt",    "yuv420p",      "-flags",   "+ildct+ilme",
        "-x264-params", "bff=1",       "-field_order", "bb",       "-enc_time_base:v",
        "1:90000",      "-fps_mode:v", "passthrough",  "-c:a",     "aac",
        "-b:a",         "192k"};
    // Filter order is part of the expectation: the field mark comes first, then the interlaced
    // scaling that relies on it, then padding (1081 becomes 1082) and last the shift in time. The
    // AVI case takes the flags and the field order but no libx264 parameters, and the progressive
    // case must equal the line of a call that names no field order.
    const std::vector<FieldCase> cases = {
        {"1080i, top field first, Matroska", "/out/a.mkv", 1080, 0, FieldOrder::TopFirst,
         concat(concat(concat(head("1920x1080", "25.0"), {"-vf", "setfield=tff,scale=interl=1"}),
                       x264_tff),
                {"-progress", "pipe:1", "/out/a.mkv"})},
        {"bottom field first, odd height and a delay, MP4", "/out/a.mp4", 1081, 0.5,
         FieldOrder::BottomFirst,
         concat(concat(concat(concat(head("1920x1081", "25.0"),
                                     {"-vf",
                                      "setfield=bff,scale=interl=1,"
                                      "pad=ceil(iw/2)*2:ceil(ih/2)*2,settb=1/90000,"
                                      "setpts=PTS+0.5/TB"}),
                              x264_bff_delayed),
                       FASTSTART),
                {"-progress", "pipe:1", "/out/a.mp4"})},
        {"bottom field first, AVI", "/out/a.avi", 1080, 0, FieldOrder::BottomFirst,
         concat(
             concat(head("1920x1080", "25.0"),
                    {"-vf", "setfield=bff,scale=interl=1", "-c:v", "mpeg4", "-q:v", "4", "-flags",
                     "+ildct+ilme", "-field_order", "bb", "-c:a", "mp3", "-b:a", "192k"}),
             {"-progress", "pipe:1", "/out/a.avi"})},
        {"progressive: the plain line", "/out/a.mkv", 1080, 0, FieldOrder::Progressive,
         concat(concat(head("1920x1080", "25.0"), X264), {"-progress", "pipe:1", "/out/a.mkv"})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EncodeTiming timing;
        // Only the delay is set; end and start keep their defaults, so no "-t" or "-ss" is
        // expected in these lines.
        timing.video_delay = c.delay;
        EXPECT_EQ(build_ffmpeg_pipe_encode_cmd("/opt/ff/ffmpeg", "/in/clip one.mov", c.output, 1920,
                                               c.height, 25.0, timing, {}, "", c.fields),
                  c.expected);
    }
}

// RGB-coded video has no YUV matrix to carry over: the output declares the matrix and range
// its frames are converted with, and the conversion names them; primaries and transfer stay.
TEST(FfmpegCommands, RgbCodedInputDeclaresTheMatrixItIsConvertedWith) {
    // The matrix is named explicitly because the tag written later must describe the same
    // conversion: bt601 here and smpte170m in the tags stand for the same coefficients. If one
    // changes without the other, players decode with the wrong matrix and colours shift.
    const Args convert = {"-vf", "scale=out_color_matrix=bt601:out_range=tv,format=yuv420p"};
    // Filters and codec are kept in one list, as they are adjacent in the command, while the
    // expected tags are separate because they differ from the input's description.
    struct RgbCase {
        const char* name;
        EncodeColour colour;
        std::string output;
        int width;
        Args filters_and_codec;
        Args tags;
    };
    // The input's "pc" range turns into "tv" and its "gbr" or "rgb" matrix into "smpte170m", since
    // both describe the converted frames. The grey case has no matrix name and still gets the
    // conversion, so the name is not the only trigger. For an odd width, padding follows the
    // conversion.
    const std::vector<RgbCase> cases = {
        {"H.264 RGB, full range",
         {"", "", "gbr", "pc"},
         "/out/a.mkv",
         640,
         concat(convert, X264),
         {"-colorspace", "smpte170m", "-color_range", "tv"}},
        {"VP9 gbrp tagged sRGB",
         {"bt709", "iec61966-2-1", "gbr", "pc"},
         "/out/a.mkv",
         640,
         concat(convert, X264),
         {"-color_primaries", "bt709", "-color_trc", "iec61966-2-1", "-colorspace", "smpte170m",
          "-color_range", "tv"}},
        {"grey, full range",
         {"", "", "", "pc", false},
         "/out/a.mkv",
         640,
         concat(convert, X264),
         {"-colorspace", "smpte170m", "-color_range", "tv"}},
        {"into AVI",
         {"", "", "rgb", ""},
         "/out/a.avi",
         640,
         concat(convert, MPEG4),
         {"-colorspace", "smpte170m", "-color_range", "tv"}},
        {"odd width",
         {"", "", "gbr", "pc"},
         "/out/a.mkv",
         641,
         concat({"-vf",
                 "scale=out_color_matrix=bt601:out_range=tv,format=yuv420p,"
                 "pad=ceil(iw/2)*2:ceil(ih/2)*2"},
                X264),
         {"-colorspace", "smpte170m", "-color_range", "tv"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string size = std::to_string(c.width) + "x360";
        // The output is held as a string and becomes a path in the call, so the expected last
        // argument is turned back through path_to_utf8.
        EXPECT_EQ(build_ffmpeg_pipe_encode_cmd("/opt/ff/ffmpeg", "/in/clip one.mov", c.output,
                                               c.width, 360, 25.0, {}, c.colour),
                  concat(concat(concat(head(size, "25.0"), c.filters_and_codec), c.tags),
                         {"-progress", "pipe:1", path_to_utf8(c.output)}));
    }
    // What a YUV output can carry is kept as it is.
    const EncodeColour hlg{"bt2020", "arib-std-b67", "bt2020nc", "tv"};
    // Compares the whole description at once, so a change to any one field of a YUV input would
    // fail here.
    EXPECT_EQ(output_colour(hlg), hlg);
}

// Both outputs are given the creation time asked for, as the last option before the output's
// own flags; the MKV's replaces the one the input's tags would pass on.
TEST(FfmpegCommands, TheCreationTimeIsWrittenWhenGiven) {
    const std::string when = "2025-08-07T06:01:00.000000Z";
    // One argument holds both key and value, joined by "=", as "-metadata" takes a single word
    // after it.
    const Args metadata = {"-metadata", "creation_time=" + when};
    // The MP4 case shows the time before "+faststart"; the MKV case has no container flags, so
    // there the time comes directly before the progress option.
    struct Case {
        const char* name;
        const char* output;
        Args expected;
    } cases[] = {
        {"mp4", "/out/a.mp4",
         concat(concat(concat(concat(head("640x360", "25.0"), X264), metadata), FASTSTART),
                {"-progress", "pipe:1", "/out/a.mp4"})},
        {"mkv", "/out/a.mkv",
         concat(concat(concat(head("640x360", "25.0"), X264), metadata),
                {"-progress", "pipe:1", "/out/a.mkv"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(build_ffmpeg_pipe_encode_cmd("/opt/ff/ffmpeg", "/in/clip one.mov", c.output, 640,
                                               360, 25.0, {}, {}, when),
                  c.expected);
    }
    const StreamInfo video{StreamKind::Video, "h264", true, false, false, ""};
    // In the mux line the creation time stands after "-c copy" and before the caption's own
    // options. It is a tag of the whole file, unlike "-metadata:s:s:0", which marks the first
    // subtitle stream only.
    EXPECT_EQ(build_mkv_mux_cmd("/usr/bin/ffmpeg", "/v/in.mp4", "/tmp/ts_1.ass", "/v/out.mkv",
                                {video}, false, when),
              (Args{"/usr/bin/ffmpeg",
                    "-y",
                    "-hide_banner",
                    "-loglevel",
                    "error",
                    "-i",
                    "/v/in.mp4",
                    "-i",
                    "/tmp/ts_1.ass",
                    "-map",
                    "0:0",
                    "-map",
                    "1:0",
                    "-c",
                    "copy",
                    "-metadata",
                    "creation_time=" + when,
                    "-c:s:0",
                    "ass",
                    "-disposition:s:0",
                    "default",
                    "-metadata:s:s:0",
                    "language=chi",
                    "/v/out.mkv"}));
}

// The text must be the shortest that reads back as the same number, keeps a decimal part even for
// whole values, and avoids exponents: 25 gives "25.0" and 1e16 is written out in full.
TEST(FfmpegCommands, RateIsShortestRoundTripDecimal) {
    const std::vector<std::pair<double, std::string>> cases = {
        {25.0, "25.0"},
        {30000.0 / 1001.0, "29.97002997002997"},
        {24000.0 / 1001.0, "23.976023976023978"},
        {59.94, "59.94"},
        {0.5, "0.5"},
        {1e16, "10000000000000000.0"},
    };
    for (const auto& [value, text] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(shortest_decimal(value), text);
        // Exact equality is intended: a text rounded to fewer digits, such as 29.97 for
        // 30000/1001, would be a different rate and drift away from the sound on long clips.
        EXPECT_EQ(std::stod(text), value);
    }
}

TEST(FfmpegCommands, MuxCommandMapsStreamsAndMarksTheCaption) {
    // The two flags after the codec tell whether the stream can go into Matroska as it is and
    // whether it is a text subtitle. The defaults describe an ordinary stream that can be copied.
    const auto stream = [](StreamKind kind, const char* codec, bool fits = true, bool text = false,
                           bool is_default = false) {
        return StreamInfo{kind, codec, fits, text, is_default, ""};
    };
    const StreamInfo video = stream(StreamKind::Video, "h264");
    const StreamInfo audio = stream(StreamKind::Audio, "aac");
    const StreamInfo timecode = stream(StreamKind::Data, "none", false);
    const StreamInfo srt_default = stream(StreamKind::Subtitle, "subrip", true, true, true);
    // Does not fit as it is but is text, so it is expected to be converted instead of dropped.
    const StreamInfo mov_text = stream(StreamKind::Subtitle, "mov_text", false, true);
    const StreamInfo pgs = stream(StreamKind::Subtitle, "hdmv_pgs_subtitle");
    // Marked as not fitting, yet its case expects it to be mapped: attachments are kept, while
    // data and unknown streams with the same mark are left out.
    const StreamInfo font = stream(StreamKind::Attachment, "ttf", false);
    const Args inputs = {"/usr/bin/ffmpeg",  "-y", "-hide_banner", "-loglevel", "error", "-i",
                         "/v/我的 视频.mp4", "-i", "/tmp/ts_1.ass"};
    // The index is the caption's place among the output's subtitle streams, not among all streams.
    // The three options must use the same number, or the codec, the default mark and the language
    // would land on different tracks.
    const auto caption = [](const std::string& index) {
        return Args{"-c:s:" + index,          "ass",          "-disposition:s:" + index, "default",
                    "-metadata:s:s:" + index, "language=chi", "/v/out put.mkv"};
    };
    struct Case {
        const char* name;
        std::vector<StreamInfo> streams;
        Args expected;  // after head
    };
    // Maps use the input's own numbering, so dropping stream 0 leaves "0:1" and not "0:0".
    // Subtitle options count the output's subtitles: subrip is 0, mov_text 1, PGS 2, and so the
    // caption is 3. "-c:s:1 ass" follows "-c copy" because the later, narrower option overrides
    // the copy for that one track.
    const Case cases[] = {
        {"video only", {video}, concat({"-map", "0:0", "-map", "1:0", "-c", "copy"}, caption("0"))},
        {"camera file: the timecode track is left out",
         {video, audio, timecode},
         concat({"-map", "0:0", "-map", "0:1", "-map", "1:0", "-c", "copy"}, caption("0"))},
        {"own subtitles keep their place, lose the default mark, mov_text becomes ASS",
         {video, srt_default, audio, mov_text, pgs, font},
         concat({"-map",
                 "0:0",
                 "-map",
                 "0:1",
                 "-map",
                 "0:2",
                 "-map",
                 "0:3",
                 "-map",
                 "0:4",
                 "-map",
                 "0:5",
                 "-map",
                 "1:0",
                 "-c",
                 "copy",
                 "-disposition:s:0",
                 "-default",
                 "-c:s:1",
                 "ass"},
                caption("3"))},
        {"stream of unknown type",
         {stream(StreamKind::Other, "none", false), video},
         concat({"-map", "0:1", "-map", "1:0", "-c", "copy"}, caption("0"))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The Chinese name goes through path_from_utf8, since on Windows a plain narrow string
        // would be read in the system code page and come out garbled.
        EXPECT_EQ(build_mkv_mux_cmd("/usr/bin/ffmpeg", path_from_utf8("/v/我的 视频.mp4"),
                                    "/tmp/ts_1.ass", "/v/out put.mkv", c.streams),
                  concat(inputs, c.expected));
    }
}

// Every path in every command is given so that FFmpeg can only read it as that file: a relative
// name that FFmpeg would take for a protocol ("pipe:0.mp4" is its standard input) or an option
// gets "./" before it; absolute paths, which FFmpeg always takes for files, are passed as they
// are.
TEST(FfmpegCommands, EveryPathIsReadAsAFile) {
    struct Case {
        const char* path;
        const char* argument;
    };
    // The prefix is added to relative paths without looking at what they contain, which is why
    // "./already.mp4" becomes "././already.mp4"; that still names the same file.
    const Case cases[] = {
        {"pipe:0.mp4", "./pipe:0.mp4"},
        {"http:x.mkv", "./http:x.mkv"},
        {"-y.mp4", "./-y.mp4"},
        {"我的 视频/a:b.mkv", "./我的 视频/a:b.mkv"},
        {"./already.mp4", "././already.mp4"},
        {"/v/pipe:0.mp4", "/v/pipe:0.mp4"},
#ifdef _WIN32
        {"C:\\v\\pipe:0.mp4", "C:\\v\\pipe:0.mp4"},
        {"\\\\server\\share\\a.mp4", "\\\\server\\share\\a.mp4"},
#endif
    };
    // Matches whole arguments and not parts of them; a substring search would find "pipe:0.mp4"
    // inside "./pipe:0.mp4" and make the absence check below fail.
    const auto has = [](const Args& args, const std::string& value) {
        return std::find(args.begin(), args.end(), value) != args.end();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const auto path = path_from_utf8(c.path);
        EXPECT_EQ(ffmpeg_file_argument(path), c.argument);
        const std::string other = "/v/other.ass";
        // Puts the path under test into each place that takes a file, two in the encode command
        // and three in the mux command, with harmless absolute paths in the others. A new path
        // parameter needs its own entry here.
        const Args commands[] = {
            build_ffmpeg_pipe_encode_cmd("/usr/bin/ffmpeg", path, "/v/o.mp4", 64, 48, 25),
            build_ffmpeg_pipe_encode_cmd("/usr/bin/ffmpeg", "/v/i.mp4", path, 64, 48, 25),
            build_mkv_mux_cmd("/usr/bin/ffmpeg", path, other, "/v/o.mkv", {}),
            build_mkv_mux_cmd("/usr/bin/ffmpeg", "/v/i.mp4", path, "/v/o.mkv", {}),
            build_mkv_mux_cmd("/usr/bin/ffmpeg", "/v/i.mp4", other, path, {}),
        };
        for (const Args& command : commands) {
            EXPECT_TRUE(has(command, c.argument)) << testing::PrintToString(command);
            // Absolute paths are expected unchanged, so for them the raw form must be present and
            // its absence cannot be asked for. The std::string makes this a comparison of text and
            // not of pointers.
            if (std::string(c.argument) != c.path) {
                EXPECT_FALSE(has(command, c.path)) << testing::PrintToString(command);
            }
        }
    }
}

// A still: one raw frame in, one picture out on the standard output, PNG or full-colour JPEG.
TEST(FfmpegCommands, StillCommandIsExactForBothPictureTypes) {
    // Hides the function of the same name inside this test. The line has neither "-y" nor a rate,
    // since no file is written and a single frame has no timing; "image2pipe" is needed because
    // standard output has no extension to choose a format by.
    const std::vector<std::string> head = {"/opt/ff/ffmpeg",
                                           "-hide_banner",
                                           "-loglevel",
                                           "error",
                                           "-f",
                                           "rawvideo",
                                           "-pix_fmt",
                                           "bgr24",
                                           "-s",
                                           "1080x1920",
                                           "-i",
                                           "-",
                                           "-frames:v",
                                           "1",
                                           "-f",
                                           "image2pipe"};
    // The tail ends with "-", the output, so codec and pixel format must come before it. JPEG uses
    // yuvj444p, which keeps colour at full resolution, where 4:2:0 would blur the edges of
    // coloured text.
    struct Case {
        const char* name;
        bool jpeg;
        std::vector<std::string> tail;
    };
    const Case cases[] = {
        {"png", false, {"-c:v", "png", "-pix_fmt", "rgb24", "-"}},
        {"jpeg", true, {"-c:v", "mjpeg", "-pix_fmt", "yuvj444p", "-q:v", "1", "-"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Width comes before height, and the upright 1080 by 1920 picture would expose a swap as
        // "1920x1080".
        EXPECT_EQ(build_still_encode_cmd("/opt/ff/ffmpeg", 1080, 1920, c.jpeg),
                  concat(head, c.tail));
    }
}

}  // namespace
}  // namespace vt
