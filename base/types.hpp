#pragma once
// Small value types shared by every module.

#include <cstdint>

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

}  // namespace vt
