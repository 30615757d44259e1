/*
 * Hands frame requests from calling threads to one worker thread that owns the open decoder.
 * Callers leave work in a single slot under mutex_ and wake the worker, which empties the slot and
 * decodes with the lock released. Raising newest_ makes whatever is being decoded out of date,
 * which both stops frame_at() and holds back a finished answer.
 */
#include "video/frame_seeker.hpp"

#include <exception>
#include <utility>

namespace vt {

FrameSeeker::FrameSeeker(std::function<void(Result)> deliver)
    : deliver_(std::move(deliver)), thread_([this] { run(); }) {}

FrameSeeker::~FrameSeeker() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        pending_.reset();
    }
    // Makes a running frame_at() give up at its next packet, so the join below need not wait for
    // the whole decode.
    newest_.fetch_add(1);
    wake_.notify_all();
    thread_.join();
}

std::uint64_t FrameSeeker::request(const std::filesystem::path& path, std::int64_t time_us) {
    std::uint64_t id = 0;
    {
        std::lock_guard lock(mutex_);
        // Taken under the lock so that the slot ends up with the highest id when two callers race:
        // with newest_ at 4, this request becomes 5.
        id = newest_.fetch_add(1) + 1;
        pending_ = Request{id, path, time_us};
    }
    wake_.notify_all();
    return id;
}

void FrameSeeker::cancel() {
    {
        std::lock_guard lock(mutex_);
        pending_.reset();
        close_file_ = true;
    }
    newest_.fetch_add(1);
    wake_.notify_all();
}

void FrameSeeker::adopt(const std::filesystem::path& path, std::unique_ptr<FrameDecoder> decoder) {
    std::unique_ptr<FrameDecoder> replaced;  // destroyed outside the lock
    {
        std::lock_guard lock(mutex_);
        pending_.reset();
        close_file_ = true;
        replaced = std::exchange(adopted_, std::move(decoder));
        adopted_path_ = path;
    }
    newest_.fetch_add(1);
    wake_.notify_all();
}

void FrameSeeker::run() {
    for (;;) {
        Request req;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || pending_ || close_file_; });
            if (stopping_) {
                return;
            }
            // Handled before the pending request, so one made after adopt() finds the adopted
            // decoder in place.
            if (close_file_) {
                close_file_ = false;
                decoder_.reset();
                decoder_path_.clear();
                if (adopted_) {
                    decoder_ = std::move(adopted_);
                    decoder_path_ = std::move(adopted_path_);
                    adopted_path_.clear();
                }
            }
            if (!pending_) {
                continue;
            }
            req = std::move(*pending_);
            pending_.reset();
        }
        Result result;
        result.request = req.id;
        result.path = req.path;
        result.asked_us = req.time_us;
        try {
            // Keeping the decoder for the same path lets frame_at() carry on from its last
            // position.
            if (!decoder_ || decoder_path_ != req.path) {
                decoder_.reset();
                decoder_path_.clear();
                decoder_ = std::make_unique<FrameDecoder>(req.path);
                decoder_path_ = req.path;
            }
            result.duration_us = decoder_->duration_us();
            result.frame = decoder_->frame_at(req.time_us,
                                              [this, id = req.id] { return newest_.load() != id; });
            if (!result.frame) {
                continue;  // a newer request came
            }
        } catch (const std::exception& e) {
            // The file may be fine again later (still being written, a network share).
            decoder_.reset();
            decoder_path_.clear();
            result.error = e.what();
        }
        // Errors pass through here too, so a failure of an outdated request is not reported.
        if (newest_.load() != req.id) {
            continue;  // answered, but a newer request is waiting for its own answer
        }
        // Called without mutex_ held, so the callback may itself call request() or cancel().
        deliver_(std::move(result));
    }
}

}  // namespace vt
