#pragma once
// Reading a video's frames the way players show them: upright (turned by the rotation the
// video stream carries), each with its own presentation time.

#include <cstdint>
#include <filesystem>
#include <opencv2/core.hpp>
#include <opencv2/videoio.hpp>

namespace vt {

// The clockwise turn, in degrees (0, 90, 180 or 270), that makes a stored picture upright,
// from the counter-clockwise rotation of its display matrix as the decoder reports it (any
// angle; values that are not a multiple of 90 count as 0, mirrored pictures are not undone).
int upright_turn(double display_rotation);

// `stored` turned clockwise by `turn` degrees (0, 90, 180, 270) into `upright`. With turn 0
// `upright` shares `stored`'s pixels. `upright` must not be `stored`.
void orient_upright(const cv::Mat& stored, cv::Mat& upright, int turn);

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
    // presentation time in seconds since the video stream's start into `seconds` (0 when the
    // file gives none). False at the end of the video or on a read failure.
    bool read(cv::Mat& frame, double& seconds);

    void release();

private:
    cv::VideoCapture capture_;
    cv::Mat stored_;  // decode target when the frame needs turning
    VideoInfo info_;
};

// The first frame of a video, upright (what a player shows first); empty when the video does
// not open or has no frame.
cv::Mat read_first_frame_upright(const std::filesystem::path& path);

}  // namespace vt
