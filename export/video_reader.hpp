#pragma once
// Reading a video's frames the way players show them: upright (turned by the rotation the
// video stream carries), each with its own presentation time and duration.

#include <cstdint>
#include <filesystem>
#include <opencv2/core.hpp>
#include <opencv2/videoio.hpp>
#include <optional>

#include "media/video_frames.hpp"

namespace vt {

// Properties of an opened video, in displayed (upright) terms.
struct VideoInfo {
    double fps = 0;                // as the decoder reports it (average rate); may be 0
    std::int64_t frame_count = 0;  // 0 when unknown
    int width = 0;                 // displayed size: stored size, swapped for 90 and 270
    int height = 0;
    int turn = 0;  // clockwise degrees applied to every stored frame
};

// One video opened with OpenCV's FFmpeg backend. The decoder's own automatic orientation is
// switched off (it turns +-90 degree pictures the wrong way); frames are turned here instead.
// Not thread-safe; use from one thread.
class VideoReader {
public:
    // False when the decoder cannot open `path`.
    bool open(const std::filesystem::path& path);
    bool is_open() const { return capture_.isOpened(); }
    const VideoInfo& info() const { return info_; }

    // Reads the next frame, upright, into `frame` (BGR, info().width x info().height), and its
    // presentation time in seconds into `seconds`. The time is the frame's own, from the list
    // of the stream's packets (frame n of the decoder is the n-th shown frame in time order);
    // past that list (a file whose packets carry no times) it is the decoder's position, which
    // may be 0 or stand still. False at the end of the video or on a read failure.
    bool read(cv::Mat& frame, double& seconds);

    // Frames read so far.
    std::int64_t frames_read() const { return next_; }

    // End of the last frame read (its time plus its own duration), in the times read() gives;
    // nothing when the file states no duration for it.
    std::optional<double> end_of_frames_read() const;

    // The shown frames as the file's packets list them (empty before open, or when the file
    // could not be listed).
    const VideoFrameList& frame_list() const { return list_; }

    void release();

private:
    cv::VideoCapture capture_;
    cv::Mat stored_;  // decode target when the frame needs turning
    VideoInfo info_;
    VideoFrameList list_;
    std::int64_t next_ = 0;  // index of the next frame read
};

// The first frame of a video, upright (what a player shows first); empty when the video does
// not open or has no frame.
cv::Mat read_first_frame_upright(const std::filesystem::path& path);

}  // namespace vt
