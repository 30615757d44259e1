#pragma once
// A decoded frame as the program's picture: 8-bit BGR, upright. The one conversion of the
// preview's decoder and of the jobs' reader, so that both give the same pixels for a frame.

#include <memory>
#include <opencv2/core.hpp>

struct AVFrame;

namespace vt {

// Converts decoded frames of one video stream: FFmpeg's scaler to BGR24 at the frame's own size
// (bicubic, the library's default colour details; its slices on a few threads), then the turn
// that makes the stored picture upright. The scaler is made again only when a frame's size or
// pixel format changes. Not thread-safe; use from one thread at a time.
class FrameConverter {
public:
    // `turn`: the clockwise degrees (0, 90, 180, 270) that make a stored frame upright.
    explicit FrameConverter(int turn);
    ~FrameConverter();
    FrameConverter(const FrameConverter&) = delete;
    FrameConverter& operator=(const FrameConverter&) = delete;

    // `frame` upright into `out`: its stored width x height, or height x width when the turn is
    // a quarter. A buffer of that size in `out` is written into, not reallocated (Mats that
    // share it see the new pixels). False when the frame has no size or its pixel format cannot
    // be converted; `out` is then unspecified.
    bool convert(const AVFrame& frame, cv::Mat& out);

private:
    struct Scaler;
    std::unique_ptr<Scaler> scaler_;
    int turn_ = 0;
    cv::Mat stored_;  // the stored picture of a frame that needs turning
};

}  // namespace vt
