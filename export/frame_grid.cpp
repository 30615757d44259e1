#include "export/frame_grid.hpp"

#include <algorithm>
#include <cmath>

namespace vt {
namespace {

// A time this close to a grid instant is taken as that instant: containers that store
// milliseconds (Matroska) round a 29.97 fps frame at 2.5025 s to 2.503 s.
constexpr double SNAP_SECONDS = 0.000501;

}  // namespace

FrameGrid::FrameGrid(double rate) : rate_((std::isfinite(rate) && rate > 0) ? rate : 25.0) {}

FramePlacement FrameGrid::place(double seconds) {
    double t = 0;
    if (!started_) {
        started_ = true;
        first_ = std::isfinite(seconds) ? seconds : 0.0;
    } else {
        t = std::isfinite(seconds) ? seconds - first_ : last_;
        if (t <= last_) {
            t = last_ + 1.0 / rate_;
        }
    }
    last_ = t;
    ++frames_;

    const double exact_slot = t * rate_;
    const auto slot = static_cast<std::int64_t>(std::llround(exact_slot));
    const double grid_time = static_cast<double>(slot) / rate_;
    const double caption_seconds = std::abs(t - grid_time) <= SNAP_SECONDS ? grid_time : t;

    FramePlacement placement;
    placement.micros = static_cast<std::int64_t>(std::nearbyint(caption_seconds * 1e6));
    if (slot < next_slot_) {
        return placement;  // the slot is taken: this frame is dropped
    }
    placement.keep = true;
    placement.repeats = slot - next_slot_;
    next_slot_ = slot + 1;
    return placement;
}

std::int64_t FrameGrid::tail_repeats(std::optional<double> end) const {
    if (frames_ == 0) {
        return 0;
    }
    double until = last_ + 1.0 / rate_;
    if (end && std::isfinite(*end) && *end - first_ > last_) {
        until = *end - first_;
    }
    const auto end_slot = static_cast<std::int64_t>(std::llround(until * rate_));
    return std::max<std::int64_t>(0, end_slot - next_slot_);
}

}  // namespace vt
