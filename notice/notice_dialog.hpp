#pragma once
// The usage and compliance notice window. UI thread only.

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

#include "notice/user_state.hpp"

class QCloseEvent;
class QPushButton;

namespace vt {

// Asks an OK/Cancel question in a modal box; true for OK.
using AskOkCancel = std::function<bool(QWidget* parent, const QString& title, const QString& text)>;

// What the notice needs from the program. Empty members take the defaults named below.
struct NoticeHooks {
    // Ends the program (the program destroys its main window). It is called from inside the
    // notice's own event handlers, so it must not delete the notice or its owner on the spot:
    // use deleteLater() or a queued call. Default: the owner is deleted later and the event
    // loop is asked to quit.
    std::function<void()> quit;
    // The close-request question. Default: a QMessageBox with OK and Cancel. Tests replace it
    // so that nothing blocks.
    AskOkCancel ask_ok_cancel;
    // Where acceptance is read and stored.
    UserStateEnv user_env = UserStateEnv::from_process();
};

// The notice window: a dialog-type top-level window owned by (and kept above) its owner,
// deleted when closed. Build it through show_compliance_notice().
class ComplianceNoticeWindow : public QWidget {
    Q_OBJECT
public:
    ComplianceNoticeWindow(QWidget* owner, bool require_accept, NoticeHooks hooks);

    // True when the notice must be accepted (start-up), false when it is shown for reading.
    bool requires_accept() const { return require_accept_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void accept_notice();
    void request_quit();

    bool require_accept_;
    bool accepted_ = false;
    bool quitting_ = false;  // the user chose to quit: close without asking again
    NoticeHooks hooks_;
};

// Shows the notice. When `notice_win` holds an open notice, raises it and returns; an open
// reading-only notice is replaced when `require_accept` asks for one that must be accepted.
// Otherwise creates a ComplianceNoticeWindow owned by `owner` (may be null), stores it in
// `notice_win` and shows it; with `require_accept` it is application-modal. `notice_win`
// clears itself when the window is closed. Never throws.
void show_compliance_notice(QPointer<QWidget>& notice_win, QWidget* owner, bool require_accept,
                            const NoticeHooks& hooks = {});

// The start-up check: shows the notice with `require_accept` when it has not been accepted for
// NOTICE_VERSION. A broken state file (see load_user_state) or a version that is not a number
// counts as not accepted, so the notice is shown. Never throws.
void maybe_show_compliance_notice(QPointer<QWidget>& notice_win, QWidget* owner,
                                  const NoticeHooks& hooks = {});

}  // namespace vt
