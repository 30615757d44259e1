/*
 * Turns the counts of a running job into a percentage, a smoothed speed and a time left, and
 * renders these as one line of text. Each count is first converted to seconds of video; its gain
 * over a stretch of wall time gives the speed, which then divides the video still to come. The
 * estimator carries the speed and the start of the current window between calls, so each job needs
 * its own instance. The formatting functions keep no state.
 */
#include "export/job_progress.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace vt {

ProgressReport ProgressEstimator::update(const ProgressSample& sample) {
    ProgressReport report;
    report.elapsed_seconds = std::max(0.0, sample.elapsed_seconds);
    const bool rate_known = sample.units_per_second > 0 && std::isfinite(sample.units_per_second);
    const bool total_known = sample.total > 0;
    if (total_known) {
        const double share = static_cast<double>(sample.done) / static_cast<double>(sample.total);
        report.percent = std::clamp(static_cast<int>(share * 100.0), 0, 100);
    }
    // Without a rate, units cannot become seconds of video, so only the percentage and elapsed
    // time go out and the window stays as it was.
    if (!rate_known) {
        return report;
    }

    const double video =
        static_cast<double>(std::max<std::int64_t>(sample.done, 0)) / sample.units_per_second;
    // A shorter gap leaves the window start in place, so frequent samples add up until the window
    // is long enough. Until then the previous speed is reported.
    const double window = report.elapsed_seconds - window_start_elapsed_;
    if (window >= WINDOW_SECONDS) {
        const double measured = std::max(0.0, video - window_start_video_) / window;
        // The first measurement is taken whole, as there is nothing to blend it with. Later a 0.5
        // s window weighs about 0.12 and a 4 s one about 0.63.
        if (!speed_) {
            speed_ = measured;
        } else {
            // Exponential smoothing whose weight depends on the window's length, so the result
            // does not depend on how often samples arrive.
            const double weight = 1.0 - std::exp(-window / SMOOTHING_SECONDS);
            *speed_ += weight * (measured - *speed_);
        }
        window_start_elapsed_ = report.elapsed_seconds;
        window_start_video_ = video;
    }
    report.speed = speed_;

    // For 3000 frames at 30 per second with 1200 done, 60 s of video remain; at speed 1.5 that is
    // 40 s. A speed of zero gives no estimate, which also avoids dividing by it.
    if (total_known && speed_ && *speed_ > 0 && report.elapsed_seconds >= SETTLE_SECONDS) {
        const double total_video = static_cast<double>(sample.total) / sample.units_per_second;
        report.remaining_seconds = std::max(0.0, total_video - video) / *speed_;
    }
    return report;
}

std::string format_clock(double seconds) {
    if (!std::isfinite(seconds) || seconds < 0) {
        seconds = 0;
    }
    // The cap keeps the conversion within the range of long long, since a huge double would make
    // the cast undefined.
    const auto whole = static_cast<long long>(std::min(seconds, 1e12));
    const long long h = whole / 3600;
    const long long m = whole / 60 % 60;
    const long long s = whole % 60;
    char text[48];
    if (h > 0) {
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", h, m, s);
    } else {
        std::snprintf(text, sizeof text, "%02lld:%02lld", m, s);
    }
    return text;
}

std::string format_progress_text(const ProgressReport& report) {
    constexpr std::string_view SEPARATOR = " · ";
    std::string text;
    if (report.percent) {
        text = std::to_string(*report.percent) + "%";
        text += SEPARATOR;
    }
    text += "已用 " + format_clock(report.elapsed_seconds);
    if (report.percent) {
        text += SEPARATOR;
        text += "剩余 ";
        text += report.remaining_seconds ? format_clock(std::ceil(*report.remaining_seconds))
                                         : std::string("--:--");
    }
    if (report.speed && std::isfinite(*report.speed)) {
        char speed[48];
        // One decimal would round 9.96 up to "10.0×", so the whole-number form starts here and
        // gives "10×".
        if (*report.speed < 9.95) {
            std::snprintf(speed, sizeof speed, "%.1f×", *report.speed);
        } else {
            std::snprintf(speed, sizeof speed, "%.0f×", std::min(*report.speed, 1e9));
        }
        text += SEPARATOR;
        text += speed;
    }
    return text;
}

}  // namespace vt
