#pragma once
// Placing the frames of a video, by their own presentation times, on the constant-rate grid of
// the encoder's raw input, so that picture and sound stay in step on variable-rate footage.

#include <cstdint>
#include <optional>

namespace vt {

// Where one decoded frame goes on the grid.
struct FramePlacement {
    // False: the frame falls on a slot already filled by an earlier frame and is left out.
    bool keep = false;
    // Copies of the previously kept frame to send before this one, filling the slots the
    // input left empty (the earlier picture stays on show until this one is due).
    std::int64_t repeats = 0;
    // The frame's time since the first frame, in microseconds: what its caption adds to the
    // start time. On a constant-rate input it is n / rate, rounded to the microsecond.
    std::int64_t micros = 0;
};

// The grid of one job: slot k shows at k / rate seconds after the first frame. Frames are
// given in decoding (presentation) order. A time that does not advance past the previous
// frame's (a file without timestamps gives 0 for every frame) counts as the previous time plus
// one interval, so such files fall back to n / rate.
class FrameGrid {
public:
    // `rate` in frames per second; not positive or not finite: 25.
    explicit FrameGrid(double rate);

    // `seconds`: the frame's presentation time on any fixed origin.
    FramePlacement place(double seconds);

    // Copies of the last kept frame that hold it until `end` (seconds on the origin place()
    // was given: the end of the last frame's own duration), so the output's picture ends where
    // the input's does. Without an end after the last frame, it is held for one interval of
    // the rate: the gap before it says nothing about its own length (a recording that paused).
    // 0 before any frame.
    std::int64_t tail_repeats(std::optional<double> end = std::nullopt) const;

    // Slots filled so far (kept frames and repeats).
    std::int64_t slots() const { return next_slot_; }

    double rate() const { return rate_; }

private:
    double rate_;
    bool started_ = false;
    double first_ = 0;  // presentation time of the first frame
    double last_ = 0;   // time of the last frame, since the first
    std::int64_t frames_ = 0;
    std::int64_t next_slot_ = 0;
};

}  // namespace vt
