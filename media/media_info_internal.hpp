#pragma once
// The readers of media/ that work on a file already opened with FFmpeg's libraries, so that
// one opening of an input serves all its facts (library internal).

#include <cstdint>
#include <filesystem>
#include <optional>

#include "media/libav.hpp"
#include "media/media_info.hpp"

namespace vt {

// Opens `path` and reads its header. Throws InputReadError when FFmpeg cannot.
av::Format open_input(const std::filesystem::path& path);

// Reads packets (and decodes a few frames) until every stream is described and the streams'
// start times are known. Throws InputReadError when that fails.
void read_stream_info(AVFormatContext* input, const std::filesystem::path& path);

// Index of the main video stream, -1 when none.
int main_video_stream(AVFormatContext* input);

// What the header of `input` (and the packets read for its stream info) tells.
InputInfo describe_input(AVFormatContext* input);

// Where the streams of `input` start and end; its stream info must have been read.
MediaTimes describe_times(AVFormatContext* input);

// The main video's packets from the read position to the end of the file.
struct VideoPackets {
    // From the earliest packet time to the end of the latest packet (the sum of the packets'
    // durations for a stream without times); nothing when there is neither.
    std::optional<double> seconds;
    std::int64_t shown = 0;  // packets of frames that are shown (not hidden by a trim)
};
VideoPackets scan_video_packets(AVFormatContext& input, int index);

}  // namespace vt
