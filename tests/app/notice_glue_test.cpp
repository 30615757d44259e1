// The notice as the main window uses it: shown 150 ms after start-up until accepted, and from
// the menu for reading.

#include <gtest/gtest.h>

#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>

#include "app/video_timestamp_app.hpp"
#include "notice/notice_dialog.hpp"
#include "tests/app/fake_dialogs.hpp"
#include "tests/support/test_support.hpp"

namespace vt {
namespace {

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
        EXPECT_TRUE(app._notice_win.isNull());
        QTRY_VERIFY_WITH_TIMEOUT(app.notice_check_done(), 10000);
        ASSERT_FALSE(app._notice_win.isNull());
        auto* accept = app._notice_win->findChild<QPushButton*>();
        ASSERT_TRUE(accept);
        EXPECT_EQ(button_texts(app._notice_win), QStringList({"我已阅读并同意", "退出"}));
        for (auto* b : app._notice_win->findChildren<QPushButton*>()) {
            if (b->text() == "我已阅读并同意") {
                b->click();
            }
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(app._notice_win.isNull());
        delete root;
    }
    EXPECT_TRUE(std::filesystem::exists(config.path() / "veltaro" / "video_timestamp_add" /
                                        "user_state.json"));
    {
        auto* root = new QMainWindow;
        VideoTimestampApp app(root, std::make_unique<test::FakeDialogs>(dialogs));
        QTRY_VERIFY_WITH_TIMEOUT(app.notice_check_done(), 10000);
        EXPECT_TRUE(app._notice_win.isNull());  // accepted: not shown again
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
        QTRY_VERIFY_WITH_TIMEOUT(app.notice_check_done(), 10000);
        ASSERT_FALSE(app._notice_win.isNull());

        // Inside the program's event loop, as the user meets it.
        QWidget* notice = app._notice_win;
        QTimer::singleShot(0, notice, [&] {
            dialogs.ask_answer = false;
            notice->close();
            EXPECT_EQ(dialogs.asks, 1);
            EXPECT_TRUE(notice->isVisible());
            EXPECT_TRUE(root->isVisible());
            dialogs.ask_answer = true;
            notice->close();
        });
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(1); });
        guard.start(10000);
        EXPECT_EQ(QCoreApplication::exec(), 0);
        guard.stop();
        EXPECT_EQ(dialogs.asks, 2);  // one more question, for the second close only
        EXPECT_TRUE(app._notice_win.isNull() || !app._notice_win->isVisible());
        EXPECT_FALSE(root->isVisible());
    }
    delete root;
}

TEST(NoticeGlue, MenuOpensTheNoticeForReading) {
    test::FakeDialogs::State dialogs;
    auto* root = new QMainWindow;
    VideoTimestampApp app(root, std::make_unique<test::FakeDialogs>(dialogs));
    root->menuBar()->actions().at(1)->trigger();
    ASSERT_FALSE(app._notice_win.isNull());
    EXPECT_EQ(button_texts(app._notice_win), QStringList({"关闭"}));
    QWidget* first = app._notice_win;
    root->menuBar()->actions().at(1)->trigger();
    EXPECT_EQ(app._notice_win.data(), first);  // only raised
    delete root;
}

}  // namespace
}  // namespace vt
