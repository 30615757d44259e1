#pragma once
// Qt's offscreen platform with a screen of a chosen size, so window sizes are checked against a
// known screen (the platform's own default screen is 800 x 800).

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "base/paths.hpp"

namespace vt::test {

// Unless a platform was asked for in QT_QPA_PLATFORM, selects the offscreen platform with one
// screen of `width` x `height` pixels at 96 dpi, described in a file written into `dir`. Call
// before the application object is made.
inline void use_offscreen_screen(const std::filesystem::path& dir, int width, int height) {
    const char* asked = std::getenv("QT_QPA_PLATFORM");
    if (asked != nullptr && *asked != '\0') {
        return;
    }
    const std::filesystem::path file = dir / "offscreen_screen.json";
    std::ofstream(file) << R"({"screens": [{"name": "screen", "x": 0, "y": 0, "width": )" << width
                        << R"(, "height": )" << height
                        << R"(, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})";
    const std::string platform = "offscreen:configfile=" + vt::path_to_utf8(file);
    setenv("QT_QPA_PLATFORM", platform.c_str(), 1);
}

}  // namespace vt::test
