#include "app/taskbar_button.hpp"

#include <QApplication>
#include <QWidget>
#include <algorithm>

namespace vt {

TaskbarButton::TaskbarButton(QWidget* window) : window_(window) {}

TaskbarButton::~TaskbarButton() = default;

void TaskbarButton::show_progress(int percent) {
    state_ = State::Progress;
    percent_ = std::clamp(percent, 0, 100);
    apply();
}

void TaskbarButton::show_error() {
    state_ = State::Error;
    apply();
}

void TaskbarButton::clear() {
    state_ = State::None;
    percent_ = 0;
    apply();
}

bool TaskbarButton::alert_if_in_background() {
    // The preview and the dialogs belong to the window: a job that ends while the user
    // watches one of them needs no flash.
    for (const QWidget* w = QApplication::activeWindow(); w != nullptr; w = w->parentWidget()) {
        if (w == window_) {
            return false;
        }
    }
    ++alerts_;
    QApplication::alert(window_);
    return true;
}

void TaskbarButton::apply() {
    // The system's button exists once the window is shown; it is looked for at the first
    // change, when a job starts.
    if (!platform_tried_ && window_->isVisible()) {
        platform_tried_ = true;
        platform_.reset(open_platform(window_));
    }
    if (platform_) {
        show_on_platform(platform_.get(), state_, percent_);
    }
}

}  // namespace vt
