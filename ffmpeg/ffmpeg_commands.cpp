#include "ffmpeg/ffmpeg_commands.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>

#include "base/paths.hpp"
#include "base/strings.hpp"

namespace vt {

std::string shortest_decimal(double value) {
    char buffer[400];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    if (ec != std::errc()) {
        return "0.0";
    }
    std::string text(buffer, end);
    if (std::isfinite(value) && text.find('.') == std::string::npos) {
        text += ".0";
    }
    return text;
}

std::string ffmpeg_file_argument(const std::filesystem::path& path) {
    const std::string text = path_to_utf8(path);
    return path.has_root_path() ? text : "./" + text;
}

EncodeColour output_colour(const EncodeColour& input) {
    EncodeColour out = input;
    if (!input.yuv || input.matrix == "gbr" || input.matrix == "rgb") {
        // RGB-coded video (lossless screen captures, H.264 RGB, VP9 gbrp) and grey or palette
        // pictures have no YUV matrix and are often full range; the output is YUV of the
        // standard-definition matrix in the limited range, the scaler's own conversion, and
        // says so.
        out.matrix = "smpte170m";
        out.range = "tv";
        out.yuv = true;
    }
    return out;
}

std::vector<std::string> build_ffmpeg_pipe_encode_cmd(
    const std::filesystem::path& ffmpeg, const std::filesystem::path& input_path,
    const std::filesystem::path& output_path, int width, int height, double fps,
    const EncodeTiming& timing, const EncodeColour& colour, const std::string& creation_time,
    FieldOrder fields) {
    const std::string ext = ascii_lower(path_to_utf8(output_path.extension()));
    const double rate = (std::isfinite(fps) && fps > 0) ? fps : 25.0;
    const bool avi = ext == ".avi";

    // clang-format off
    std::vector<std::string> cmd = {
        path_to_utf8(ffmpeg),
        "-y", "-hide_banner", "-loglevel", "error",
        "-f", "rawvideo", "-pix_fmt", "bgr24",
        "-s", std::to_string(width) + "x" + std::to_string(height),
        "-r", shortest_decimal(rate),
        "-i", "-",
    };
    // clang-format on
    const double audio_from =
        std::isfinite(timing.audio_from) && timing.audio_from > 0 ? timing.audio_from : 0;
    if (audio_from > 0) {
        // The sound of a part: FFmpeg decodes from the keyframe before and drops the samples
        // before this point, so the first one kept is the one heard with the part's first frame.
        cmd.insert(cmd.end(), {"-ss", shortest_decimal(audio_from)});
    }
    if (timing.video_end && std::isfinite(*timing.video_end) && *timing.video_end > audio_from) {
        // Read no sound beyond the picture's end; a shorter sound simply ends earlier.
        cmd.insert(cmd.end(), {"-t", shortest_decimal(*timing.video_end - audio_from)});
    }
    cmd.insert(cmd.end(),
               {"-i", ffmpeg_file_argument(input_path), "-map", "0:v:0", "-map", "1:a?"});
    std::vector<std::string> filters;
    const bool interlaced = fields != FieldOrder::Progressive;
    const bool top_first = fields == FieldOrder::TopFirst;
    if (interlaced) {
        // The raw frames say nothing of their fields; the conversion to 4:2:0 then takes each
        // field's colour from its own lines, not from the other field's moment.
        filters.push_back(top_first ? "setfield=tff" : "setfield=bff");
    }
    const EncodeColour tags = output_colour(colour);
    if (tags != colour) {
        // The frames are converted to the output's YUV with the matrix and range it declares,
        // named here rather than left to the scaler's default.
        filters.push_back(interlaced ? "scale=interl=1:out_color_matrix=bt601:out_range=tv"
                                     : "scale=out_color_matrix=bt601:out_range=tv");
        filters.push_back("format=yuv420p");
    } else if (interlaced) {
        filters.push_back("scale=interl=1");
    }
    // libx264 refuses odd sizes in yuv420p (mpeg4 takes them); one extra row or column of
    // padding keeps the job from failing after every frame has been decoded.
    if (!avi && (width % 2 != 0 || height % 2 != 0)) {
        filters.push_back("pad=ceil(iw/2)*2:ceil(ih/2)*2");
    }
    // The raw input's "-r" makes its frames count from 0 whatever input offset is asked for,
    // so the delay is added to the frames' times after decoding. The raw input counts in whole
    // frames; a finer time base keeps a delay below one frame.
    const bool delayed = std::isfinite(timing.video_delay) && timing.video_delay >= 1e-6;
    if (delayed) {
        if (!avi) {
            filters.push_back("settb=1/90000");
        }
        filters.push_back("setpts=PTS+" + shortest_decimal(timing.video_delay) + "/TB");
    }
    if (!filters.empty()) {
        std::string chain;
        for (const auto& f : filters) {
            chain += (chain.empty() ? "" : ",") + f;
        }
        cmd.insert(cmd.end(), {"-vf", chain});
    }
    if (avi) {
        cmd.insert(cmd.end(), {"-c:v", "mpeg4", "-q:v", "4"});
        if (interlaced) {
            cmd.insert(cmd.end(),
                       {"-flags", "+ildct+ilme", "-field_order", top_first ? "tt" : "bb"});
        }
        cmd.insert(cmd.end(), {"-c:a", "mp3", "-b:a", "192k"});
    } else {
        cmd.insert(cmd.end(),
                   {"-c:v", "libx264", "-preset", "veryfast", "-crf", "23", "-pix_fmt", "yuv420p"});
        if (interlaced) {
            cmd.insert(cmd.end(),
                       {"-flags", "+ildct+ilme", "-x264-params", top_first ? "tff=1" : "bff=1",
                        "-field_order", top_first ? "tt" : "bb"});
        }
        if (delayed) {
            // The frames are already on the rate's grid; passed through at 90 kHz, the first
            // one keeps its delay instead of being moved to a whole frame.
            cmd.insert(cmd.end(), {"-enc_time_base:v", "1:90000", "-fps_mode:v", "passthrough"});
        }
        cmd.insert(cmd.end(), {"-c:a", "aac", "-b:a", "192k"});
    }
    const std::pair<const char*, const std::string*> tag_options[] = {
        {"-color_primaries", &tags.primaries},
        {"-color_trc", &tags.transfer},
        {"-colorspace", &tags.matrix},
        {"-color_range", &tags.range},
    };
    for (const auto& [option, value] : tag_options) {
        if (!value->empty()) {
            cmd.insert(cmd.end(), {option, *value});
        }
    }
    if (!creation_time.empty()) {
        cmd.insert(cmd.end(), {"-metadata", "creation_time=" + creation_time});
    }
    if (ext == ".mp4" || ext == ".m4v" || ext == ".mov") {
        cmd.insert(cmd.end(), {"-movflags", "+faststart"});
    }
    // No "-shortest": it would end the output with a shorter audio track and drop the rest of
    // the picture. The progress report tells how many frames the encoder received.
    cmd.insert(cmd.end(), {"-progress", "pipe:1", ffmpeg_file_argument(output_path)});
    return cmd;
}

std::vector<std::string> build_mkv_mux_cmd(const std::filesystem::path& ffmpeg,
                                           const std::filesystem::path& input_path,
                                           const std::filesystem::path& ass_path,
                                           const std::filesystem::path& output_path,
                                           const std::vector<StreamInfo>& streams,
                                           bool generate_timestamps,
                                           const std::string& creation_time) {
    std::vector<std::string> cmd = {path_to_utf8(ffmpeg), "-y", "-hide_banner", "-loglevel",
                                    "error"};
    if (generate_timestamps) {
        cmd.insert(cmd.end(), {"-fflags", "+genpts"});
    }
    cmd.insert(cmd.end(),
               {"-i", ffmpeg_file_argument(input_path), "-i", ffmpeg_file_argument(ass_path)});
    std::vector<std::string> subtitle_options;
    int subtitles = 0;  // index of the next subtitle stream in the output
    for (std::size_t i = 0; i < streams.size(); ++i) {
        const StreamInfo& stream = streams[i];
        if (stream.kind == StreamKind::Data || stream.kind == StreamKind::Other) {
            continue;
        }
        cmd.insert(cmd.end(), {"-map", "0:" + std::to_string(i)});
        if (stream.kind != StreamKind::Subtitle) {
            continue;
        }
        const std::string track = "s:" + std::to_string(subtitles++);
        if (!stream.fits_matroska && stream.text_subtitle) {
            subtitle_options.insert(subtitle_options.end(), {"-c:" + track, "ass"});
        }
        if (stream.default_track) {
            subtitle_options.insert(subtitle_options.end(), {"-disposition:" + track, "-default"});
        }
    }
    const std::string caption = "s:" + std::to_string(subtitles);
    // clang-format off
    cmd.insert(cmd.end(), {"-map", "1:0", "-c", "copy"});
    cmd.insert(cmd.end(), subtitle_options.begin(), subtitle_options.end());
    if (!creation_time.empty()) {
        cmd.insert(cmd.end(), {"-metadata", "creation_time=" + creation_time});
    }
    cmd.insert(cmd.end(), {
        "-c:" + caption, "ass",
        "-disposition:" + caption, "default", "-metadata:s:" + caption, "language=chi",
        ffmpeg_file_argument(output_path),
    });
    // clang-format on
    return cmd;
}

std::vector<std::string> build_still_encode_cmd(const std::filesystem::path& ffmpeg, int width,
                                                int height, bool jpeg) {
    // clang-format off
    std::vector<std::string> cmd = {
        path_to_utf8(ffmpeg), "-hide_banner", "-loglevel", "error",
        "-f", "rawvideo", "-pix_fmt", "bgr24",
        "-s", std::to_string(width) + "x" + std::to_string(height),
        "-i", "-", "-frames:v", "1", "-f", "image2pipe",
    };
    // clang-format on
    if (jpeg) {
        cmd.insert(cmd.end(), {"-c:v", "mjpeg", "-pix_fmt", "yuvj444p", "-q:v", "1"});
    } else {
        cmd.insert(cmd.end(), {"-c:v", "png", "-pix_fmt", "rgb24"});
    }
    cmd.push_back("-");
    return cmd;
}

}  // namespace vt
