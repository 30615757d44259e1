// The main window as a Chinese user meets it: a typed input path counts, a start time that is
// not understood says so, every control has a name for screen readers, Qt's own texts are
// Chinese, and no window is larger than the screen.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QtTest/QTest>

#include <opencv2/videoio.hpp>

#include "app/paths_and_drops.hpp"
#include "app/preview_canvas.hpp"
#include "app/preview_math.hpp"
#include "app/program.hpp"
#include "app/qt_paths.hpp"
#include "app/window_fit.hpp"
#include "render/font_catalogue.hpp"
#include "tests/app/app_fixture.hpp"

namespace vt {
namespace {

namespace fs = std::filesystem;

// How the user finishes typing into an entry.
enum class Finish { enter, focus_out };

void type_into(QLineEdit* entry, const QString& text, Finish finish) {
    // Inserted as typing or pasting would (QTest types ASCII only).
    entry->clear();
    entry->insert(text);
    if (finish == Finish::enter) {
        QTest::keyClick(entry, Qt::Key_Return);
    } else {
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QCoreApplication::sendEvent(entry, &out);
    }
}

class EntriesTest : public test::AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        first = test::shared_clip(320, 240);
        ASSERT_FALSE(first.empty());
        // A second input of another size, in a folder of its own.
        second = folder / "typed clip.mp4";
        fs::copy_file(test::shared_clip(352, 288), second);
    }

    test::TempDir folder;
    fs::path first;
    fs::path second;
};

TEST_F(EntriesTest, ATypedPathIsTakenAsABrowsePickIs) {
    for (const Finish finish : {Finish::enter, Finish::focus_out}) {
        SCOPED_TRACE(finish == Finish::enter ? "Enter" : "focus out");
        choose_input(first);
        ASSERT_EQ(probe().first_frame_size(), (IntPair{320, 240}));
        probe().close_preview();

        type_into(app->controls.input_entry, to_qstring(second), finish);
        EXPECT_EQ(app->input_path, to_qstring(second));
        EXPECT_EQ(app->output_path, to_qstring(default_output_path(second, OutputMode::BurnIn,
                                                                   probe().keep_ext().get())));
        EXPECT_EQ(app->controls.output_entry->text(), app->output_path);
        EXPECT_EQ(probe().first_frame_size(), (IntPair{352, 288}));
        ASSERT_TRUE(probe().preview_window());  // opened as for a new input
        EXPECT_EQ(probe().transform()->video_w, 352);
    }
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(EntriesTest, APathThatDoesNotExistIsReportedAtStart) {
    choose_input(first);
    const QString output = app->output_path;
    type_into(app->controls.input_entry, to_qstring(folder / "missing.mp4"), Finish::enter);
    // Nothing else changes while it is typed...
    EXPECT_EQ(app->input_path, to_qstring(first));
    EXPECT_EQ(app->output_path, output);
    EXPECT_EQ(probe().first_frame_size(), (IntPair{320, 240}));
    // ...and starting reports it instead of processing the file chosen before.
    app->start_processing();
    EXPECT_FALSE(app->job_running());
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].title, "错误");
    EXPECT_EQ(dialogs.messages[0].text, "请选择有效的输入视频");
}

TEST_F(EntriesTest, TheJobProcessesTheFileTheEntryShows) {
    choose_input(first);
    // Typed, and the start button pressed straight away.
    app->controls.input_entry->setText(to_qstring(second));
    app->start_processing();
    ASSERT_TRUE(wait_for_job_end(30000));
    ASSERT_FALSE(dialogs.messages.empty());
    EXPECT_EQ(dialogs.messages.back().title, "完成") << dialogs.messages.back().text.toStdString();
    const fs::path written = default_output_path(second, OutputMode::BurnIn, true);
    ASSERT_TRUE(fs::exists(written));
    EXPECT_FALSE(fs::exists(default_output_path(first, OutputMode::BurnIn, true)));
    cv::VideoCapture cap(written.string(), cv::CAP_FFMPEG);
    ASSERT_TRUE(cap.isOpened());
    EXPECT_EQ(cap.get(cv::CAP_PROP_FRAME_WIDTH), 352);
}

