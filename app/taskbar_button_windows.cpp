// Windows: the progress on the taskbar button through the shell's ITaskbarList3 (Qt 6 has no
// taskbar class of its own).

#include <QWidget>

#include "app/taskbar_button.hpp"

#include <objbase.h>
#include <shobjidl.h>
#include <windows.h>

namespace vt {

struct TaskbarButton::Platform {
    ITaskbarList3* list = nullptr;
    HWND window = nullptr;
};

void TaskbarButton::PlatformDeleter::operator()(Platform* platform) const {
    if (platform && platform->list) {
        platform->list->Release();
    }
    delete platform;
}

TaskbarButton::Platform* TaskbarButton::open_platform(QWidget* window) {
    // The toolkit has initialised COM on the UI thread (for drag and drop and the dialogs).
    ITaskbarList3* list = nullptr;
    if (FAILED(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList3,
                                reinterpret_cast<void**>(&list))) ||
        list == nullptr) {
        return nullptr;
    }
    if (FAILED(list->HrInit())) {
        list->Release();
        return nullptr;
    }
    auto* platform = new Platform;
    platform->list = list;
    platform->window = reinterpret_cast<HWND>(window->winId());
    return platform;
}

void TaskbarButton::show_on_platform(Platform* platform, State state, int percent) {
    // A failure (no taskbar, as under some shells) changes nothing the user needs.
    switch (state) {
        case State::None:
            platform->list->SetProgressState(platform->window, TBPF_NOPROGRESS);
            break;
        case State::Progress:
            platform->list->SetProgressState(platform->window, TBPF_NORMAL);
            platform->list->SetProgressValue(platform->window, static_cast<ULONGLONG>(percent),
                                             100);
            break;
        case State::Error:
            platform->list->SetProgressState(platform->window, TBPF_ERROR);
            platform->list->SetProgressValue(
                platform->window, static_cast<ULONGLONG>(percent > 0 ? percent : 100), 100);
            break;
    }
}

}  // namespace vt
