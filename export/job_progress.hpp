#pragma once
// What a running job tells a person about its progress: the share done, the time spent, an
// estimate of the time left and the speed. Pure computation, no clock: the caller passes the
// elapsed time with each sample.

#include <cstdint>
#include <optional>
#include <string>

namespace vt {

// One observation of a running job.
struct ProgressSample {
    double elapsed_seconds = 0;   // wall time since the job started
    std::int64_t done = 0;        // frames written (burn-in) or captions made (MKV)
    std::int64_t total = 0;       // frames (captions) in the whole video; 0 or less: unknown
    double units_per_second = 0;  // frames (captions) per second of video; not positive: unknown
};

// What the progress text shows. Absent values are not shown.
struct ProgressReport {
    std::optional<int> percent;  // done ÷ total × 100 rounded down, 0-100; absent: unknown total
    double elapsed_seconds = 0;
    // Absent while the total is unknown, and while the estimate has not settled yet.
    std::optional<double> remaining_seconds;
    std::optional<double> speed;  // seconds of video per second, smoothed
    friend bool operator==(const ProgressReport&, const ProgressReport&) = default;
};

// Turns the samples of one job into reports. The speed is measured over windows of at least
// WINDOW_SECONDS of wall time and smoothed exponentially with the time constant
// SMOOTHING_SECONDS, so one slow or fast stretch (the encoder starting, a complex scene) moves
// the estimate only gradually; the time left is shown from SETTLE_SECONDS on. Samples must come
// in order of elapsed time; a sample from before the previous one is treated as no time passing.
// A plain value, one per job; not synchronised.
class ProgressEstimator {
public:
    static constexpr double WINDOW_SECONDS = 0.5;
    static constexpr double SMOOTHING_SECONDS = 4.0;
    static constexpr double SETTLE_SECONDS = 3.0;

    ProgressReport update(const ProgressSample& sample);

private:
    std::optional<double> speed_;  // smoothed, video seconds per wall second
    double window_start_elapsed_ = 0;
    double window_start_video_ = 0;
};

// A duration as a clock: "mm:ss" below an hour, "h:mm:ss" from an hour on. Whole seconds,
// rounded down; negative or non-finite values show as "00:00".
std::string format_clock(double seconds);

// The text beside the progress bar, its parts joined by " · ": "42%", "已用 00:12", "剩余 00:17"
// (the time left rounded up; "剩余 --:--" while the estimate settles) and the speed "1.6×" (one
// decimal below 10, whole above). Without a known total only the time spent and the speed are
// shown: "已用 00:12 · 1.6×".
std::string format_progress_text(const ProgressReport& report);

}  // namespace vt
