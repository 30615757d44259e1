#pragma once
// The footage clock of the chosen input (media/footage_clock_reader.hpp), read once per chosen
// video on a thread of its own, since it reads the whole of a camcorder's file, and handed to
// the preview and to every job started on that video.

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "text/footage_clock.hpp"

namespace vt {

class FootageClockReading {
public:
    FootageClockReading() = default;
    // Stops a reading under way and waits for its thread.
    ~FootageClockReading();
    FootageClockReading(const FootageClockReading&) = delete;
    FootageClockReading& operator=(const FootageClockReading&) = delete;

    // Starts reading `video`'s footage clock, after stopping (and waiting for) the reading of
    // the video before. `done` runs on the reading thread when it ends with a result, never
    // after a later start, a clear() or the destructor stopped it. Any thread that owns the
    // object; not concurrently with itself.
    void start(const std::filesystem::path& video, std::function<void()> done);
    // Stops any reading and forgets the last result (no input).
    void clear();

    // The clock found for the video last started, null while reading or when it has none.
    // Never waits. Thread-safe.
    std::shared_ptr<const FootageClock> ready() const;
    // As ready(), after waiting for a reading under way to end.
    std::shared_ptr<const FootageClock> wait();
    // A reading is under way. Thread-safe.
    bool reading() const;

private:
    void stop_and_join();

    mutable std::mutex mutex_;
    std::shared_ptr<const FootageClock> clock_;  // guarded by mutex_
    bool reading_ = false;                       // guarded by mutex_
    std::atomic<bool> stop_{false};
    std::thread worker_;
};

}  // namespace vt
