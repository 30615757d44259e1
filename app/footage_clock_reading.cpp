/*
 * Runs one reading at a time on a worker thread and publishes its result under the mutex. Starting
 * or clearing first stops and joins the previous worker, so a late result never replaces a newer
 * one. `done` runs on the worker and must not call start, clear or wait, which would make the
 * thread join itself.
 */
#include "app/footage_clock_reading.hpp"

#include <utility>

#include "base/log.hpp"
#include "media/footage_clock_reader.hpp"

namespace vt {

FootageClockReading::~FootageClockReading() {
    stop_and_join();
}

void FootageClockReading::stop_and_join() {
    stop_ = true;
    if (worker_.joinable()) {
        worker_.join();
    }
    // Lowered only after the join, or the old worker could miss the stop; the next reading needs
    // it down.
    stop_ = false;
}

void FootageClockReading::start(const std::filesystem::path& video, std::function<void()> done) {
    stop_and_join();
    {
        std::lock_guard lock(mutex_);
        clock_.reset();
        reading_ = true;
    }
    worker_ = std::thread([this, video, done = std::move(done)] {
        std::shared_ptr<const FootageClock> found;
        try {
            if (auto clock = read_footage_clock(video, &stop_)) {
                found = std::make_shared<const FootageClock>(std::move(*clock));
            }
        } catch (...) {
            log_failure("read_footage_clock", describe_current_exception());
        }
        // Read once, so that the stored clock and the call of `done` agree.
        const bool stopped = stop_.load();
        {
            std::lock_guard lock(mutex_);
            clock_ = stopped ? nullptr : std::move(found);
            reading_ = false;
        }
        if (!stopped && done) {
            done();
        }
    });
}

void FootageClockReading::clear() {
    stop_and_join();
    // Locked only after the join, since the worker needs this mutex to finish.
    std::lock_guard lock(mutex_);
    clock_.reset();
    reading_ = false;
}

std::shared_ptr<const FootageClock> FootageClockReading::ready() const {
    std::lock_guard lock(mutex_);
    return clock_;
}

std::shared_ptr<const FootageClock> FootageClockReading::wait() {
    if (worker_.joinable()) {
        worker_.join();
    }
    return ready();
}

bool FootageClockReading::reading() const {
    std::lock_guard lock(mutex_);
    return reading_;
}

}  // namespace vt
