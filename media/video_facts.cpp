#include "media/video_facts.hpp"

#include <cmath>

namespace vt {

double VideoFacts::rate() const {
    const double stated =
        std::isfinite(stated_rate) && stated_rate > 0 ? stated_rate : FALLBACK_FRAME_RATE;
    // Above this ratio the listed frames' rate counts as the video's own: a grid at an
    // average lowered by a pause would drop frames all through the clip. A clip whose rate
    // merely varies keeps its average (a small excess is also only timestamp rounding).
    constexpr double PAUSED_RATE_RATIO = 1.4;
    if (const auto typical = frames.typical_rate();
        typical && std::isfinite(*typical) && *typical > stated * PAUSED_RATE_RATIO) {
        return *typical;
    }
    return stated;
}

std::int64_t VideoFacts::frame_count() const {
    if (!has_video()) {
        return 0;
    }
    if (!frames.times.empty()) {
        return static_cast<std::int64_t>(frames.times.size());
    }
    if (stated_frames > 0) {
        return stated_frames;
    }
    if (const auto seconds = length()) {
        return static_cast<std::int64_t>(std::floor(*seconds * rate() + 0.5));
    }
    return 0;
}

std::optional<double> VideoFacts::length() const {
    if (!has_video()) {
        return std::nullopt;
    }
    if (const auto end = frames.end(); end && *end > frames.times.front()) {
        return *end - frames.times.front();
    }
    std::optional<double> seconds;
    if (times.video_start && times.video_end) {
        seconds = *times.video_end - *times.video_start;
    } else if (input.duration) {
        // The file's length counts from its earliest stream.
        seconds = *input.duration - times.video_delay();
    }
    if (seconds && std::isfinite(*seconds) && *seconds > 0) {
        return seconds;
    }
    return std::nullopt;
}

}  // namespace vt
