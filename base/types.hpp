#pragma once
// Small value types shared by every module.

#include <cstdint>
#include <optional>

namespace vt {

// A colour in the order frames store it: blue, green, red.
struct Bgr {
    std::uint8_t b = 0;
    std::uint8_t g = 0;
    std::uint8_t r = 0;
    friend bool operator==(const Bgr&, const Bgr&) = default;
};

// What a message to the user is: its box's icon and buttons.
enum class MessageKind { Info, Warning, Error };

// A point or size in whole pixels.
struct IntPair {
    int x = 0;
    int y = 0;
    friend bool operator==(const IntPair&, const IntPair&) = default;
};

// A part of a video chosen by an in and an out point, in seconds from its first frame: the
// frames shown from `in_seconds` (inclusive) to `out_seconds` (exclusive; nothing: to the end).
struct TimeRange {
    double in_seconds = 0;
    std::optional<double> out_seconds;
    friend bool operator==(const TimeRange&, const TimeRange&) = default;
};

}  // namespace vt
