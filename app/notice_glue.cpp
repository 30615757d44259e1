// The compliance notice, shown at start-up until accepted and from the menu.

#include <QCoreApplication>
#include <QMainWindow>

#include "app/video_timestamp_app.hpp"
#include "app/window_fit.hpp"
#include "notice/notice_dialog.hpp"

namespace vt {
namespace {

NoticeHooks notice_hooks(VideoTimestampApp& app) {
    NoticeHooks hooks;
    QMainWindow* root = app.root;
    // Quitting destroys the main window, which ends the program; queued so the notice's own
    // handler returns first.
    hooks.quit = [root] {
        QMetaObject::invokeMethod(
            root, [root] { root->close(); }, Qt::QueuedConnection);
    };
    hooks.ask_ok_cancel = [&app](QWidget* parent, const QString& title, const QString& text) {
        return app.dialogs().ask_ok_cancel(parent, title, text);
    };
    return hooks;
}

}  // namespace

void VideoTimestampApp::_maybe_show_compliance_notice() {
    maybe_show_compliance_notice(_notice_win, root, notice_hooks(*this));
    if (_notice_win) {
        keep_within_screen(_notice_win);
    }
    notice_check_done_ = true;
}

void VideoTimestampApp::show_compliance_notice(bool require_accept) {
    vt::show_compliance_notice(_notice_win, root, require_accept, notice_hooks(*this));
    if (_notice_win) {
        keep_within_screen(_notice_win);
    }
}

}  // namespace vt