// The note beside the start entry says when the current time stands in for an unreadable start
// time, and goes once the entry reads again.
TEST_F(EntriesTest, StartTimeNoteShowsOnlyWhileNotUnderstood) {
    struct Step {
        const char* start;
        const char* pattern;
        bool understood;
    };
    const Step steps[] = {
        {"2025-08-07 14:01:00", "%Y-%m-%d %H:%M:%S", true},
        {"not a time", "%Y-%m-%d %H:%M:%S", false},
        {"2025-08-07 Thu", "%Y-%m-%d %a", true},
        {"2025-08-07 星期四", "%Y-%m-%d %A", true},
        {"2025-08-07 Xyz", "%Y-%m-%d %a", false},
        {"2025-08-07T14:01:00+08:00", "%H:%M", true},
        {"", "%Y-%m-%d", false},
    };
    ASSERT_NE(app->controls.start_note, nullptr);
    for (const Finish finish : {Finish::enter, Finish::focus_out}) {
        for (const Step& step : steps) {
            SCOPED_TRACE(step.start);
            app->controls.format_entry->setText(QString::fromUtf8(step.pattern));
            type_into(app->controls.start_entry, QString::fromUtf8(step.start), finish);
            EXPECT_EQ(app->controls.start_note->isVisibleTo(app->root), !step.understood);
            EXPECT_EQ(app->controls.start_note->text(), "无法识别，已使用当前时间");
        }
    }
    // The preview's own read updates it too.
    choose_input(first);
    app->controls.start_entry->setText("garbage");
    app->update_preview();
    EXPECT_TRUE(app->controls.start_note->isVisibleTo(app->root));
    app->controls.start_entry->setText("2025-08-07 14:01:00");
    app->update_preview();
    EXPECT_FALSE(app->controls.start_note->isVisibleTo(app->root));
    app->controls.start_note->ensurePolished();
    EXPECT_EQ(app->controls.start_note->palette().color(QPalette::WindowText), QColor(Qt::red));
}

// Every entry, list and slider has a name for screen readers: the text of the label before it.
TEST_F(EntriesTest, EveryControlHasTheNameOfItsLabel) {
    choose_input(first);
    for (QWidget* window : {static_cast<QWidget*>(app->root), probe().preview_window()}) {
        ASSERT_NE(window, nullptr);
        QList<QWidget*> controls;
        for (auto* w : window->findChildren<QLineEdit*>()) {
            // A list's or a number box's own inner entry belongs to it.
            if (!qobject_cast<QComboBox*>(w->parentWidget()) &&
                !qobject_cast<QAbstractSpinBox*>(w->parentWidget())) {
                controls << w;
            }
        }
        for (auto* w : window->findChildren<QAbstractSpinBox*>()) {
            controls << w;
        }
        for (auto* w : window->findChildren<QComboBox*>()) {
            controls << w;
        }
        for (auto* w : window->findChildren<QAbstractSlider*>()) {
            if (w->isVisibleTo(window) && w->objectName() != "qt_scrollarea_vcontainer") {
                controls << w;
            }
        }
        ASSERT_FALSE(controls.isEmpty());
        for (QWidget* control : controls) {
            SCOPED_TRACE(control->metaObject()->className());
            EXPECT_FALSE(control->accessibleName().isEmpty());
            for (QLabel* label : window->findChildren<QLabel*>()) {
                if (label->buddy() == control && control != app->controls.posx_entry) {
                    QString text = label->text();
                    text.chop(1);  // the closing colon
                    EXPECT_EQ(control->accessibleName(), text);
                }
            }
        }
    }
    int entries = 0;
    for (auto* w : app->root->findChildren<QLineEdit*>()) {
        entries += qobject_cast<QComboBox*>(w->parentWidget()) ||
                           qobject_cast<QAbstractSpinBox*>(w->parentWidget())
                       ? 0
                       : 1;
    }
    EXPECT_EQ(entries, 14);  // with "时间校正" and "时间倍率"
    EXPECT_NE(app->controls.posx_entry->accessibleName(),
              app->controls.posy_entry->accessibleName());
}

