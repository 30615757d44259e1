#pragma once
// Reading a video's frames the way players show them: upright (turned by the rotation the
// video stream carries), each with its own presentation time and duration.

#include <cstdint>
#include <filesystem>
#include <opencv2/core.hpp>
#include <opencv2/videoio.hpp>
#include <optional>
#include <vector>

#include "media/video_facts.hpp"

namespace vt {

// One video decoded with OpenCV's FFmpeg backend, going by the file's facts (media/) for its
// size, turn and frame times. The decoder's own automatic orientation is switched off (it
// turns +-90 degree pictures the wrong way); frames are turned here instead. Not thread-safe;
// use from one thread.
class VideoReader {
public:
    // Opens `path`, whose facts are `facts` (read with FrameListing::EveryFrame for the frames'
    // own times; the reader keeps a copy of what it needs). False when the decoder cannot open
    // it.
    bool open(const std::filesystem::path& path, const VideoFacts& facts);
    bool is_open() const { return capture_.isOpened(); }

    // Reads the next frame, upright, into `frame` (BGR, the facts' width x height), and its
    // presentation time in seconds into `seconds`. The time is the frame's own, from the list
    // of the stream's packets (frame n of the decoder is the n-th shown frame in time order);
    // past that list (a file whose packets carry no times) it is the decoder's position, which
    // may be 0 or stand still. False at the end of the video or on a read failure.
    bool read(cv::Mat& frame, double& seconds);

    // Passes over the frames shown before `seconds` after the first frame without converting
    // them (they are still decoded), so that the next read() gives the first frame shown at or
    // after it. Returns that frame's time since the first frame; nothing when the video ends
    // before it. Call before the first read().
    std::optional<double> skip_to(double seconds);

    // Time of the first frame, in the times read() gives; 0 before anything was read.
    double first_time() const { return first_time_; }

    // Frames read so far.
    std::int64_t frames_read() const { return next_; }

    // End of the last frame read (its time plus its own duration), in the times read() gives;
    // nothing when the file states no duration for it.
    std::optional<double> end_of_frames_read() const;

    void release();

private:
    // Presentation time of frame next_, the one the decoder holds or gives next.
    double time_of_next() const;

    cv::VideoCapture capture_;
    cv::Mat stored_;  // decode target when the frame needs turning
    int turn_ = 0;
    std::vector<double> times_;  // each shown frame's time and duration (VideoFrameList)
    std::vector<double> durations_;
    std::int64_t next_ = 0;  // index of the next frame read
    double first_time_ = 0;
    // skip_to() grabbed the next frame without converting it; read() converts that one.
    bool grabbed_ = false;
    double grabbed_time_ = 0;
};

}  // namespace vt
