// Both real windows on one screen size and scaling (given on the command line and in
// QT_SCALE_FACTOR; CTest runs this program once for each screen users have): the main window
// fits the screen's available area and scrolls instead of drawing rows over each other, and
// the preview opens beside it for every box size, covering none of its controls, with every
// button on the screen.
//   app_placement_tests WIDTH HEIGHT   (the screen in device pixels; a 48-pixel taskbar, in
//                                       window pixels, is left out of the offscreen screen)

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>

#include "app/preview_canvas.hpp"
#include "settings/user_settings.hpp"
#include "tests/app/app_fixture.hpp"
#include "tests/support/offscreen_screen.hpp"

namespace vt {

// A Windows 11 taskbar, in window pixels.
constexpr int TASKBAR = 48;

namespace {

class PlacementOnScreen : public test::AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        room = QGuiApplication::primaryScreen()->availableGeometry();
        root->show();
        // The main window fits itself once it is shown and its frame known.
        QApplication::processEvents();
        QApplication::processEvents();
    }

    QScrollArea* form_scroller() const { return root->findChild<QScrollArea*>(); }

    // The leaf controls of the main window's form that are shown.
    QList<QWidget*> form_controls() const {
        QList<QWidget*> found;
        for (QWidget* w : form_scroller()->widget()->findChildren<QWidget*>()) {
            const bool control =
                qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w) ||
                qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractSpinBox*>(w) ||
                (qobject_cast<QLineEdit*>(w) && !qobject_cast<QComboBox*>(w->parentWidget()) &&
                 !qobject_cast<QAbstractSpinBox*>(w->parentWidget()));
            if (control && w->isVisibleTo(root) && !w->size().isEmpty()) {
                found << w;
            }
        }
        return found;
    }

    static QRect global_rect(const QWidget* w) {
        return QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
    }

    QRect room;
};

// The main window on the screen, frame included; its form's controls each in a place of their
// own (no row drawn over another); the form scrolls exactly where it does not fit, and the
// button row stays in view.
TEST_F(PlacementOnScreen, TheMainWindowFitsAndScrollsWhatItCannotShow) {
    EXPECT_TRUE(room.contains(root->frameGeometry()))
        << root->frameGeometry().width() << "x" << root->frameGeometry().height() << " on "
        << room.width() << "x" << room.height();
    const QList<QWidget*> controls = form_controls();
    ASSERT_GT(controls.size(), 40);
    QWidget* form = form_scroller()->widget();
    for (int i = 0; i < controls.size(); ++i) {
        const QRect a(controls[i]->mapTo(form, QPoint(0, 0)), controls[i]->size());
        EXPECT_TRUE(form->rect().contains(a));
        for (int j = i + 1; j < controls.size(); ++j) {
            const QRect b(controls[j]->mapTo(form, QPoint(0, 0)), controls[j]->size());
            EXPECT_FALSE(a.intersects(b)) << controls[i]->metaObject()->className() << " "
                                          << controls[i]->property("text").toString().toStdString()
                                          << " / " << controls[j]->metaObject()->className() << " "
                                          << controls[j]->property("text").toString().toStdString();
        }
    }
    // Every label and button no narrower than its text needs.
    for (QWidget* w : controls) {
        if (qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w)) {
            EXPECT_GE(w->width(), w->minimumSizeHint().width())
                << w->property("text").toString().toStdString();
        }
    }
    // Scroll bars exactly where the form does not fit; they reach all of it.
    QScrollArea* scroller = form_scroller();
    const QSize viewport = scroller->viewport()->size();
    const QSize whole = form->minimumSizeHint();
    EXPECT_EQ(scroller->verticalScrollBar()->maximum() > 0, whole.height() > viewport.height());
    EXPECT_EQ(scroller->horizontalScrollBar()->maximum() > 0, whole.width() > viewport.width());
    EXPECT_GE(form->height(), whole.height());
    EXPECT_EQ(scroller->verticalScrollBar()->maximum(),
              std::max(0, form->height() - viewport.height()));
    for (QPushButton* b : {app->controls.btn_preview, app->controls.btn_start,
                           app->controls.btn_stop, app->controls.btn_buy}) {
        EXPECT_TRUE(b->isVisibleTo(root));
        EXPECT_TRUE(room.contains(global_rect(b))) << b->text().toStdString();
    }
}

