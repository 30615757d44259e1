#pragma once
// What the program knows about an input file before it works on it: its streams, the length,
// orientation and start of its main video, and the tags that say when it was recorded. Read
// in-process with FFmpeg's libraries, from the file's headers (and, where they are not enough,
// its first packets), so no probing program is started.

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

// The metadata texts that name a time, as the file holds them (unparsed), and the duration.
// Tag names are compared without regard to ASCII case.
struct MediaTags {
    std::optional<std::string> quicktime_creationdate;  // container first, else a stream's
    std::optional<std::string> container_creation_time;
    std::optional<std::string> video_creation_time;  // the main video stream's
    std::optional<double> duration_seconds;          // as InputInfo::duration
};

// What says how fast a clip was filmed against how fast it plays.
struct CaptureRateTags {
    // Android's capture rate (com.android.capture.fps: frames a second the camera took, for
    // slow-motion and time-lapse clips), as written, container first, else a stream's.
    std::optional<std::string> capture_fps;
    // The main video's average frame rate (frames a second it plays at); nothing unknown.
    std::optional<double> frame_rate;
};

// How a video's pixel values are to be read, as FFmpeg names the values ("bt2020",
// "arib-std-b67", "bt2020nc", "tv"); "" where the stream does not say.
struct ColourDescription {
    std::string primaries;
    std::string transfer;
    std::string matrix;
    std::string range;
    // The pixels are stored as YUV (false for RGB, grey and palette formats, whose values no
    // YUV matrix reads: a YUV copy of them is a new coding, not theirs).
    bool yuv = true;

    friend bool operator==(const ColourDescription&, const ColourDescription&) = default;
};

struct InputInfo {
    // FFmpeg's name of the container ("mov,mp4,m4a,3gp,3g2,mj2", "avi", "matroska,webm", "h264"
    // for a raw stream).
    std::string format_name;
    std::vector<StreamInfo> streams;  // in the file's order (FFmpeg's input stream indices)
    int video_stream = -1;            // index of the main video stream, -1 when none
    int coded_width = 0;              // main video as stored, before any rotation
    int coded_height = 0;
    // The main video stores frames out of display order (B-frames): its packets' decoding order
    // differs from the order they are shown in.
    bool reordered = false;
    // Quarter turns the player applies to the main video, from its display matrix, as
    // counter-clockwise degrees 0, 90, 180 or 270.
    int rotation = 0;
    // Length in seconds: the main video stream's, else the container's. Nothing when neither
    // is stated (a length FFmpeg only estimates from the bit rate does not count).
    std::optional<double> duration;
    MediaTags tags;
    CaptureRateTags capture_rate;
    // The main video's colour description. The range is left out for the full-range pixel
    // formats of the JPEG kind ("yuvj420p"), which converting to RGB already expands: what a
    // re-encode of the converted picture writes is limited range again.
    ColourDescription colour;

    // Size of the main video as players show it: width and height swapped for a quarter turn.
    int display_width() const { return rotation % 180 == 0 ? coded_width : coded_height; }
    int display_height() const { return rotation % 180 == 0 ? coded_height : coded_width; }
};

// When the streams of an input start and end (VideoFacts::times), in seconds on the file's own
// time line: what the encoder needs to keep the picture in step with the input's own sound.
// Each is nothing when unknown.
struct MediaTimes {
    std::optional<double> file_start;   // the earliest start of any stream
    std::optional<double> video_start;  // first frame of the main video stream
    std::optional<double> video_end;    // end of that stream's last frame

    // How much later than the file's start the video begins (>= 0); 0 when unknown.
    double video_delay() const;
    // The video's end measured from the file's start; nothing when unknown.
    std::optional<double> video_end_from_file_start() const;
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
