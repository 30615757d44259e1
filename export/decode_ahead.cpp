#include "export/decode_ahead.hpp"

#include <algorithm>
#include <chrono>

#include "video/video_reader.hpp"

namespace vt::detail {

struct FramePool::Shared {
    std::mutex mutex;
    std::condition_variable freed;
    std::vector<std::unique_ptr<cv::Mat>> free;
    bool closed = false;
};

FramePool::FramePool(std::size_t count) : shared_(std::make_shared<Shared>()) {
    for (std::size_t i = 0; i < count; ++i) {
        shared_->free.push_back(std::make_unique<cv::Mat>());
    }
}

FramePool::~FramePool() {
    close();
}

std::shared_ptr<cv::Mat> FramePool::acquire() {
    std::unique_lock lock(shared_->mutex);
    shared_->freed.wait(lock, [this] { return shared_->closed || !shared_->free.empty(); });
    if (shared_->closed) {
        return nullptr;
    }
    cv::Mat* buffer = shared_->free.back().release();
    shared_->free.pop_back();
    // The last holder gives the buffer back (or frees it once the pool is gone).
    return std::shared_ptr<cv::Mat>(buffer, [shared = shared_](cv::Mat* returned) {
        std::unique_ptr<cv::Mat> owned(returned);
        std::lock_guard lock(shared->mutex);
        if (!shared->closed) {
            shared->free.push_back(std::move(owned));
            shared->freed.notify_one();
        }
    });
}

void FramePool::close() {
    {
        std::lock_guard lock(shared_->mutex);
        shared_->closed = true;
        shared_->free.clear();
    }
    shared_->freed.notify_all();
}

DecodeAhead::DecodeAhead(VideoReader& reader, std::size_t buffers)
    : reader_(reader), pool_(buffers) {
    thread_ = std::thread([this] { run(); });
}

DecodeAhead::~DecodeAhead() {
    pool_.close();  // a thread waiting for a buffer gives up
    thread_.join();
}

std::optional<DecodedFrame> DecodeAhead::next() {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [this] { return !frames_.empty() || ended_; });
    if (!frames_.empty()) {
        DecodedFrame frame = std::move(frames_.front());
        frames_.pop_front();
        return frame;
    }
    if (failure_) {
        std::rethrow_exception(failure_);
    }
    return std::nullopt;
}

double DecodeAhead::decode_seconds() {
    std::lock_guard lock(mutex_);
    return decode_seconds_;
}

void DecodeAhead::run() {
    try {
        for (;;) {
            std::shared_ptr<cv::Mat> picture = pool_.acquire();
            if (!picture) {
                break;  // the job is over
            }
            const auto t0 = std::chrono::steady_clock::now();
            double seconds = 0;
            const bool read = reader_.read(*picture, seconds);
            const double spent =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            std::lock_guard lock(mutex_);
            decode_seconds_ += spent;
            if (!read) {
                break;
            }
            frames_.push_back({std::move(picture), seconds});
            ready_.notify_one();
        }
    } catch (...) {
        std::lock_guard lock(mutex_);
        failure_ = std::current_exception();
    }
    std::lock_guard lock(mutex_);
    ended_ = true;
    ready_.notify_all();
}

std::size_t frame_buffers_for(std::size_t frame_bytes) {
    // At the least one being decoded, one being drawn and one being written, so the three
    // overlap; smaller frames get a few more, so the decoder can run ahead through a slow
    // stretch of the encoder. 4K frames (25 MB each) get the three.
    constexpr std::size_t FEWEST = 3;
    constexpr std::size_t MOST = 8;
    constexpr std::size_t BUDGET_BYTES = std::size_t{80} << 20;
    return std::clamp(BUDGET_BYTES / std::max<std::size_t>(frame_bytes, 1), FEWEST, MOST);
}

}  // namespace vt::detail
