#pragma once
// Reading a video's metadata with the ffprobe program that comes with FFmpeg, and the capture
// time chosen from it (see capture_time.hpp).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "media/capture_time.hpp"

namespace vt {

// The ffprobe beside `ffmpeg` (same folder; "ffprobe.exe" when ffmpeg's name ends in ".exe"),
// else "ffprobe" on the search path `search_path`. Empty when there is none.
std::filesystem::path find_ffprobe(const std::filesystem::path& ffmpeg,
                                   std::string_view search_path);

// find_ffprobe beside the FFmpeg that resolve_ffmpeg_path() finds, with this process's PATH.
std::filesystem::path find_ffprobe();

// The ffprobe command line that prints the container's and the streams' tags and durations of
// `video` as JSON. The path is passed with the "file:" protocol so that names holding ':' or
// starting with '-' are read as files.
std::vector<std::string> ffprobe_tags_command(const std::filesystem::path& ffprobe,
                                              const std::filesystem::path& video);

// The times and the duration in ffprobe's JSON output (see MediaTags). Tag names are compared
// without regard to ASCII case. Throws std::runtime_error when the text is not JSON of that
// shape (no "format" object).
MediaTags parse_ffprobe_tags(std::string_view json);

// The result of looking for a video's capture time.
struct CaptureTimeReading {
    std::optional<CaptureTime> found;
    // Empty when the metadata was read; otherwise why not (ffprobe missing, failed, or gave
    // output that could not be read), for the error log. The file name and the modification
    // time are still tried then, but without a duration the latter cannot be used.
    std::string metadata_problem;
};

// Runs ffprobe (`ffprobe`, may be empty: no metadata) on `video`, waiting at most ten seconds,
// and chooses the capture time from its tags, the file's name and its modification time.
// Blocks the calling thread while ffprobe runs. Never throws except std::bad_alloc.
CaptureTimeReading read_capture_time(const std::filesystem::path& video,
                                     const std::filesystem::path& ffprobe);

// The note for the entry: the source's note, or CAPTURE_TIME_NONE_NOTE.
std::string capture_time_note(const CaptureTimeReading& reading);

}  // namespace vt
