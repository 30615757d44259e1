#pragma once
// The facts of an input's main video that the preview, its time slider and both export jobs go
// by: its upright size and turn, its frame rate, how many frames it has and how long it lasts.
// They are worked out here and nowhere else, so no two parts of the program can see one file
// differently (a slider longer than the video, a progress bar that never reaches its end, a
// picture turned one way in the preview and another in the output).

#include <cstdint>
#include <filesystem>
#include <optional>

#include "media/media_info.hpp"
#include "media/video_frames.hpp"

namespace vt {

// The frame rate used when a file states none.
inline constexpr double FALLBACK_FRAME_RATE = 25.0;

struct VideoFacts {
    InputInfo input;   // streams, the main video's stored size, rotation, colour, stated length
    MediaTimes times;  // where the streams start and end on the file's time line
    // The average frame rate the main video states; 0 when it states none.
    double stated_rate = 0;
    // Frames the header counts for the main video; 0 when it counts none.
    std::int64_t stated_frames = 0;
    // Every shown frame, from the file's packets; empty unless the facts were read with
    // FrameListing::EveryFrame (or the file gives its packets no times).
    VideoFrameList frames;

    bool has_video() const { return input.video_stream >= 0; }
    // Size of the picture as players show it (and as every decoded frame comes out, upright).
    int width() const { return input.display_width(); }
    int height() const { return input.display_height(); }
    // Clockwise degrees (0, 90, 180, 270) that make a stored picture upright.
    int turn() const { return (360 - input.rotation) % 360; }

    // The rate the captions and the encoder's frame grid go by: the stated average rate, or,
    // when the listed frames show that most of them come much faster (a recording that paused
    // or has a gap, whose average is far below the rate it runs at), the rate most frames
    // come at. FALLBACK_FRAME_RATE when neither is known. Always > 0.
    double rate() const;

    // Shown frames: those listed, else the header's count, else length times rate; 0 when
    // nothing says.
    std::int64_t frame_count() const;

    // Seconds from the first shown frame to the end of the last: from the listed frames when
    // they are there, else from the end of the video's last packets (read from near the file's
    // end), else from what the headers state (the video stream's own length, or the file's
    // less the time before the video starts). Nothing when neither says.
    std::optional<double> length() const;
};

enum class FrameListing {
    // Headers, the first packets and the last seconds' packets: tens of milliseconds, fine
    // for the UI thread.
    HeadersOnly,
    EveryFrame,  // also every packet of the file, for the jobs (a fraction of a second)
};

// Reads the facts of `path`. Throws InputReadError when FFmpeg cannot open or parse the file;
// with EveryFrame, a file whose packets cannot be listed keeps an empty list (logged). A file
// without a video stream gives facts with has_video() false. Thread-safe.
VideoFacts read_video_facts(const std::filesystem::path& path, FrameListing listing);

}  // namespace vt
