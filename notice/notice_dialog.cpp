#include "notice/notice_dialog.hpp"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFont>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextOption>
#include <QVBoxLayout>
#include <stdexcept>
#include <string>

#include "base/log.hpp"

namespace vt {
namespace {

QString from_utf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

bool ask_with_message_box(QWidget* parent, const QString& title, const QString& text) {
    return QMessageBox::question(parent, title, text, QMessageBox::Ok | QMessageBox::Cancel,
                                 QMessageBox::Ok) == QMessageBox::Ok;
}

NoticeHooks with_defaults(NoticeHooks hooks, QWidget* owner) {
    if (!hooks.quit) {
        hooks.quit = [owner = QPointer<QWidget>(owner)] {
            if (owner) {
                owner->deleteLater();
            }
            QCoreApplication::quit();
        };
    }
    if (!hooks.ask_ok_cancel) {
        hooks.ask_ok_cancel = ask_with_message_box;
    }
    return hooks;
}

void bring_to_front(QWidget* window) {
    window->show();
    window->raise();
    window->activateWindow();
}

}  // namespace

ComplianceNoticeWindow::ComplianceNoticeWindow(QWidget* owner, bool require_accept,
                                               NoticeHooks hooks)
    // A dialog-type window with a parent stays above it and goes away with it.
    : QWidget(owner, Qt::Dialog),
      require_accept_(require_accept),
      hooks_(with_defaults(std::move(hooks), owner)) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(from_utf8(COMPLIANCE_NOTICE_TITLE));
    resize(640, 460);
    setMinimumSize(520, 380);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* frame = new QFrame(this);
    frame->setObjectName("notice_frame");
    outer->addWidget(frame);

    auto* content = new QVBoxLayout(frame);
    content->setContentsMargins(10, 10, 10, 10);
    content->setSpacing(0);

    auto* label = new QLabel(QString::fromUtf8("请在使用前阅读以下内容："), frame);
    label->setObjectName("notice_label");
    QFont label_font(QStringLiteral("Microsoft YaHei"));
    label_font.setPointSize(10);
    label_font.setBold(true);
    label->setFont(label_font);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    content->addWidget(label);
    content->addSpacing(8);

    auto* text = new QPlainTextEdit(frame);
    text->setObjectName("notice_text");
    text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Chinese has no spaces between words, so a line may also break inside a run of text.
    text->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    text->setPlainText(from_utf8(COMPLIANCE_NOTICE_TEXT).trimmed() + QLatin1Char('\n'));
    text->setReadOnly(true);
    content->addWidget(text, 1);
    content->addSpacing(10);

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(6);
    buttons->addStretch(1);
    content->addLayout(buttons);
    if (require_accept_) {
        auto* accept = new QPushButton(QString::fromUtf8("我已阅读并同意"), frame);
        accept->setObjectName("btn_accept");
        auto* quit = new QPushButton(QString::fromUtf8("退出"), frame);
        quit->setObjectName("btn_quit");
        buttons->addWidget(accept);
        buttons->addWidget(quit);
        connect(accept, &QPushButton::clicked, this, [this] { accept_notice(); });
        connect(quit, &QPushButton::clicked, this, [this] { request_quit(); });
        // The main window must not be usable until the notice is answered.
        setWindowModality(Qt::ApplicationModal);
    } else {
        auto* close_button = new QPushButton(QString::fromUtf8("关闭"), frame);
        close_button->setObjectName("btn_close");
        buttons->addWidget(close_button);
        connect(close_button, &QPushButton::clicked, this, [this] { close(); });
    }
    text->setFocus();
}

void ComplianceNoticeWindow::accept_notice() {
    // Not saved (no writable folder): deliberately not reported, the notice simply comes back
    // at the next start.
    (void)set_notice_accepted(hooks_.user_env);
    accepted_ = true;
    close();
}

void ComplianceNoticeWindow::request_quit() {
    quitting_ = true;
    try {
        hooks_.quit();
    } catch (const std::exception& e) {
        log_err(std::string("request_quit error:\n") + e.what());
    }
}

void ComplianceNoticeWindow::closeEvent(QCloseEvent* event) {
    // Quitting closes every window, this one included: the answer already given stands.
    if (!require_accept_ || accepted_ || quitting_) {
        event->accept();
        return;
    }
    try {
        event->ignore();
        if (hooks_.ask_ok_cancel(this, QString::fromUtf8("提示"),
                                 QString::fromUtf8("未确认同意将退出软件。是否退出？"))) {
            request_quit();
            event->accept();
        }
    } catch (const std::exception& e) {
        // The question could not be asked: close, as the window's close button asked.
        log_err(std::string("closeEvent error:\n") + e.what());
        event->accept();
    }
}

void show_compliance_notice(QPointer<QWidget>& notice_win, QWidget* owner, bool require_accept,
                            const NoticeHooks& hooks) {
    try {
        if (notice_win) {
            auto* open = qobject_cast<ComplianceNoticeWindow*>(notice_win.data());
            if (!require_accept || !open || open->requires_accept()) {
                bring_to_front(notice_win);
                return;
            }
            // A reading-only notice cannot stand in for one that has to be accepted.
            open->close();
            notice_win = nullptr;
        }
        auto* window = new ComplianceNoticeWindow(owner, require_accept, hooks);
        notice_win = window;
        bring_to_front(window);
    } catch (const std::exception& e) {
        // Showing the notice is best effort; the program goes on without it.
        log_err(std::string("show_compliance_notice error:\n") + e.what());
    }
}

void maybe_show_compliance_notice(QPointer<QWidget>& notice_win, QWidget* owner,
                                  const NoticeHooks& hooks) {
    bool accepted = false;
    try {
        accepted = is_notice_accepted(hooks.user_env);
    } catch (const std::runtime_error&) {
        // Deliberately not logged: a version that is not a number is a broken file, and a
        // broken file counts as not accepted, so the notice is shown.
    }
    if (!accepted) {
        show_compliance_notice(notice_win, owner, true, hooks);
    }
}

}  // namespace vt
