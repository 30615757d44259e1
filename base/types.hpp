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

// A filled box behind the caption ("底框"): its colour, its opacity (0..100 %) and the room it
// leaves around the caption's layer on every side, in pixels. Nothing is drawn while it is off.
struct CaptionBox {
    bool enabled = false;
    Bgr color{0, 0, 0};
    int opacity = 60;
    int padding = 8;
    friend bool operator==(const CaptionBox&, const CaptionBox&) = default;
};

// A soft drop shadow under the caption ("阴影"), moved right and down by `offset` pixels.
// Nothing is drawn while it is off.
struct CaptionShadow {
    bool enabled = false;
    int offset = 3;
    friend bool operator==(const CaptionShadow&, const CaptionShadow&) = default;
};

// The limits of the box's and the shadow's numbers, for the controls and the settings file.
inline constexpr int MAX_BOX_PADDING = 200;
inline constexpr int MAX_SHADOW_OFFSET = 50;

// A part of a video chosen by an in and an out point, in seconds from its first frame: the
// frames shown from `in_seconds` (inclusive) to `out_seconds` (exclusive; nothing: to the end).
struct TimeRange {
    double in_seconds = 0;
    std::optional<double> out_seconds;
    friend bool operator==(const TimeRange&, const TimeRange&) = default;
};

}  // namespace vt
