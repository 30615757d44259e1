// The window as a desktop program's on the real widgets: the taskbar button follows a job (its
// progress, its failure) and flashes when a job ends in the background; the colour buttons show
// their colour; closing the main window takes the preview with it at once.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QtTest/QTest>
#include <fstream>

#include "app/taskbar_button.hpp"
#include "tests/app/app_fixture.hpp"
#include "tests/app/wait_within.hpp"

namespace vt::test {
namespace {

namespace fs = std::filesystem;

class WindowBehaviourTest : public AppFixture {
protected:
    TempDir dir;
};

TEST_F(WindowBehaviourTest, TheTaskbarButtonShowsAJobsProgressAndItsFailure) {
    const fs::path clip = dir / "long.mp4";
    ASSERT_TRUE(make_clip(clip, 320, 240, 25, 6.0, false));
    choose_input(clip);
    root->show();
    const TaskbarButton& button = probe().taskbar();
    EXPECT_EQ(button.state(), TaskbarButton::State::None);

    // A job runs: the button shows its share as the progress bar does.
    QTest::mouseClick(app->controls.btn_start, Qt::LeftButton);
    ASSERT_WITHIN(60000, app->controls.progress->value() >= 5 || !app->job_running());
    ASSERT_TRUE(app->job_running());
    EXPECT_EQ(button.state(), TaskbarButton::State::Progress);
    EXPECT_EQ(button.percent(), app->controls.progress->value());
    ASSERT_TRUE(wait_for_job_end());
    EXPECT_EQ(button.state(), TaskbarButton::State::None);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages.back().title, "完成");

    // A job that fails (FFmpeg ends with an error): the error state while its message shows,
    // and after it, until the next job starts.
    const fs::path failing = dir / "ffmpeg";
    std::ofstream(failing)
        << "#!/bin/sh\n"
           "case \"$*\" in *-version*) echo 'ffmpeg version 5.1'; exit 0;; esac\n"
           "cat > /dev/null; echo 'Conversion failed!' >&2; exit 1\n";
    fs::permissions(failing, fs::perms::owner_all);
    std::optional<TaskbarButton::State> while_shown;
    dialogs.on_message = [&](const ShownMessage& m) {
        if (m.kind == MessageKind::Error) {
            while_shown = button.state();
        }
    };
    {
        // Found first on the search path, as the program looks.
        ScopedEnv path("PATH", dir.path().string() + ":" + std::getenv("PATH"));
        app->controls.chk_keep_ext->click();  // another output name: nothing to replace
        QTest::mouseClick(app->controls.btn_start, Qt::LeftButton);
        ASSERT_TRUE(wait_for_job_end());
    }
    ASSERT_FALSE(dialogs.messages.empty());
    ASSERT_TRUE(while_shown.has_value())
        << "no error message; last: " << dialogs.messages.back().title.toStdString() << " "
        << dialogs.messages.back().text.toStdString();
    EXPECT_EQ(*while_shown, TaskbarButton::State::Error);
    EXPECT_EQ(button.state(), TaskbarButton::State::Error);

    // The next job clears it.
    app->controls.chk_keep_ext->click();
    dialogs.choice_answers.push_back("替换");
    QTest::mouseClick(app->controls.btn_start, Qt::LeftButton);
    ASSERT_WITHIN(60000, button.state() != TaskbarButton::State::Error || !app->job_running());
    EXPECT_NE(button.state(), TaskbarButton::State::Error);
    ASSERT_TRUE(wait_for_job_end());
    EXPECT_EQ(button.state(), TaskbarButton::State::None);
}

TEST_F(WindowBehaviourTest, TheButtonFlashesWhenAJobEndsInTheBackgroundOnly) {
    const fs::path clip = dir / "short.mp4";
    ASSERT_TRUE(make_clip(clip, 160, 120, 25, 0.4, false));
    choose_input(clip);
    // Wholly on the picture: no question about the caption.
    app->controls.format_entry->setText("%H:%M:%S");
    app->controls.posx_entry->setText("8");
    app->controls.font_entry->setText("0.5");
    QWidget* preview = probe().preview_window();
    ASSERT_NE(preview, nullptr);
    // Another program's window, as far as this program can tell: one it does not own.
    QWidget other;
    other.setWindowTitle("another program");
    other.resize(200, 100);
    struct Case {
        const char* what;
        QWidget* active;  // the window the user works in
        int flashes;
    } cases[] = {
        {"another program in front", &other, 1},
        {"the main window in front", root, 0},
        {"the preview in front", preview, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        root->show();
        preview->show();
        c.active->show();
        c.active->activateWindow();
        QApplication::setActiveWindow(c.active);
        ASSERT_TRUE(QTest::qWaitForWindowActive(c.active));
        const int before = probe().taskbar().alerts();
        dialogs.choice_answers.push_back("替换");
        app->start_processing();
        ASSERT_TRUE(wait_for_job_end());
        ASSERT_FALSE(dialogs.messages.empty());
        EXPECT_EQ(dialogs.messages.back().title, "完成");
        EXPECT_EQ(probe().taskbar().alerts() - before, c.flashes)
            << "active at the end: "
            << (QApplication::activeWindow()
                    ? QApplication::activeWindow()->windowTitle().toStdString()
                    : "none");
    }
}

TEST_F(WindowBehaviourTest, ColourButtonsShowTheirColour) {
    // Everything a colour can be chosen for is enabled.
    app->controls.stroke_entry->clear();
    QTest::keyClicks(app->controls.stroke_entry, "2");
    app->controls.chk_box->setChecked(true);
    struct Case {
        QPushButton* button;
        QColor chosen;
    } cases[] = {
        {app->controls.btn_font_color, QColor(250, 200, 10)},
        {app->controls.btn_stroke_color, QColor(20, 90, 220)},
        {app->controls.btn_box_color, QColor(0, 160, 60)},
    };
    const auto centre_of = [](QPushButton* b) {
        const QImage image = b->icon().pixmap(b->iconSize()).toImage();
        return image.pixelColor(image.width() / 2, image.height() / 2);
    };
    // At start: the defaults, white text, black outline and box.
    EXPECT_EQ(centre_of(app->controls.btn_font_color), QColor(255, 255, 255));
    EXPECT_EQ(centre_of(app->controls.btn_stroke_color), QColor(0, 0, 0));
    EXPECT_EQ(centre_of(app->controls.btn_box_color), QColor(0, 0, 0));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button->text().toStdString());
        ASSERT_TRUE(c.button->isEnabled());
        dialogs.color_answers.push_back(c.chosen);
        QTest::mouseClick(c.button, Qt::LeftButton);
        EXPECT_EQ(centre_of(c.button), c.chosen);
        // Cancelling the chooser keeps it.
        QTest::mouseClick(c.button, Qt::LeftButton);
        EXPECT_EQ(centre_of(c.button), c.chosen);
    }
}

TEST_F(WindowBehaviourTest, ClosingTheMainWindowTakesThePreviewWithItAtOnce) {
    const fs::path clip = dir / "clip.mp4";
    ASSERT_TRUE(make_clip(clip, 160, 120, 25, 0.4, false));
    choose_input(clip);
    root->show();
    QPointer<QWidget> preview = probe().preview_window();
    ASSERT_TRUE(preview && preview->isVisible());
    root->close();
    // In the same step, before the event loop runs again: neither window is on the screen.
    EXPECT_FALSE(root->isVisible());
    EXPECT_TRUE(!preview || !preview->isVisible());
    EXPECT_EQ(probe().preview_window(), nullptr);
}

}  // namespace
}  // namespace vt::test