// No window is larger than the screen: the preview's largest box is scaled to fit, and what it
// shows is worked out for the box in use.
TEST_F(EntriesTest, WindowsFitTheScreen) {
    const QSize screen = QGuiApplication::primaryScreen()->availableGeometry().size();
    ASSERT_EQ(screen, QSize(1920, 1080));
    choose_input(test::shared_clip(1920, 1080));
    for (const char* size : VideoTimestampApp::PREVIEW_SIZES) {
        SCOPED_TRACE(size);
        probe().size_list()->setCurrentText(size);
        EXPECT_EQ(probe().size_list()->currentText(), size);
        QWidget* win = probe().preview_window();
        EXPECT_LE(win->frameGeometry().width(), screen.width());
        EXPECT_LE(win->frameGeometry().height(), screen.height());
        const IntPair chosen = *parse_box_size(size);
        // The screen less the frame the window system puts around the window.
        const QSize room = window_room(win);
        const IntPair used = fit_preview_box(chosen, {room.width(), room.height()});
        EXPECT_EQ(probe().canvas()->size(), QSize(used.x, used.y));
        EXPECT_EQ(win->size(), QSize(used.x + 40, used.y + 140));
        // The arithmetic of the box in use: base scale, sizes and offsets.
        const PreviewTransform t = *probe().transform();
        const auto expected = *preview_transform(1920, 1080, used, 100);
        EXPECT_EQ(t.box_w, used.x);
        EXPECT_EQ(t.box_h, used.y);
        EXPECT_DOUBLE_EQ(t.base_scale, expected.base_scale);
        EXPECT_EQ(t.disp_w, expected.disp_w);
        EXPECT_EQ(t.disp_h, expected.disp_h);
        EXPECT_EQ(probe().canvas()->image().size(), QSize(t.disp_w, t.disp_h));
        // The "关闭" button lies inside the window.
        for (auto* b : win->findChildren<QPushButton*>()) {
            EXPECT_TRUE(win->rect().contains(QRect(b->mapTo(win, QPoint(0, 0)), b->size())))
                << b->text().toStdString();
        }
    }
    // 1920x1080 does not fit a 1920x1080 screen with the window around it.
    EXPECT_LT(probe().canvas()->width(), 1920);
    for (QWidget* window : {static_cast<QWidget*>(app->root)}) {
        EXPECT_LE(window->width(), screen.width());
        EXPECT_LE(window->height(), screen.height());
    }
    app->show_compliance_notice(false);
    ASSERT_TRUE(probe().notice_window());
    EXPECT_LE(probe().notice_window()->width(), screen.width());
    EXPECT_LE(probe().notice_window()->height(), screen.height());
    probe().notice_window()->close();
}

// The program loads Qt's own Simplified Chinese texts: standard buttons and Qt's file dialog.
TEST(QtTexts, StandardButtonsAndDialogsAreChinese) {
    test::FakeDialogs::State state;
    QStringList texts;
    auto* qt = qobject_cast<QApplication*>(QCoreApplication::instance());
    ASSERT_NE(qt, nullptr);
    run_program(*qt, std::make_unique<test::FakeDialogs>(state), [&](VideoTimestampApp& app) {
        QTimer::singleShot(0, app.root, [&] {
            QMessageBox box;
            box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel | QMessageBox::Yes |
                                   QMessageBox::No);
            for (QAbstractButton* b : box.buttons()) {
                texts << b->text();
            }
            QFileDialog files(app.root);
            files.setOption(QFileDialog::DontUseNativeDialog);
            for (auto* buttons : files.findChildren<QDialogButtonBox*>()) {
                for (QAbstractButton* b : buttons->buttons()) {
                    texts << b->text();
                }
            }
            app.root->close();
        });
    });
    QApplication::setQuitOnLastWindowClosed(true);
    ASSERT_GE(texts.size(), 6);
    for (const QString& text : texts) {
        EXPECT_TRUE(contains_cjk(text.toStdString())) << text.toStdString();
    }
}

}  // namespace
}  // namespace vt
