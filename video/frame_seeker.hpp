#pragma once
// Frames for the preview's time slider, decoded on a thread of their own so the window never
// waits for a seek. Only the newest request counts: one not yet started when a newer one
// arrives is dropped, and one being decoded is abandoned at its next packet.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "video/frame_decoder.hpp"

namespace vt {

class FrameSeeker {
public:
    // The answer to one request.
    struct Result {
        std::uint64_t request = 0;  // the id request() returned
        std::filesystem::path path;
        std::int64_t asked_us = 0;        // the moment asked for
        std::optional<VideoFrame> frame;  // nothing when the file could not be read
        std::int64_t duration_us = 0;     // the video's length (see FrameDecoder)
        std::string error;                // why there is no frame
    };

    // `deliver` is called on the seeker's own thread with the answer to a request that was
    // still the newest when its answer was ready; answers come in the order of the requests.
    // It must not destroy the seeker. The
    // seeker owns its thread: the destructor abandons the work at hand and joins it.
    explicit FrameSeeker(std::function<void(Result)> deliver);
    ~FrameSeeker();
    FrameSeeker(const FrameSeeker&) = delete;
    FrameSeeker& operator=(const FrameSeeker&) = delete;

    // Asks for the frame on show `time_us` after the first frame of `path`. Any thread. Returns
    // the request's id; ids grow with every request.
    std::uint64_t request(const std::filesystem::path& path, std::int64_t time_us);

    // Drops the pending request, abandons the one at hand and closes the open file. Any thread.
    void cancel();

    // Hands over `decoder`, opened on `path` by the caller (the preview's first frame), so that
    // requests for `path` decode with it rather than open the file again; like cancel(), drops
    // and abandons the requests before. Any thread.
    void adopt(const std::filesystem::path& path, std::unique_ptr<FrameDecoder> decoder);

private:
    struct Request {
        std::uint64_t id = 0;
        std::filesystem::path path;
        std::int64_t time_us = 0;
    };
    void run();

    std::function<void(Result)> deliver_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::optional<Request> pending_;
    bool close_file_ = false;
    std::unique_ptr<FrameDecoder> adopted_;  // handed over, not yet taken by the thread
    std::filesystem::path adopted_path_;
    bool stopping_ = false;
    std::atomic<std::uint64_t> newest_{0};
    // Used by the seeker's thread only.
    std::unique_ptr<FrameDecoder> decoder_;
    std::filesystem::path decoder_path_;
    std::thread thread_;  // last: started when everything above exists
};

}  // namespace vt
