// The notice as the main window uses it: shown 150 ms after start-up until accepted, and from
// the menu for reading.

#include <gtest/gtest.h>

#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>

#include "app/app_probe.hpp"
#include "app/video_timestamp_app.hpp"
#include "notice/notice_dialog.hpp"
#include "tests/app/fake_dialogs.hpp"
#include "tests/app/wait_within.hpp"
#include "tests/support/test_support.hpp"

namespace vt {
namespace {

// Starts the real VideoTimestampApp on a QMainWindow with scripted dialogs and checks when the
// notice window appears, which buttons it carries and what closing it does. The two start-up tests
// point XDG_CONFIG_HOME at an empty temporary folder before the app is built, then wait for
// notice_check_done() before they look at notice_window(). The menu test opens the notice directly
// and needs no wait. Button captions are compared as ordered lists, so a changed order fails as
// well as a changed text.
QStringList button_texts(QWidget* w) {
    QStringList texts;
    for (auto* b : w->findChildren<QPushButton*>()) {
        texts << b->text();
    }
    return texts;
}

TEST(NoticeGlue, FirstStartShowsTheNoticeAndAcceptingRemembersIt) {
    test::TempDir config;
    test::ScopedEnv config_home("XDG_CONFIG_HOME", config.path().string());
    test::FakeDialogs::State dialogs;
    {
        auto* root = new QMainWindow;
        VideoTimestampApp app(root, std::make_unique<test::FakeDialogs>(dialogs));
        // Building the app must not open the notice by itself; it comes only with the later check.
        EXPECT_EQ(AppProbe(app).notice_window(), nullptr);
        ASSERT_WITHIN(10000, app.notice_check_done());
        ASSERT_NE(AppProbe(app).notice_window(), nullptr);
        auto* accept = AppProbe(app).notice_window()->findChild<QPushButton*>();
        ASSERT_TRUE(accept);
        EXPECT_EQ(button_texts(AppProbe(app).notice_window()),
                  QStringList({"我已阅读并同意", "退出"}));
        for (auto* b : AppProbe(app).notice_window()->findChildren<QPushButton*>()) {
            // Picked by caption, because the other button in this window is the one that leaves
            // the program.
            if (b->text() == "我已阅读并同意") {
                b->click();
            }
        }
        // No event loop runs here, so a widget handed to deleteLater() would linger; sending the
        // DeferredDelete events by hand lets the pointer be checked for null.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(AppProbe(app).notice_window(), nullptr);
        delete root;
    }
    EXPECT_TRUE(std::filesystem::exists(config.path() / "veltaro" / "video_timestamp_add" /
                                        "user_state.json"));
    {
        // A second start on the same config folder, so the acceptance can only come from what the
        // first run wrote there.
        auto* root = new QMainWindow;
        VideoTimestampApp app(root, std::make_unique<test::FakeDialogs>(dialogs));
        ASSERT_WITHIN(10000, app.notice_check_done());
        EXPECT_EQ(AppProbe(app).notice_window(), nullptr);  // accepted: not shown again
        delete root;
    }
}

// The first-start notice closed with the window's close button asks once: Cancel returns to the
// notice, OK ends the program without a second question.
TEST(NoticeGlue, ClosingTheNoticeAsksOnce) {
    test::TempDir config;
    test::ScopedEnv config_home("XDG_CONFIG_HOME", config.path().string());
    test::FakeDialogs::State dialogs;
    auto* root = new QMainWindow;
    {
        VideoTimestampApp app(root, std::make_unique<test::FakeDialogs>(dialogs));
        root->show();
        ASSERT_WITHIN(10000, app.notice_check_done());
        ASSERT_NE(AppProbe(app).notice_window(), nullptr);

        // Inside the program's event loop, as the user meets it.
        QWidget* notice = AppProbe(app).notice_window();
        // Queued now, run once exec() below is turning. The first close is answered with Cancel
        // and must leave both windows up; the second, answered with OK, must end the loop.
        QTimer::singleShot(0, notice, [&] {
            dialogs.ask_answer = false;
            notice->close();
            EXPECT_EQ(dialogs.asks, 1);
            EXPECT_TRUE(notice->isVisible());
            EXPECT_TRUE(root->isVisible());
            dialogs.ask_answer = true;
            notice->close();
        });
        // If the second close does not end the loop, this ends it after 10 s with code 1, so the
        // test fails instead of hanging.
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(1); });
        guard.start(10000);
        EXPECT_EQ(QCoreApplication::exec(), 0);
        guard.stop();
        EXPECT_EQ(dialogs.asks, 2);  // one more question, for the second close only
        // The notice may be already deleted or merely hidden at this point; either counts as
        // closed.
        EXPECT_TRUE(!AppProbe(app).notice_window() || !AppProbe(app).notice_window()->isVisible());
        EXPECT_FALSE(root->isVisible());
    }
    delete root;
}

TEST(NoticeGlue, MenuOpensTheNoticeForReading) {
    test::FakeDialogs::State dialogs;
    auto* root = new QMainWindow;
    VideoTimestampApp app(root, std::make_unique<test::FakeDialogs>(dialogs));
    // Taken by position: an entry put before this one in the menu bar would make the test trigger
    // something else.
    root->menuBar()->actions().at(1)->trigger();
    ASSERT_NE(AppProbe(app).notice_window(), nullptr);
    EXPECT_EQ(button_texts(AppProbe(app).notice_window()), QStringList({"关闭"}));
    QWidget* first = AppProbe(app).notice_window();
    root->menuBar()->actions().at(1)->trigger();
    EXPECT_EQ(AppProbe(app).notice_window(), first);  // only raised
    delete root;
}

}  // namespace
}  // namespace vt
