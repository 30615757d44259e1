#pragma once
// The program's icon, drawn from packaging/video_timestamp_add.svg at build time and built into
// the program, so the windows show it wherever the program runs from.

#include <QIcon>
#include <array>

namespace vt {

// The sizes of the built-in PNG icons, in pixels (the same as the package installs).
inline constexpr std::array<int, 7> APP_ICON_SIZES = {16, 24, 32, 48, 64, 128, 256};

// The icon with every built-in size. UI thread.
QIcon app_icon();

}  // namespace vt
