#pragma once
// The real application object on a fresh main window, with scripted dialogs, an error log of
// its own, and generated clips shared by the tests of one program.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QtTest/QTest>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <utility>

#include "app/app_probe.hpp"
#include "app/video_timestamp_app.hpp"
#include "base/log.hpp"
#include "tests/app/fake_dialogs.hpp"
#include "tests/support/test_support.hpp"

namespace vt::test {

// A w x h testsrc2 clip of five frames, made once per test program. Empty (and the test
// failed) when FFmpeg cannot make it.
inline std::filesystem::path shared_clip(int w, int h) {
    return shared_clip("clip_" + std::to_string(w) + "x" + std::to_string(h) + ".mp4",
                       [w, h](const std::filesystem::path& path) {
                           return make_clip(path, w, h, 25, 0.2, false);
                       });
}

class AppFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // A user folder of its own, with the notice accepted: what one test keeps (settings
        // written when a window closes or a job starts) never reaches another.
        const auto state_dir = config_dir / "veltaro" / "video_timestamp_add";
        std::filesystem::create_directories(state_dir);
        std::ofstream(state_dir / "user_state.json")
            << R"({"notice_accepted": true, "notice_version": 1})";
        config_home_.emplace("XDG_CONFIG_HOME", config_dir.path().string());
        set_log_path_for_testing(log_dir / "run_log.txt");
        root = new QMainWindow;
        app = std::make_unique<VideoTimestampApp>(root, std::make_unique<FakeDialogs>(dialogs));
    }
    void TearDown() override {
        app.reset();
        delete root;
        // Windows closed during the test are deleted later; let that happen now.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        set_log_path_for_testing({});
        config_home_.reset();
    }

    // A look inside the application object (app_probe.hpp).
    AppProbe probe() const { return AppProbe(*app); }

    // Chooses `clip` through "浏览" (the scripted open-file dialog).
    void choose_input(const std::filesystem::path& clip) {
        dialogs.open_answers.push_back(QString::fromStdString(clip.string()));
        app->select_input();
    }

    // Picks `mode` in the "常用位置" list as the user does.
    void pick_position_mode(const QString& mode) {
        const int index = app->controls.pos_mode_combo->findText(mode);
        ASSERT_GE(index, 0) << mode.toStdString();
        app->controls.pos_mode_combo->setCurrentIndex(index);
        emit app->controls.pos_mode_combo->activated(index);
    }

    // Lets the event loop run until the job has ended (at most `timeout_ms`), then waits for
    // its worker, whose last reports are then all queued, and delivers them. False when the job
    // did not end in time.
    bool wait_for_job_end(int timeout_ms = 60000) {
        QElapsedTimer timer;
        timer.start();
        while (app->job_running() && timer.elapsed() < timeout_ms) {
            QTest::qWait(10);
        }
        if (app->job_running()) {
            return false;
        }
        probe().join_worker();
        QCoreApplication::sendPostedEvents();
        return true;
    }

    // Whatever the application wrote to its error log during the test.
    std::string log_text() const {
        std::ifstream in(log_dir / "run_log.txt");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    TempDir log_dir;
    TempDir config_dir;
    std::optional<ScopedEnv> config_home_;
    FakeDialogs::State dialogs;
    QMainWindow* root = nullptr;
    std::unique_ptr<VideoTimestampApp> app;
};

}  // namespace vt::test