// The preview beside the main window for every box size: both frames on the screen and apart,
// so no control of the main window is covered; every button of both windows on the screen;
// the canvas the box the placement gave, inside its window.
TEST_F(PlacementOnScreen, ThePreviewOpensBesideTheMainWindowForEveryBox) {
    choose_input(test::shared_clip(1920, 1080));
    QWidget* win = probe().preview_window();
    ASSERT_TRUE(win);
    for (const char* size : VideoTimestampApp::PREVIEW_SIZES) {
        SCOPED_TRACE(size);
        probe().size_list()->setCurrentText(size);
        QApplication::processEvents();
        const QRect main = root->frameGeometry();
        const QRect preview = win->frameGeometry();
        EXPECT_TRUE(room.contains(main));
        EXPECT_TRUE(room.contains(preview))
            << preview.x() << "," << preview.y() << " " << preview.width() << "x"
            << preview.height() << " on " << room.width() << "x" << room.height();
        EXPECT_FALSE(main.intersects(preview));
        // What the form shows of each control, scrolled as it is.
        const QRect viewport = global_rect(form_scroller()->viewport());
        for (QWidget* control : form_controls()) {
            EXPECT_FALSE(preview.intersects(global_rect(control) & viewport))
                << control->property("text").toString().toStdString();
        }
        for (QWidget* window : {static_cast<QWidget*>(root), win}) {
            for (QAbstractButton* b : window->findChildren<QAbstractButton*>()) {
                if (!b->isVisibleTo(window) || b->size().isEmpty() ||
                    b->isAncestorOf(form_scroller()) || form_scroller()->isAncestorOf(b)) {
                    continue;
                }
                EXPECT_TRUE(room.contains(global_rect(b))) << b->text().toStdString();
            }
        }
        // The form's own buttons lie on the screen wherever the form shows them.
        EXPECT_TRUE(room.contains(viewport));
        const QSize box(probe().transform()->box_w, probe().transform()->box_h);
        EXPECT_EQ(probe().canvas()->size(), box);
        EXPECT_TRUE(win->rect().contains(
            QRect(probe().canvas()->mapTo(win, QPoint(0, 0)), probe().canvas()->size())));
        // The picture is never larger than chosen, and keeps the chosen proportions.
        const IntPair chosen = *parse_box_size(size);
        EXPECT_LE(box.width(), chosen.x);
        EXPECT_NEAR(box.width() * chosen.y, box.height() * chosen.x, chosen.x);
    }
}

// Closed and opened again, the preview comes back where the user left it when that still fits
// beside the main window.
TEST_F(PlacementOnScreen, ThePreviewComesBackWhereItWasLeft) {
    choose_input(test::shared_clip(1920, 1080));
    QWidget* win = probe().preview_window();
    ASSERT_TRUE(win);
    const QRect before = win->geometry();
    probe().close_preview();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    app->open_preview_window();
    win = probe().preview_window();
    ASSERT_TRUE(win);
    EXPECT_EQ(win->geometry(), before);
    EXPECT_FALSE(root->frameGeometry().intersects(win->frameGeometry()));
}

// Where the user left both windows is kept between runs and taken where it fits the screen;
// positions off the screen (a monitor since unplugged) bring the windows back onto it.
TEST_F(PlacementOnScreen, WindowsComeBackWhereTheyWereLeftWhereThatFits) {
    const auto clip = test::shared_clip(1920, 1080);
    choose_input(clip);
    ASSERT_TRUE(probe().preview_window());
    const QPoint main_at = root->pos();
    const QPoint preview_at = probe().preview_window()->geometry().topLeft();
    // Closing the main window keeps the settings, where the windows are among them.
    root->close();
    const UserSettings saved = load_user_settings().values;
    EXPECT_EQ(saved.main_window_at, (IntPair{main_at.x(), main_at.y()}));
    EXPECT_EQ(saved.preview_window_at, (IntPair{preview_at.x(), preview_at.y()}));
    const auto restart = [&] {
        app.reset();
        delete root;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        root = new QMainWindow;
        app =
            std::make_unique<VideoTimestampApp>(root, std::make_unique<test::FakeDialogs>(dialogs));
        root->show();
        QApplication::processEvents();
        QApplication::processEvents();
        choose_input(clip);
        QApplication::processEvents();
    };
    struct Case {
        const char* what;
        std::optional<QPoint> main;     // written into the settings; none: as the last run left
        std::optional<QPoint> preview;  // likewise
        bool kept;                      // both where they were written, else moved onto the screen
    };
    const QPoint beyond(room.right() + 400, room.bottom() + 300);
    const Case cases[] = {
        {"as the last run left them", std::nullopt, std::nullopt, true},
        {"off the screen", beyond, beyond + QPoint(50, 0), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.main) {
            UserSettings kept = load_user_settings().values;
            kept.main_window_at = IntPair{c.main->x(), c.main->y()};
            kept.preview_window_at = IntPair{c.preview->x(), c.preview->y()};
            ASSERT_TRUE(save_user_settings(kept));
        }
        restart();
        QWidget* win = probe().preview_window();
        ASSERT_TRUE(win);
        EXPECT_TRUE(room.contains(root->frameGeometry()));
        EXPECT_TRUE(room.contains(win->frameGeometry()));
        EXPECT_FALSE(root->frameGeometry().intersects(win->frameGeometry()));
        if (c.kept) {
            EXPECT_EQ(root->pos(), main_at);
            EXPECT_EQ(win->geometry().topLeft(), preview_at);
        } else {
            EXPECT_NE(root->pos(), *c.main);
            EXPECT_NE(win->geometry().topLeft(), *c.preview);
        }
        root->close();
    }
}

}  // namespace
}  // namespace vt

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: app_placement_tests WIDTH HEIGHT\n");
        return 2;
    }
    const int width = std::atoi(argv[1]);
    const int height = std::atoi(argv[2]);
    const char* factor = std::getenv("QT_SCALE_FACTOR");
    const double scale = factor != nullptr ? std::atof(factor) : 1.0;
    // The offscreen platform has no taskbar: its screen is the part of the screen the taskbar
    // at the bottom leaves, which is what the windows are placed on.
    vt::test::TempDir config;
    vt::test::use_offscreen_screen(config.path(), width,
                                   height - static_cast<int>(std::lround(vt::TASKBAR * scale)));
    const auto state_dir = config.path() / "veltaro" / "video_timestamp_add";
    std::filesystem::create_directories(state_dir);
    std::ofstream(state_dir / "user_state.json")
        << R"({"notice_accepted": true, "notice_version": 1})";
    qputenv("XDG_CONFIG_HOME", config.path().c_str());
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
