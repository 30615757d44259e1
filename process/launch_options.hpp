#pragma once
// How a child process is started on systems that would give it a window of its own.

#include <cstdint>

namespace vt {

// Process-creation options that keep a console window from showing. Only Windows uses them;
// elsewhere they are all zero/false and the launcher ignores them.
struct LaunchOptions {
    std::uint32_t creation_flags = 0;  // CREATE_NO_WINDOW on Windows
    bool use_startup_info = false;     // a start-up record is passed
    std::uint32_t startup_flags = 0;   // STARTF_USESHOWWINDOW on Windows
    int show_window = 0;               // SW_HIDE on Windows

    friend bool operator==(const LaunchOptions&, const LaunchOptions&) = default;
};

inline constexpr std::uint32_t CREATE_NO_WINDOW_FLAG = 134217728;  // 0x08000000
inline constexpr std::uint32_t STARTF_USESHOWWINDOW_FLAG = 0x00000001;
inline constexpr int SW_HIDE_STATE = 0;

// The hidden-window launch options of this system (see LaunchOptions).
LaunchOptions hidden_window_launch_options();

}  // namespace vt
