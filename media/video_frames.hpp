#pragma once
// The frames of a file's main video stream as players show them, listed from its packets
// (nothing is decoded): each frame's own presentation time and duration, the frames a trim
// keeps in the file but hides, and what the file's index promises. The decoder's own position
// is wrong for the frames it hands out at the end of a stream with B-frames; these times are
// not.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace vt {

// What a file's header promises about its length, and whether its data keeps the promise.
// MP4 and MOV list every sample in their index; AVI counts its frames in its header; Matroska
// and WebM state the length of the whole recording. Each of these is written when the
// recording is finished, so a file cut short afterwards (truncated while being copied, a
// download stopped part way) still carries it, while its data stops early. A file with no such
// statement (a live Matroska stream, an AVI whose recorder never filled in its header)
// promises nothing and is never called cut short.
struct FilePromise {
    // Shown frames promised: MP4/MOV the index's samples outside the hidden part, AVI the
    // header's frame count (frame slots, empty ones included); 0 when the file states none.
    std::int64_t frames = 0;
    // Length promised on the file's time line, in seconds: Matroska/WebM the segment's
    // duration; 0 when the file states none.
    double seconds = 0;
    // Where the file's data ends on that time line: the latest end of any stream's packet.
    double seconds_present = 0;
    // The data stops before the promise: MP4/MOV hold fewer samples than their index lists;
    // an AVI's frames end more than one slot before its header's count (muxers differ by one);
    // a Matroska/WebM file's data ends more than a frame and a tenth of a second before its
    // stated length (lengths are rounded, and a last packet may state no duration).
    bool cut_short = false;
};

struct VideoFrameList {
    // Presentation times of the shown frames in display order (ascending), in seconds on the
    // stream's time line (a trimmed file's first shown frame is at about 0). Empty when the
    // file gives its packets no times.
    std::vector<double> times;
    // Each frame's own duration in seconds, matching `times`; 0 when the file does not say.
    std::vector<double> durations;
    // Frames the file keeps before its visible start and hides (an edit list, as a phone's trim
    // or a stream-copy cut leaves), and the time they would take on screen.
    std::int64_t hidden_frames = 0;
    double hidden_seconds = 0;
    // What the file's header says it holds, against what its packets hold.
    FilePromise promise;

    // End of the last shown frame: its time plus its own duration, or, where the file states
    // none (packets without durations), plus the typical interval between frames; nothing
    // when no frame is listed.
    std::optional<double> end() const;

    // The rate most of the video runs at: one over the median gap between shown frames
    // (a pause or a slower stretch does not lower it, as it lowers the average rate); nothing
    // with fewer than two frames.
    std::optional<double> typical_rate() const;
};

// An AVI's promise as its header states it, into `promise`: the header's count of frame slots
// of the stream's time base (`header_frames`; empty slots, which repeat the previous frame,
// included), believed only when the file `path` could hold that many chunks (a recorder that
// never finished writes 0 or a placeholder larger than the file could hold); the data is cut
// short when its last frame's slot (`last_slot`, 0 without times) lies more than one slot
// before the count (muxers differ by one). `promise` is left as it is otherwise.
void take_avi_header_promise(FilePromise& promise, const std::filesystem::path& path,
                             std::int64_t header_frames, std::int64_t last_slot);

// The fastest rate at which a real part of a video runs, from its frames' times in ascending
// order: the most frames per second over any run of 24 consecutive intervals (a second at
// 24 fps; the whole video when it is shorter), runs with a frame out of step passed over (a
// pair of frames close together is no faster part), taken down to a common rate just below it
// (a 30 fps part whose times are rounded or jitter is a 30 fps part). Nothing with fewer than
// two distinct times.
std::optional<double> fastest_part_rate(const std::vector<double>& times);

// The common camera and screen rate (10, 12, 12.5, 15, 23.976, 24, 25, 29.97, 30, 48, 50,
// 59.94, 60, 90, 100, 120, 240) nearest to `rate` when it is within `tolerance` of it (a share
// of the rate: 0.005 is half a percent), else `rate` itself. A header's 19001/317 is
// 60000/1001 within 0.0005.
double near_common_rate(double rate, double tolerance);

// Lists the main video stream's frames of `path` by reading every packet of the file (a
// fraction of a second for a large file: no decoding). Throws InputReadError when FFmpeg cannot
// open the file; a file that ends early simply lists fewer frames. Thread-safe.
VideoFrameList read_video_frame_list(const std::filesystem::path& path);

// What a trim hides at the start of the main video stream, found from the first packets only
// (quick enough for the UI thread): the hidden frames seen and the time from the earliest of
// them to the first shown frame. Zero for an untrimmed file. Throws InputReadError when FFmpeg
// cannot open the file.
struct HiddenStart {
    std::int64_t frames = 0;
    double seconds = 0;
};
HiddenStart read_hidden_start(const std::filesystem::path& path);

// True when `path` is an MP4/MOV file that cannot be played because it is unfinished: it has
// its file-type box but its index box ("moov") is missing, or a box runs past the file's end.
// This is how a recording still being written or copied looks (the index comes last).
// Reads only box headers; false when the file is not of that family or cannot be read.
bool is_unfinished_mp4(const std::filesystem::path& path);

}  // namespace vt
