/*
 * Opens the notice window through its two entry points, acts on it as a user would, and checks
 * what is left on screen, in the hooks and on disk. The fixture supplies a shown owner, a slot
 * that tracks the notice, and hooks that count quit requests and answer the confirmation question
 * without a real message box. Tests go from opening, through a click or close request, to
 * settle(), because a closed notice is deleted only when its pending deletion is delivered. After
 * that an empty slot means the window is gone. State is kept under temporary folders, and a
 * QApplication must exist before the first test runs.
 */
#include "notice/notice_dialog.hpp"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "tests/notice/state_files.hpp"
#include "tests/support/test_support.hpp"

namespace vt {
namespace {

namespace fs = std::filesystem;
using test::linux_env;
using test::read_bytes;
using test::state_file_in;
using test::TempDir;
using test::write_bytes;

// Runs the deletions that closing a window (WA_DeleteOnClose) schedules.
void settle() {
    // Deferred deletions must be asked for by type: outside a running event loop, processEvents()
    // alone leaves them pending and a closed notice would still be in its slot.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// Finds a button by object name at any depth below the window, so the nesting of layouts and
// frames does not matter. Gives null when there is no such button.
QPushButton* button(QWidget* window, const char* name) {
    return window->findChild<QPushButton*>(QString::fromLatin1(name));
}

// A shown owner window, a notice slot, and hooks that record what the notice asks for.
class NoticeDialog : public ::testing::Test {
protected:
    NoticeDialog() {
        owner = std::make_unique<QWidget>();
        owner->resize(800, 600);
        owner->show();
        hooks.user_env = linux_env(dir.path());
        hooks.quit = [this] { ++quit_calls; };
        // The answer is read from answer_ok at the moment of the question, so a test can change it
        // between two close requests on the same open window.
        hooks.ask_ok_cancel = [this](QWidget* parent, const QString& title, const QString& text) {
            ++ask_calls;
            asked_parent = parent;
            asked_title = title;
            asked_text = text;
            return answer_ok;
        };
    }
    ~NoticeDialog() override {
        // The owner goes first, taking any notice still open with it, while the hooks and the
        // counters they write to are alive. Left to member order, the hooks would be destroyed
        // before the owner.
        owner.reset();
        settle();
    }

    // Opens the notice without looking at the stored state. The result is null when the slot is
    // empty or holds another kind of widget, and it must not be used once the notice has been
    // closed and settled.
    ComplianceNoticeWindow* open(bool require_accept) {
        show_compliance_notice(notice_win, owner.get(), require_accept, hooks);
        settle();
        return qobject_cast<ComplianceNoticeWindow*>(notice_win.data());
    }

    // Counts visible notices only. They are found as children of the owner even though each is a
    // window of its own.
    int open_notices() const {
        int visible = 0;
        for (auto* w : owner->findChildren<ComplianceNoticeWindow*>()) {
            visible += w->isVisible() ? 1 : 0;
        }
        return visible;
    }

    // Declared first, so the folder outlives every other member.
    TempDir dir;
    std::unique_ptr<QWidget> owner;
    // Becomes null by itself when the window is destroyed, which tells a deleted notice from a
    // merely hidden one.
    QPointer<QWidget> notice_win;
    NoticeHooks hooks;
    int quit_calls = 0;
    int ask_calls = 0;
    bool answer_ok = false;
    QWidget* asked_parent = nullptr;
    QString asked_title;
    QString asked_text;
};

TEST_F(NoticeDialog, WindowLayoutAndContent) {
    auto* win = open(true);
    ASSERT_NE(win, nullptr);
    EXPECT_TRUE(win->isVisible());
    EXPECT_TRUE(win->isWindow());
    EXPECT_EQ(win->parentWidget(), owner.get());
    EXPECT_EQ(win->windowType(), Qt::Dialog);
    EXPECT_EQ(win->windowTitle(), QString::fromUtf8("合规与使用声明"));
    EXPECT_EQ(win->size(), QSize(640, 460));
    EXPECT_EQ(win->minimumSize(), QSize(520, 380));
    EXPECT_EQ(win->windowModality(), Qt::ApplicationModal);

    auto* frame = win->findChild<QFrame*>("notice_frame");
    ASSERT_NE(frame, nullptr);
    // The frame fills the window completely, so its own 10 px margins are the whole border around
    // the content.
    EXPECT_EQ(frame->geometry(), win->rect());
    EXPECT_EQ(frame->layout()->contentsMargins(), QMargins(10, 10, 10, 10));

    auto* label = win->findChild<QLabel*>("notice_label");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), QString::fromUtf8("请在使用前阅读以下内容："));
    EXPECT_EQ(label->font().family(), QStringLiteral("Microsoft YaHei"));
    EXPECT_EQ(label->font().pointSize(), 10);
    EXPECT_TRUE(label->font().bold());
    EXPECT_TRUE(label->alignment() & Qt::AlignLeft);

