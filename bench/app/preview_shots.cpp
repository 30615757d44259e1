// Saves the pictures of the preview window shown in the README: the real main window and
// preview window, a chosen clip, the preview at 100 % and 150 %, after dragging the caption,
// and with a part of the video chosen and the box and shadow on.
//
//   preview_shots CLIP OUTPUT_FOLDER
//
// Runs on the offscreen platform (a 1920 x 1080 screen) unless QT_QPA_PLATFORM says otherwise, with
// a configuration folder of its own in which the notice is already accepted. Writes
// main_window.png (as the program starts), notice_first_start.png (the notice a first start
// shows), preview_100.png, preview_150.png, preview_drag.png, main_after_drag.png,
// preview_range_box.png and main_range_box.png into OUTPUT_FOLDER and prints the caption
// position at each step. The
// range runs from 40 % to 80 % of the clip (a clip of at least a few seconds shows it best).

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QtTest/QTest>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "app/app_probe.hpp"
#include "app/preview_canvas.hpp"
#include "app/video_timestamp_app.hpp"
#include "notice/user_state.hpp"
#include "tests/support/offscreen_screen.hpp"

namespace {

// Answers the open-file dialog with the clip; prints any message instead of showing it.
class ScriptedDialogs : public vt::Dialogs {
public:
    explicit ScriptedDialogs(QString clip) : clip_(std::move(clip)) {}
    QString open_file(QWidget*, const QString&, const QString&, const QString&) override {
        return clip_;
    }
    void message(QWidget*, vt::MessageKind, const QString& title, const QString& text) override {
        std::fprintf(stderr, "message: %s / %s\n", qPrintable(title), qPrintable(text));
    }

private:
    QString clip_;
};

void settle() {
    for (int i = 0; i < 5; ++i) {
        QApplication::processEvents();
    }
}

bool save(QWidget* w, const std::filesystem::path& file) {
    settle();
    const bool ok = w->grab().save(QString::fromStdString(file.string()));
    std::fprintf(stderr, "%s %s\n", ok ? "saved" : "could not save", file.string().c_str());
    return ok;
}

void print_position(const char* step, const vt::VideoTimestampApp& app) {
    std::printf("%-10s X=%s Y=%s mode=%s\n", step, qPrintable(app.controls.posx_entry->text()),
                qPrintable(app.controls.posy_entry->text()),
                std::string(position_mode_label(app.position_mode.get())).c_str());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s CLIP OUTPUT_FOLDER\n", argv[0]);
        return 2;
    }
    const QString clip = QString::fromLocal8Bit(argv[1]);
    const std::filesystem::path out = argv[2];
    std::filesystem::create_directories(out);
    // A configuration folder of our own, so the notice does not cover the windows.
    QTemporaryDir config;
    if (!config.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    // Offscreen, a 1920 x 1080 screen, so the windows have the room they have on a desktop.
    vt::test::use_offscreen_screen(config.path().toStdString(), 1920, 1080);
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    vt::save_user_state({{"notice_accepted", true}, {"notice_version", vt::NOTICE_VERSION}});

    int rc = 0;
    {
        QApplication qt(argc, argv);
        auto* root = new QMainWindow;
        auto app =
            std::make_unique<vt::VideoTimestampApp>(root, std::make_unique<ScriptedDialogs>(clip));
        root->show();
        vt::AppProbe probe(*app);
        rc |= !save(root, out / "main_window.png");
        // The notice as a first start shows it, with the duty to accept; taken away unanswered.
        app->show_compliance_notice(true);
        if (QWidget* notice = probe.notice_window()) {
            rc |= !save(notice, out / "notice_first_start.png");
            delete notice;
        } else {
            std::fprintf(stderr, "the notice did not open\n");
            rc = 1;
        }
        // A black outline of 2 pixels, typed as the user types it.
        app->controls.stroke_entry->selectAll();
        QTest::keyClicks(app->controls.stroke_entry, "2");
        app->select_input();
        if (!probe.preview_window() || probe.shown_image().isNull()) {
            std::fprintf(stderr, "the preview shows nothing for %s\n", argv[1]);
            rc = 1;
        } else {
            print_position("start", *app);
            rc |= !save(probe.preview_window(), out / "preview_100.png");

            probe.zoom_slider()->setValue(150);
            rc |= !save(probe.preview_window(), out / "preview_150.png");

            // Back to 100 %, then drag 300 x 200 screen pixels: 600 x 400 video pixels.
            probe.zoom_slider()->setValue(100);
            vt::PreviewCanvas* canvas = probe.canvas();
            const QPoint from(60, 40);
            const QPoint to = from + QPoint(300, 200);
            QTest::mousePress(canvas, Qt::LeftButton, {}, from);
            QTest::mouseMove(canvas, from + QPoint(100, 60));
            QTest::mouseMove(canvas, to);
            QTest::mouseRelease(canvas, Qt::LeftButton, {}, to);
            print_position("dragged", *app);
            rc |= !save(probe.preview_window(), out / "preview_drag.png");
            rc |= !save(root, out / "main_after_drag.png");

            // A part of the clip with "设为起点" and "设为终点", then "底框" and "阴影".
            QSlider* slider = probe.time_slider();
            const auto click = [&](const QString& text) {
                for (auto* b : probe.preview_window()->findChildren<QPushButton*>()) {
                    if (b->text() == text) {
                        QTest::mouseClick(b, Qt::LeftButton);
                    }
                }
            };
            for (const auto& [share, button] : {std::pair{0.4, "设为起点"}, {0.8, "设为终点"}}) {
                const int ms = static_cast<int>(slider->maximum() * share);
                slider->setValue(ms);
                if (!QTest::qWaitFor([&] { return probe.moment_us() == std::int64_t{ms} * 1000; },
                                     10000)) {
                    std::fprintf(stderr, "the preview did not reach %d ms\n", ms);
                    rc = 1;
                }
                click(QString::fromUtf8(button));
            }
            app->controls.chk_box->click();
            app->controls.chk_shadow->click();
            std::printf("range      %s\n", qPrintable(app->controls.range_label->text()));
            rc |= !save(probe.preview_window(), out / "preview_range_box.png");
            rc |= !save(root, out / "main_range_box.png");
        }
        app.reset();
        delete root;
    }
    return rc;
}
