#pragma once
// What the soft-subtitle export needs to know about an input file before it muxes it: its
// streams, the length and orientation of its main video. Read in-process with FFmpeg's
// libraries from the file's headers (and, for a file that states no length, its packets);
// no frame is decoded, so a probe costs milliseconds where starting a probing program would
// cost as much as the whole stream copy.

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vt {

// A file that cannot be opened or read as media. what() is FFmpeg's reason in English.
class InputReadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class StreamKind { Video, Audio, Subtitle, Data, Attachment, Other };

struct StreamInfo {
    StreamKind kind = StreamKind::Other;
    std::string codec;           // FFmpeg's codec name, e.g. "h264", "subrip", "mov_text"
    bool fits_matroska = false;  // Matroska stores the codec as it is (a stream copy works)
    bool text_subtitle = false;  // a text subtitle format, which FFmpeg can convert to ASS
    bool default_track = false;  // marked as the default track of its kind
    std::string language;        // the "language" tag, "" when absent

    friend bool operator==(const StreamInfo&, const StreamInfo&) = default;
};

struct InputInfo {
    std::vector<StreamInfo> streams;  // in the file's order (FFmpeg's input stream indices)
    int video_stream = -1;            // index of the main video stream, -1 when none
    int coded_width = 0;              // main video as stored, before any rotation
    int coded_height = 0;
    // Quarter turns the player applies to the main video, from its display matrix, as
    // counter-clockwise degrees 0, 90, 180 or 270.
    int rotation = 0;
    // Length in seconds: the main video stream's, else the container's. Nothing when neither
    // is stated (a length FFmpeg only estimates from the bit rate does not count).
    std::optional<double> duration;

    // Size of the main video as players show it: width and height swapped for a quarter turn.
    int display_width() const { return rotation % 180 == 0 ? coded_width : coded_height; }
    int display_height() const { return rotation % 180 == 0 ? coded_height : coded_width; }
};

// Reads the headers of `path`. Throws InputReadError when FFmpeg cannot open or parse it.
// Thread-safe; blocks for the time of reading the headers.
InputInfo read_input_info(const std::filesystem::path& path);

// Length in seconds of the main video stream found by reading every packet of the file: from
// the earliest packet time to the end of the latest packet. Nothing when the file has no video
// packet with a time. Throws InputReadError when the file cannot be opened. Reads the whole
// file: for a file whose headers state no length.
std::optional<double> video_duration_from_packets(const std::filesystem::path& path);

}  // namespace vt
