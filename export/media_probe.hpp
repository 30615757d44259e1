#pragma once
// When the streams of an input file start and end, read with FFprobe: what the encoder needs
// to keep the picture in step with the input's own sound.

#include <atomic>
#include <filesystem>
#include <optional>
#include <string_view>

namespace vt {

// Times in seconds on the input file's own time line. Each is nothing when unknown.
struct MediaTimes {
    std::optional<double> file_start;   // the earliest start of any stream
    std::optional<double> video_start;  // first frame of the first video stream
    std::optional<double> video_end;    // end of that stream's last frame

    // How much later than the file's start the video begins (>= 0); 0 when unknown.
    double video_delay() const;
    // The video's end measured from the file's start; nothing when unknown.
    std::optional<double> video_end_from_file_start() const;
};

// The FFprobe program that sits beside `ffmpeg` ("ffprobe", or "ffprobe.exe" when FFmpeg's
// name ends in ".exe"); empty when there is none.
std::filesystem::path ffprobe_beside(const std::filesystem::path& ffmpeg);

// Runs `ffprobe` on `input` (on the calling thread). Gives up, returning empty times, when
// FFprobe cannot be started or fails, or as soon as `stop` is set. Never throws.
MediaTimes probe_media_times(const std::filesystem::path& ffprobe,
                             const std::filesystem::path& input, const std::atomic<bool>& stop);

// FFprobe's "flat" output of format=start_time and the first video stream's start_time,
// duration and DURATION tag, read into times. Unknown or unreadable fields stay empty.
MediaTimes parse_media_times(std::string_view flat_output);

}  // namespace vt
