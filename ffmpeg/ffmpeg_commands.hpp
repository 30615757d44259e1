#pragma once
// The FFmpeg command lines of the two export modes, as pure functions of their inputs.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "media/field_order.hpp"
#include "media/media_info.hpp"

namespace vt {

// `value` in its shortest decimal form that reads back as the same double, never with an
// exponent and always with a digit after the point: 25 -> "25.0", 30000/1001 ->
// "29.97002997002997".
std::string shortest_decimal(double value);

// `path` as FFmpeg's command line must be given it so that it can only mean that file: FFmpeg
// reads a name with a colon before its first slash as a protocol ("pipe:0.mp4" would be its
// standard input, "http:x.mkv" an address) and one that begins with "-" as an option. A
// relative path gets a leading "./" (which has neither); an absolute path (a root slash, a
// drive letter, a network share) is passed as it is, which FFmpeg always takes for a file.
// UTF-8. Every path in the program's FFmpeg commands goes through this.
std::string ffmpeg_file_argument(const std::filesystem::path& path);

// How the encoded picture lines up with the input's sound, in seconds on the input file's
// time line (which starts at its earliest stream).
struct EncodeTiming {
    // When the input's video begins after its file's start (> 0), the output's video begins
    // that much after its audio too (the raw frames themselves start at 0).
    double video_delay = 0;
    // The input's video end: its audio is cut there, so the output ends with its picture.
    // Nothing: unknown, the audio is kept whole.
    std::optional<double> video_end;
    // Where the output's sound begins on the input's time line (the first frame of a part of
    // the video, which is then the output's start); 0: the input's start.
    double audio_from = 0;
};

// The colour description the output's video carries: the input's (see ColourDescription);
// empty fields are left for the encoder to choose.
using EncodeColour = ColourDescription;

// The description the output's video carries for an input described as `input`: the input's
// own, except for what a YUV output cannot carry. An RGB-coded input (matrix "gbr"), or one
// whose pixels are not YUV at all (RGB, grey, palette), declares the matrix and range its
// frames are converted with ("smpte170m", "tv") and keeps its primaries and transfer.
EncodeColour output_colour(const EncodeColour& input);

// The encoder command line of the burn-in job: raw BGR24 frames of width x height at `fps`
// (25.0 when not positive) on standard input, audio from `input_path`, codec chosen by the
// output's extension (".avi": mpeg4 + mp3; otherwise libx264 + aac; "+faststart" for .mp4,
// .m4v, .mov). For libx264 an odd width or height adds a pad filter to even sizes, which its
// yuv420p output needs. The encoder never stops before the end of the raw frames (a shorter
// audio track does not end the output); it reports its progress, with the count of frames it
// received ("frame=N"), on its standard output. A video delay is kept to the microsecond
// (libx264 outputs get a 90 kHz time base and keep the frames' times as given; AVI keeps only
// whole frames). `colour` is written into the output as the input's tags: the frames reach the
// encoder as BGR converted from the input's values with the same standard matrix the encoder
// uses back, so the values come out as they went in and the input's description still holds
// (HDR video stays HDR in players). Where output_colour(colour) differs from it, the output
// declares that instead and the filters convert the frames with its matrix and range
// ("scale=out_color_matrix=bt601:out_range=tv,format=yuv420p" first in "-vf"). A
// `creation_time` ("2025-08-07T06:01:00.000000Z", see creation_time_text) is written as the
// output's creation time (MP4, MOV and MKV keep it; AVI has no such field); empty: none.
// Interlaced `fields` (each raw frame two fields, at `fps` frames a second) are encoded
// interlaced in that order and flagged so (the frames marked by "setfield", their colour
// subsampled field by field by "scale=interl=1", interlaced DCT and motion estimation,
// libx264's "tff"/"bff" and the container's "-field_order"), so that players deinterlace them.
std::vector<std::string> build_ffmpeg_pipe_encode_cmd(
    const std::filesystem::path& ffmpeg, const std::filesystem::path& input_path,
    const std::filesystem::path& output_path, int width, int height, double fps,
    const EncodeTiming& timing = {}, const EncodeColour& colour = {},
    const std::string& creation_time = {}, FieldOrder fields = FieldOrder::Progressive);

// The mux command line of the soft-subtitle job. `streams` are the input's streams in its
// order (read_input_info). Video, audio, subtitle and attachment streams are copied unchanged in
// their order; data streams (such as a camera's timecode track) and streams of unknown type
// are left out, since Matroska refuses them. A text subtitle Matroska cannot store as it is
// (MP4's mov_text) is converted to ASS. The ASS file follows as the last subtitle track,
// marked default with language "chi"; the input's own subtitle tracks lose only their default
// mark and keep their language. FFmpeg prints errors only, without its banner.
// `generate_timestamps` ("-fflags +genpts" on the input) gives every packet a presentation
// time, which an AVI's MPEG-4 video with B-frames lacks and Matroska needs. A
// `creation_time` replaces the one the input's tags would pass on; empty: the input's is kept.
std::vector<std::string> build_mkv_mux_cmd(const std::filesystem::path& ffmpeg,
                                           const std::filesystem::path& input_path,
                                           const std::filesystem::path& ass_path,
                                           const std::filesystem::path& output_path,
                                           const std::vector<StreamInfo>& streams,
                                           bool generate_timestamps = false,
                                           const std::string& creation_time = {});

// The encode command line of a still picture: one BGR24 frame of `width` x `height` on the
// standard input, the picture on the standard output, PNG (rgb24) or, with `jpeg`, JPEG at full
// colour resolution and the finest quality. FFmpeg prints errors only, without its banner.
std::vector<std::string> build_still_encode_cmd(const std::filesystem::path& ffmpeg, int width,
                                                int height, bool jpeg);

}  // namespace vt
