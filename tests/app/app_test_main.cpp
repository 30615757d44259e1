// Widget tests run on the offscreen platform with a 1920 x 1080 screen unless a display is asked
// for explicitly, with a configuration folder of their own in which the notice is already
// accepted.

#include <gtest/gtest.h>

#include <QApplication>
#include <fstream>

#include "tests/support/offscreen_screen.hpp"
#include "tests/support/test_support.hpp"

int main(int argc, char** argv) {
    vt::test::TempDir config;
    vt::test::use_offscreen_screen(config.path(), 1920, 1080);
    const auto state_dir = config.path() / "veltaro" / "video_timestamp_add";
    std::filesystem::create_directories(state_dir);
    std::ofstream(state_dir / "user_state.json")
        << R"({"notice_accepted": true, "notice_version": 1})";
    qputenv("XDG_CONFIG_HOME", config.path().c_str());

    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
