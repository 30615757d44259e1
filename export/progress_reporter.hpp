#pragma once
// The job's progress as the observer is sent it (library internal).

#include <algorithm>
#include <chrono>
#include <cstdint>

#include "export/job.hpp"

namespace vt::detail {

using Clock = std::chrono::steady_clock;

inline double seconds_since(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

// Sends progress to the observer only when the whole percentage changes; with report_frames,
// also the samples of the progress text (see JobObserver::on_progress_sample).
class ProgressReporter {
public:
    explicit ProgressReporter(JobObserver& observer) : observer_(observer) {}
    void report(int percent) {
        percent = std::clamp(percent, 0, 100);
        if (percent != last_) {
            last_ = percent;
            observer_.on_progress(percent);
        }
    }
    // `done` frames of `total` (0: unknown, the bar cycles) at `rate` frames per second.
    void report_frames(std::int64_t done, std::int64_t total, double rate) {
        const int before = last_;
        report(total > 0 ? static_cast<int>(static_cast<double>(done) / static_cast<double>(total) *
                                            100.0)
                         : static_cast<int>(done % 100));
        const auto now = Clock::now();
        const double elapsed = std::chrono::duration<double>(now - start_).count();
        if (last_ != before || elapsed - last_sample_ >= PROGRESS_SAMPLE_SECONDS) {
            last_sample_ = elapsed;
            last_total_ = total;
            observer_.on_progress_sample({elapsed, done, total, rate});
        }
    }
    // The whole video has been read: `done` is its count of frames, whatever the headers
    // promised (a length times a guessed rate counts frames a variable-rate file does not
    // have), so the bar and the text reach their end.
    void report_end(std::int64_t done, double rate) {
        report(100);
        if (last_total_ != done) {
            last_total_ = done;
            const double elapsed = std::chrono::duration<double>(Clock::now() - start_).count();
            observer_.on_progress_sample({elapsed, done, done, rate});
        }
    }

private:
    JobObserver& observer_;
    int last_ = 0;  // the prologue has shown 0
    Clock::time_point start_ = Clock::now();
    double last_sample_ = 0;
    std::int64_t last_total_ = -1;
};

}  // namespace vt::detail