    auto* text = win->findChild<QPlainTextEdit*>("notice_text");
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->isReadOnly());
    EXPECT_EQ(text->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    EXPECT_EQ(text->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_TRUE(text->verticalScrollBar()->isVisible());
    const QString shown = text->toPlainText();
    EXPECT_TRUE(shown.startsWith(QString::fromUtf8("【说明】\n本软件仅用于")));
    EXPECT_TRUE(shown.endsWith(QString::fromUtf8("暂停或终止授权）。\n")));
    // Together with the check above, the text ends in exactly one line break.
    EXPECT_FALSE(shown.endsWith(QStringLiteral("\n\n")));
    EXPECT_EQ(shown.count(QStringLiteral("\n\n")), 2);

    // Spacing: 8 px under the label, 10 px under the text box, buttons 6 px apart at the
    // right edge, "退出" last.
    auto* accept = button(win, "btn_accept");
    auto* quit = button(win, "btn_quit");
    ASSERT_TRUE(accept && quit);
    EXPECT_EQ(accept->text(), QString::fromUtf8("我已阅读并同意"));
    EXPECT_EQ(quit->text(), QString::fromUtf8("退出"));
    EXPECT_EQ(win->findChildren<QPushButton*>().size(), 2);
    // QRect::bottom() and right() name the last pixel inside the rectangle, hence the extra 1 in
    // each gap. A label from 10 to 29 and a text box starting at 38 give 38 - 29 - 1 = 8 free
    // pixels.
    EXPECT_EQ(text->geometry().top() - label->geometry().bottom() - 1, 8);
    EXPECT_EQ(accept->geometry().top() - text->geometry().bottom() - 1, 10);
    EXPECT_EQ(quit->geometry().left() - accept->geometry().right() - 1, 6);
    EXPECT_EQ(frame->width() - quit->geometry().right() - 1, 10);
    EXPECT_EQ(frame->height() - quit->geometry().bottom() - 1, 10);
    EXPECT_EQ(text->geometry().left(), 10);
    // The same rule gives 11 here: in a frame 640 wide the last text pixel is 629, which leaves
    // pixels 630 to 639 as the margin.
    EXPECT_EQ(text->geometry().right(), frame->width() - 11);
}

TEST_F(NoticeDialog, AcceptStoresAndCloses) {
    write_bytes(state_file_in(dir.path()), R"({"theme": "dark"})");
    auto* win = open(true);
    ASSERT_NE(win, nullptr);
    button(win, "btn_accept")->click();
    settle();
    EXPECT_TRUE(notice_win.isNull());
    EXPECT_EQ(quit_calls, 0);
    EXPECT_EQ(ask_calls, 0);
    EXPECT_TRUE(is_notice_accepted(hooks.user_env));
    // The earlier setting survives the acceptance and stays first, although the notice's own keys
    // would come before it in alphabetical order.
    EXPECT_EQ(load_user_state(hooks.user_env).begin().key(), "theme");
}

TEST_F(NoticeDialog, AcceptClosesEvenWhenNothingCanBeStored) {
    struct Case {
        const char* name;
        bool block_folders;
        const char* file;  // state file content, or null
    };
    const Case cases[] = {
        {"no writable folder", true, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir root;
        hooks.user_env = linux_env(root.path());
        if (c.block_folders) {
            // A regular file stands where a parent folder would be needed, so nothing can be
            // created below it, whatever rights the test runs with.
            write_bytes(root / "blocker", "x");
            hooks.user_env.xdg_config_home = root / "blocker" / "config";
            hooks.user_env.program_dir = root / "blocker" / "program";
        }
        if (c.file) {
            write_bytes(state_file_in(root.path()), c.file);
        }
        auto* win = open(true);
        ASSERT_NE(win, nullptr);
        button(win, "btn_accept")->click();
        settle();
        EXPECT_TRUE(notice_win.isNull());
        EXPECT_EQ(quit_calls, 0);
        if (c.file) {
            EXPECT_EQ(read_bytes(state_file_in(root.path())), c.file);
        }
    }
}

TEST_F(NoticeDialog, ANoticeAcceptedOverAStateThatIsNotAnObjectIsNotShownAgain) {
    for (const char* file : {"[1, 2, 3]", "null", "42", "\"text\""}) {
        SCOPED_TRACE(file);
        TempDir root;
        hooks.user_env = linux_env(root.path());
        write_bytes(state_file_in(root.path()), file);
        // Goes through the start-up check instead of open(), because the point is whether the
        // stored state makes the notice appear. Each of these files is valid JSON without an
        // object at the top, so accepting has to leave something the second check can read as
        // accepted.
        maybe_show_compliance_notice(notice_win, owner.get(), hooks);
        settle();
        auto* win = qobject_cast<ComplianceNoticeWindow*>(notice_win.data());
        ASSERT_NE(win, nullptr);
        button(win, "btn_accept")->click();
        settle();
        EXPECT_TRUE(notice_win.isNull());

        // The next start.
        maybe_show_compliance_notice(notice_win, owner.get(), hooks);
        settle();
        EXPECT_TRUE(notice_win.isNull());
    }
}

TEST_F(NoticeDialog, QuitButtonQuitsWithoutAsking) {
    auto* win = open(true);
    ASSERT_NE(win, nullptr);
    button(win, "btn_quit")->click();
    settle();
    EXPECT_EQ(quit_calls, 1);
    EXPECT_EQ(ask_calls, 0);
    // Nothing is written on quitting, so the next start finds no acceptance.
    EXPECT_FALSE(fs::exists(state_file_in(dir.path())));
}

TEST_F(NoticeDialog, CloseRequestAsksBeforeQuitting) {
    auto* win = open(true);
    ASSERT_NE(win, nullptr);

    answer_ok = false;
    // close() returns false when the window refuses the request. Declining must leave the same
    // window open, and the settle() that follows would expose a deletion scheduled by mistake.
    EXPECT_FALSE(win->close());
    settle();
    EXPECT_EQ(ask_calls, 1);
    EXPECT_EQ(asked_parent, win);
    EXPECT_EQ(asked_title, QString::fromUtf8("提示"));
    EXPECT_EQ(asked_text, QString::fromUtf8("未确认同意将退出软件。是否退出？"));
    EXPECT_EQ(quit_calls, 0);
    ASSERT_FALSE(notice_win.isNull());
    EXPECT_TRUE(win->isVisible());

    answer_ok = true;
    win->close();
    settle();
    EXPECT_EQ(ask_calls, 2);
    EXPECT_EQ(quit_calls, 1);
    EXPECT_FALSE(fs::exists(state_file_in(dir.path())));
}

// Quitting the running event loop asks every window to close, the notice included: it must not
// ask a second time, and "退出" must not ask at all.
TEST_F(NoticeDialog, QuittingAsksOnlyOnce) {
    // As the program does it: queued, since it is called from the notice's own handlers.
    hooks.quit = [this] {
        ++quit_calls;
        // Queuing lets the handler that asked to quit return before the application starts closing
        // its windows, the notice among them.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
    };
    struct Way {
        const char* name;
        bool by_close_button;
        int asks;
    };
    for (const Way way : {Way{"close button, OK", true, 1}, Way{"退出", false, 0}}) {
        SCOPED_TRACE(way.name);
        ask_calls = 0;
        quit_calls = 0;
        answer_ok = true;
        auto* win = open(true);
        ASSERT_NE(win, nullptr);
        // The zero timer fires only once exec() is running, since a quit request made before that
        // would not end the loop. Using the window as context drops the call if the window is
        // gone.
        QTimer::singleShot(0, win, [win, by_close_button = way.by_close_button] {
            if (by_close_button) {
                win->close();
            } else {
                button(win, "btn_quit")->click();
            }
        });
        // A stuck loop fails the test instead of hanging it.
        QTimer guard;
        guard.setSingleShot(true);
        // Exit code 1 makes the check on exec() fail, while a normal quit returns 0.
        QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(1); });
        guard.start(10000);
        EXPECT_EQ(QCoreApplication::exec(), 0);
        guard.stop();
        settle();
        EXPECT_EQ(ask_calls, way.asks);
        EXPECT_EQ(quit_calls, 1);
        EXPECT_TRUE(notice_win.isNull());
        // Quitting closed the owner as well, so it is shown again for the next round.
        owner->show();
    }
}

TEST_F(NoticeDialog, CloseRequestThatFailsClosesTheNotice) {
    // An exception must not travel out through Qt's event handling. The notice closes and the
    // program goes on, because no one confirmed quitting.
    hooks.ask_ok_cancel = [](QWidget*, const QString&, const QString&) -> bool {
        throw std::runtime_error("no message box");
    };
    auto* win = open(true);
    ASSERT_NE(win, nullptr);
    win->close();
    settle();
    EXPECT_TRUE(notice_win.isNull());
    EXPECT_EQ(quit_calls, 0);
}

TEST_F(NoticeDialog, ReadingModeHasOneCloseButton) {
    auto* win = open(false);
    ASSERT_NE(win, nullptr);
    EXPECT_EQ(win->windowModality(), Qt::NonModal);
    const auto buttons = win->findChildren<QPushButton*>();
    ASSERT_EQ(buttons.size(), 1);
    EXPECT_EQ(buttons.front()->text(), QString::fromUtf8("关闭"));
    buttons.front()->click();
    settle();
    EXPECT_TRUE(notice_win.isNull());

    // The window's own close request closes it too, without a question.
    win = open(false);
    ASSERT_NE(win, nullptr);
    EXPECT_TRUE(win->close());
    settle();
    EXPECT_TRUE(notice_win.isNull());
    EXPECT_EQ(ask_calls, 0);
    EXPECT_EQ(quit_calls, 0);
    EXPECT_FALSE(fs::exists(state_file_in(dir.path())));
}

TEST_F(NoticeDialog, OpeningTwiceRaisesTheSameWindow) {
    for (bool require : {false, true}) {
        SCOPED_TRACE(require ? "must accept" : "reading");
        auto* first = open(require);
        ASSERT_NE(first, nullptr);
        first->hide();  // e.g. minimised or behind other windows
        EXPECT_EQ(open(require), first);
        EXPECT_TRUE(first->isVisible());
        // Asking for the reading version while a notice is open returns the open one. In the
        // second round this means a notice that must be accepted is not swapped for one that can
        // simply be closed.
        EXPECT_EQ(open(false), first);
        EXPECT_EQ(open_notices(), 1);
        // The window is deleted directly, since closing one that must be accepted would ask and,
        // with answer_ok false, keep it open. The attribute is cleared first so that no second
        // deletion can be scheduled. The slot is then empty for the next round.
        first->setAttribute(Qt::WA_DeleteOnClose, false);
        delete first;
    }
}

TEST_F(NoticeDialog, NoticeToAcceptReplacesAnOpenReadingNotice) {
    auto* reading = open(false);
    ASSERT_NE(reading, nullptr);
    // A second tracker is needed because the slot is about to point to the new window and could no
    // longer show that the old one was destroyed.
    QPointer<QWidget> old = reading;
    auto* required = open(true);
    ASSERT_NE(required, nullptr);
    EXPECT_TRUE(required->requires_accept());
    EXPECT_TRUE(old.isNull());
    EXPECT_EQ(open_notices(), 1);
}

TEST_F(NoticeDialog, StartUpCheckShowsTheNoticeOnlyWhenNeeded) {
    struct Case {
        const char* name;
        const char* file;  // null: no state file
        bool shown;
    };
    // Version 1 is the accepted one here: a stored 1 keeps the notice away, while a stored 0
    // brings it back although the accepted flag is true.
    const Case cases[] = {
        {"accepted", R"({"notice_accepted": true, "notice_version": 1})", false},
        {"never accepted", nullptr, true},
        {"older version", R"({"notice_accepted": true, "notice_version": 0})", true},
        {"broken file", "{", true},
        // A state that cannot be read counts as not accepted: the notice is never skipped.
        {"top level not an object", "[]", true},
        {"version not a number", R"({"notice_accepted": true, "notice_version": "v1"})", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir root;
        hooks.user_env = linux_env(root.path());
        if (c.file) {
            write_bytes(state_file_in(root.path()), c.file);
        }
        maybe_show_compliance_notice(notice_win, owner.get(), hooks);
        settle();
        auto* win = qobject_cast<ComplianceNoticeWindow*>(notice_win.data());
        EXPECT_EQ(win != nullptr, c.shown);
        if (win) {
            EXPECT_TRUE(win->requires_accept());
            EXPECT_TRUE(win->isVisible());
            // Removes the notice without a question, so the next case starts with an empty slot
            // and cannot pass on a window left from this one.
            win->setAttribute(Qt::WA_DeleteOnClose, false);
            delete win;
        }
    }
}

}  // namespace
}  // namespace vt
