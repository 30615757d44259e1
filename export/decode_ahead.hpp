#pragma once
// Decoding a video a few frames ahead of the job, on a thread of its own, into a fixed set of
// frame buffers that are reused from frame to frame (library internal).

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <opencv2/core.hpp>
#include <optional>
#include <thread>
#include <vector>

namespace vt {

class VideoReader;

namespace detail {

// Frame buffers handed between the decoding thread, the job's thread (which draws the caption
// into them) and the encoder's writer. A buffer is taken with acquire() and comes back by
// itself when the last holder of it lets go, so a picture can be drawn, queued and written
// (also repeatedly) without a copy, and no frame is allocated once every buffer has been used.
// The buffers may outlive the pool; those still held then are freed by their last holder.
class FramePool {
public:
    explicit FramePool(std::size_t count);
    ~FramePool();
    FramePool(const FramePool&) = delete;
    FramePool& operator=(const FramePool&) = delete;

    // A free buffer, waiting for one; nothing once close() was called.
    std::shared_ptr<cv::Mat> acquire();
    // Wakes and refuses every acquire() from now on.
    void close();

private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
};

// One decoded frame: its buffer (BGR, upright) and its own presentation time in seconds.
struct DecodedFrame {
    std::shared_ptr<cv::Mat> picture;
    double seconds = 0;
};

// Runs `reader` on a thread of its own, as many frames ahead as the buffers allow. The reader
// must outlive this object and may be used again (end_of_frames_read) once next() said the end.
class DecodeAhead {
public:
    DecodeAhead(VideoReader& reader, std::size_t buffers);
    // Stops the thread and joins it.
    ~DecodeAhead();
    DecodeAhead(const DecodeAhead&) = delete;
    DecodeAhead& operator=(const DecodeAhead&) = delete;

    // The next frame in display order, waiting for it; nothing at the end of the video.
    // Rethrows what the decoding thread met.
    std::optional<DecodedFrame> next();

    // Seconds the decoding thread spent reading, decoding and converting so far.
    double decode_seconds();

private:
    void run();

    VideoReader& reader_;
    FramePool pool_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<DecodedFrame> frames_;
    bool ended_ = false;
    std::exception_ptr failure_;
    double decode_seconds_ = 0;
    std::thread thread_;
};

// Buffers for frames of `frame_bytes`: one each for the decoder, the caption and the writer,
// and for small frames a few more, within a budget that keeps 4K frames to those three.
std::size_t frame_buffers_for(std::size_t frame_bytes);

}  // namespace detail
}  // namespace vt
