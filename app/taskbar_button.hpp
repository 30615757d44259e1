#pragma once
// The main window's button on the system's taskbar while jobs run: a running job's progress,
// the error state after one failed (kept until the next starts), and a flash when a job ends
// while none of the program's windows is the active one. One interface for every system: on
// Windows the progress goes through ITaskbarList3 (taskbar_button_windows.cpp); elsewhere the
// state is only kept (taskbar_button_none.cpp) and the flash is the toolkit's alert. UI thread
// only.

#include <memory>

class QWidget;

namespace vt {

class TaskbarButton {
public:
    enum class State {
        None,      // no progress shown
        Progress,  // a job runs: its share done
        Error,     // the last job failed
    };

    // The button of `window` (a top-level window that outlives this object).
    explicit TaskbarButton(QWidget* window);
    ~TaskbarButton();
    TaskbarButton(const TaskbarButton&) = delete;
    TaskbarButton& operator=(const TaskbarButton&) = delete;

    // A job runs, `percent` (0..100) done.
    void show_progress(int percent);
    // The job failed: the error state, at the share it had reached.
    void show_error();
    // Nothing shown.
    void clear();
    // Flashes the button when neither the window nor one it owns (the preview, a dialog) is
    // the active window; true when it did.
    bool alert_if_in_background();

    State state() const { return state_; }
    int percent() const { return percent_; }
    // How many times the button was flashed (tests).
    int alerts() const { return alerts_; }

private:
    // The system's part, defined by taskbar_button_windows.cpp or taskbar_button_none.cpp.
    struct Platform;
    struct PlatformDeleter {
        void operator()(Platform* platform) const;
    };
    // The system's button of `window`, or null where there is none to show progress on.
    static Platform* open_platform(QWidget* window);
    // Shows `state` at `percent` on it.
    static void show_on_platform(Platform* platform, State state, int percent);
    void apply();

    QWidget* window_;
    std::unique_ptr<Platform, PlatformDeleter> platform_;
    bool platform_tried_ = false;
    State state_ = State::None;
    int percent_ = 0;
    int alerts_ = 0;
};

}  // namespace vt
