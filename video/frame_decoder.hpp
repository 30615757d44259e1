#pragma once
// Decoding the frame on show at any moment of a video file, as fast as the file allows: from
// the nearest keyframe before the moment, skipping the frames nothing refers to, and carrying
// on from where the last request ended when the new moment lies ahead of it.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <opencv2/core.hpp>
#include <optional>

namespace vt {

// One decoded frame of the video stream.
struct VideoFrame {
    cv::Mat bgr;  // 8-bit BGR, upright: turned by the rotation the video stream carries
    // The frame's own presentation time minus the first video frame's, in microseconds.
    std::int64_t time_us = 0;
    // When the decoder has seen it: the time of the frame shown after this one, on the same
    // scale (what a step to the next frame asks for). Nothing when not known.
    std::optional<std::int64_t> next_time_us;
    // True when the decoder found the end of the video after it: no frame follows.
    bool last = false;
};

// The video stream of one file, opened for random access. Not thread-safe: one thread uses it
// at a time. Every libav resource is released by the destructor.
class FrameDecoder {
public:
    // Opens `path`'s best video stream and decodes its first frame. Throws std::runtime_error
    // with the reason when the file cannot be opened, has no video stream or no decodable
    // frame.
    explicit FrameDecoder(const std::filesystem::path& path);
    ~FrameDecoder();
    FrameDecoder(const FrameDecoder&) = delete;
    FrameDecoder& operator=(const FrameDecoder&) = delete;

    // The video's length from its first frame to its end (VideoFacts::length), in
    // microseconds; 0 when the file does not say.
    std::int64_t duration_us() const;

    // How long a frame is on show on average, in microseconds: the length over the count of
    // shown frames (VideoFacts::frame_count), else one over the rate (VideoFacts::rate). Always
    // > 0. The pace of stepping through the frames one at a time.
    double average_frame_us() const;

    // The first frame (time 0).
    const VideoFrame& first_frame() const;

    // The frame on show `time_us` after the first frame: the last frame whose time is at or
    // before it (the first frame for earlier times, the last frame for later ones). Returns
    // nothing when `cancelled` (asked between packets; may be empty) says to give up; the
    // decoder stays usable. Throws std::runtime_error on a read or decode failure.
    std::optional<VideoFrame> frame_at(std::int64_t time_us,
                                       const std::function<bool()>& cancelled = {});

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace vt
