#pragma once
// The program's life: main window, application object, event loop, and the way out.

#include <QApplication>
#include <functional>
#include <memory>

#include "app/dialogs.hpp"

namespace vt {

class VideoTimestampApp;

// Builds the main window and the application object, shows the window, runs the event loop
// until the main window is closed, and returns the loop's exit code. When a job is still running
// then, the window is hidden and the job stopped: its encoder ends and its unfinished output is
// deleted. A job that has not stopped within five seconds is abandoned: the program ends at once
// with that code, without running destructors under the worker's feet. `started` (optional) runs
// once the window is shown; `dialogs` (optional) replaces the standard dialogs.
int run_program(QApplication& qt_app, std::unique_ptr<Dialogs> dialogs = nullptr,
                const std::function<void(VideoTimestampApp&)>& started = {});

}  // namespace vt
