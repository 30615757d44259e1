#pragma once
// Reading a video's frames the way players show them: upright (turned by the rotation the
// video stream carries), each with its own presentation time and duration, decoded with
// FFmpeg's libraries on several threads.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <opencv2/core.hpp>
#include <optional>

#include "media/field_order.hpp"
#include "media/video_facts.hpp"

namespace vt {

// One video decoded with FFmpeg's libraries, going by the file's facts (media/) for its size and
// turn. The decoder runs frame threads and the colour conversion slice threads; each frame's
// time is its own presentation time, as the decoder hands it out in display order (frames a
// trim hides are dropped by the decoder). The reader opens the file itself (once) and reads
// only the main video's packets. Not thread-safe; use from one thread at a time.
class VideoReader {
public:
    VideoReader();
    ~VideoReader();
    VideoReader(const VideoReader&) = delete;
    VideoReader& operator=(const VideoReader&) = delete;

    // Opens `path`, whose facts are `facts` (any listing; the reader keeps what it needs).
    // False when the file or its main video cannot be opened for decoding.
    bool open(const std::filesystem::path& path, const VideoFacts& facts);
    bool is_open() const;

    // Reads the next frame, upright, into `frame` (BGR, the facts' width x height; a buffer of
    // that size is reused, not reallocated) and its presentation time in seconds on the
    // stream's time line into `seconds`. A frame without a time gets the previous one's (the
    // frame grid then counts it one interval later). False at the end of the video or when
    // nothing more can be decoded (a file cut short ends there).
    bool read(cv::Mat& frame, double& seconds);

    // Passes over the frames shown before `seconds` after the first frame without converting
    // them (they are still decoded), so that the next read() gives the first frame shown at or
    // after it. Returns that frame's time since the first frame; nothing when the video ends
    // before it. Call before the first read().
    std::optional<double> skip_to(double seconds);

    // Whether the frames are interlaced, and their field order, as the decoder says of the
    // first frame (decoding it now when nothing has been read; the next read() gives it).
    // Progressive for a video that gives no frame. Call before the first read().
    FieldOrder field_order();

    // Time of the first frame, in the times read() gives; 0 before anything was read. Set by
    // the first read() or skip_to() and never changed after, so another thread may read it
    // once it has had a frame from this reader.
    double first_time() const;

    // Frames read or passed over so far.
    std::int64_t frames_read() const;

    // End of the last frame read (its time plus its own duration), in the times read() gives;
    // nothing when the file states no duration for it.
    std::optional<double> end_of_frames_read() const;

    void release();

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace vt
