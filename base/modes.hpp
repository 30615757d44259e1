#pragma once
// The two modes the user chooses between, as values. Code compares these; the words for them
// (the Chinese labels of the controls, which the settings file keeps too) are given only here,
// for the places that show or store them.

#include <array>
#include <optional>
#include <string_view>

namespace vt {

// How a job writes the caption: drawn into every frame, or as a subtitle track of an MKV file.
enum class OutputMode { BurnIn, Mkv };

// Where the caption goes: a hand-set position, or a corner worked out from the frame and the
// caption's size.
enum class PositionMode { Custom, TopLeft, TopRight, BottomLeft, BottomRight };

// Every position mode, in the order the list shows them.
inline constexpr std::array<PositionMode, 5> POSITION_MODE_ORDER = {
    PositionMode::Custom, PositionMode::TopLeft, PositionMode::TopRight, PositionMode::BottomLeft,
    PositionMode::BottomRight};

// The label shown for a mode (UTF-8): "硬字幕" / "MKV"; "自定义", "左上", "右上", "左下", "右下".
constexpr std::string_view output_mode_label(OutputMode mode) {
    return mode == OutputMode::Mkv ? "MKV" : "硬字幕";
}

constexpr std::string_view position_mode_label(PositionMode mode) {
    switch (mode) {
        case PositionMode::TopLeft:
            return "左上";
        case PositionMode::TopRight:
            return "右上";
        case PositionMode::BottomLeft:
            return "左下";
        case PositionMode::BottomRight:
            return "右下";
        case PositionMode::Custom:
            break;
    }
    return "自定义";
}

// The mode a label stands for (exactly as output_mode_label / position_mode_label write it);
// nothing for any other text.
constexpr std::optional<OutputMode> output_mode_of_label(std::string_view label) {
    for (const OutputMode mode : {OutputMode::BurnIn, OutputMode::Mkv}) {
        if (label == output_mode_label(mode)) {
            return mode;
        }
    }
    return std::nullopt;
}

constexpr std::optional<PositionMode> position_mode_of_label(std::string_view label) {
    for (const PositionMode mode : POSITION_MODE_ORDER) {
        if (label == position_mode_label(mode)) {
            return mode;
        }
    }
    return std::nullopt;
}

}  // namespace vt
