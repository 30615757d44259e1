/*
 * Picks at compile time between flags that hide a console window and all-zero default options.
 */
#include "process/launch_options.hpp"

#include "base/files.hpp"

namespace vt {

LaunchOptions hidden_window_launch_options() {
    if constexpr (ON_WINDOWS) {
        return LaunchOptions{CREATE_NO_WINDOW_FLAG, true, STARTF_USESHOWWINDOW_FLAG, SW_HIDE_STATE};
    } else {
        return LaunchOptions{};
    }
}

}  // namespace vt
