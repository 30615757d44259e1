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
    // The rate FFmpeg gives as the stream's own (its base rate, guessed from the headers and
    // the first frames' times); 0 when it gives none.
    double base_rate = 0;
    // The rate of the first shown frames, measured from their own times; 0 when there are
    // too few or they carry no times.
    double first_frames_rate = 0;
    // The fastest rate a real part of the video runs at as the MP4/MOV index lists every
    // sample's time (fastest_part_rate); 0 for other files.
    double indexed_rate = 0;
    // The fastest rate of the last frames, from the packets read near the end of the file
    // (fastest_part_rate); 0 when they were not read. A recording whose rate rises later (a
    // phone back in good light) shows it here.
    double last_frames_rate = 0;
    // The rate of the stream's time base when that base counts whole frames (AVI's scale and
    // rate: every frame's time is a slot of it, an empty slot repeats the frame before); 0 for
    // other files.
    double slot_rate = 0;
    // Frames the header counts for the main video; 0 when it counts none.
    std::int64_t stated_frames = 0;
    // Every shown frame, from the file's packets; empty unless the facts were read with
    // FrameListing::EveryFrame (or the file gives its packets no times). Whatever the listing,
    // it holds what a trim hides at the start (from the first packets) and what the header
    // promises (from the index and the last packets).
    VideoFrameList frames;
    // Shown frames the file holds, counted when it is cut short (for the MP4 family from its
    // index, else from its packets when read with HeadersAndPacketLength); 0 otherwise.
    std::int64_t frames_present = 0;
    // The span of the video's packets, for a file that states no length (a raw stream, a
    // recording cut off before its header was finished), when read with HeadersAndPacketLength.
    std::optional<double> packet_length;

    bool has_video() const { return input.video_stream >= 0; }
    // Size of the picture as players show it (and as every decoded frame comes out, upright).
    int width() const { return input.display_width(); }
    int height() const { return input.display_height(); }
    // Clockwise degrees (0, 90, 180, 270) that make a stored picture upright.
    int turn() const { return (360 - input.rotation) % 360; }

    // The rate of the encoder's frame grid: the fastest rate a real part of the video runs at,
    // so that no frame has to be left out where it runs fast and frames are repeated where it
    // runs slower (a phone that drops from 30 to 15 fps in low light, a recording that
    // paused). Known parts: the first frames, the last ones, and every frame where they are
    // listed or the MP4/MOV index holds their times. Capped at the fastest rate the stream
    // states or shows (its base rate, its average, its index, its last frames), so a few
    // frames that come early cannot speed the grid up. A measure within a rounding of the
    // header's rate is that rate (Matroska's millisecond times make 60 fps read 16 and 17 ms),
    // and a rate a hair from a common camera rate is that rate (a header's 19001/317 is
    // 60000/1001). A stream whose time base counts frames (slot_rate) runs on that base, so
    // a sparse or irregular file keeps every frame at its own time. The stated average when
    // nothing is measured; FALLBACK_FRAME_RATE when nothing is known. Always > 0.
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
    // for the UI thread and for the burn-in, which takes each frame's time as it decodes it.
    HeadersOnly,
    // As HeadersOnly; a file that states no length, or is cut short, is also measured from
    // its packets (reads the whole of such a file only): the soft-subtitle job's captions
    // need the length before anything is muxed.
    HeadersAndPacketLength,
    // Also every packet of the file, listed in `frames` (a second opening that reads the
    // whole file; for tests and tools that compare the frames' times).
    EveryFrame,
};

// Reads the facts of `path`, opening it once (EveryFrame: twice). Throws InputReadError when
// FFmpeg cannot open or parse the file; with EveryFrame, a file whose packets cannot be listed
// keeps an empty list (logged). A file without a video stream gives facts with has_video()
// false. Thread-safe.
VideoFacts read_video_facts(const std::filesystem::path& path, FrameListing listing);

}  // namespace vt
