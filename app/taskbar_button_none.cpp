// Systems without a progress bar on their taskbar buttons: the state is kept, nothing shown.

#include "app/taskbar_button.hpp"

namespace vt {

struct TaskbarButton::Platform {};

void TaskbarButton::PlatformDeleter::operator()(Platform* platform) const {
    delete platform;
}

TaskbarButton::Platform* TaskbarButton::open_platform(QWidget*) {
    return nullptr;
}

void TaskbarButton::show_on_platform(Platform*, State, int) {}

}  // namespace vt
