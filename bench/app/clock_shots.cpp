// Saves the README's pictures of the caption clock's controls: the real main window and preview
// window on a phone's time-lapse whose creation time the program reads.
//
//   clock_shots CLIP STAMPED OUTPUT_FOLDER
//
// CLIP is chosen as the input (its capture time and capture-rate tag read as on selection), the
// correction "-08:00:00" typed, and the time section saved as clock_time_section.png; then the
// preview goes to 3.5 s, "按画面校准…" is answered with 12:00:00, and the preview is saved as
// clock_calibrated.png. STAMPED, an output of the program, is then chosen and "读取拍摄时间"
// read from it: clock_output_read_back.png. Runs offscreen on a 1920 x 1080 screen with a
// configuration folder of its own.

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QtTest/QTest>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "app/app_probe.hpp"
#include "app/video_timestamp_app.hpp"
#include "notice/user_state.hpp"
#include "tests/support/offscreen_screen.hpp"

namespace {

// Answers the open-file dialog with the next file and the calibration with 12:00:00.
class ScriptedDialogs : public vt::Dialogs {
public:
    explicit ScriptedDialogs(QString* next) : next_(next) {}
    QString open_file(QWidget*, const QString&, const QString&, const QString&) override {
        return *next_;
    }
    std::optional<QString> ask_text(QWidget*, const QString&, const QString&,
                                    const QString&) override {
        return QStringLiteral("12:00:00");
    }
    void message(QWidget*, vt::MessageKind, const QString& title, const QString& text) override {
        std::fprintf(stderr, "message: %s / %s\n", qPrintable(title), qPrintable(text));
    }

private:
    QString* next_;
};

bool save(QWidget* w, const std::filesystem::path& file) {
    for (int i = 0; i < 5; ++i) {
        QApplication::processEvents();
    }
    const bool ok = w != nullptr && w->grab().save(QString::fromStdString(file.string()));
    std::fprintf(stderr, "%s %s\n", ok ? "saved" : "could not save", file.string().c_str());
    return ok;
}

QWidget* time_section(QMainWindow* root) {
    for (auto* box : root->findChildren<QGroupBox*>()) {
        if (box->title() == QStringLiteral("时间")) {
            return box;
        }
    }
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s CLIP STAMPED OUTPUT_FOLDER\n", argv[0]);
        return 2;
    }
    QString next = QString::fromLocal8Bit(argv[1]);
    const QString stamped = QString::fromLocal8Bit(argv[2]);
    const std::filesystem::path out = argv[3];
    std::filesystem::create_directories(out);
    QTemporaryDir config;
    if (!config.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    vt::test::use_offscreen_screen(config.path().toStdString(), 1920, 1080);
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    vt::save_user_state({{"notice_accepted", true}, {"notice_version", vt::NOTICE_VERSION}});

    int rc = 0;
    {
        QApplication qt(argc, argv);
        auto* root = new QMainWindow;
        auto app =
            std::make_unique<vt::VideoTimestampApp>(root, std::make_unique<ScriptedDialogs>(&next));
        root->show();
        vt::AppProbe probe(*app);
        app->select_input();
        QLineEdit* offset = app->controls.offset_entry;
        offset->setFocus();
        offset->setText("-08:00:00");
        QTest::keyRelease(offset, Qt::Key_End);
        rc |= !save(time_section(root), out / "clock_time_section.png");

        QSlider* slider = probe.time_slider();
        if (slider == nullptr ||
            !QTest::qWaitFor([&] { return slider->maximum() > 3500; }, 10000)) {
            std::fprintf(stderr, "the preview shows nothing for %s\n", argv[1]);
            return 1;
        }
        slider->setValue(3500);
        if (!QTest::qWaitFor([&] { return probe.moment_us() == 3'500'000; }, 10000)) {
            std::fprintf(stderr, "the preview did not reach 3.5 s\n");
            rc = 1;
        }
        QTest::mouseClick(probe.calibrate_button(), Qt::LeftButton);
        probe.finish_resampling();
        app->update_preview();
        std::printf("calibrated: start %s, at 3.5 s %s\n",
                    qPrintable(app->controls.start_entry->text()),
                    qPrintable(probe.time_label()->text()));
        rc |= !save(probe.preview_window(), out / "clock_calibrated.png");

        // The program's own output, read back: its creation time is its first caption.
        next = stamped;
        offset->setText("0");
        QTest::keyRelease(offset, Qt::Key_End);
        app->select_input();
        QTest::mouseClick(app->controls.btn_read_time, Qt::LeftButton);
        std::printf("read back: %s (%s)\n", qPrintable(app->controls.start_entry->text()),
                    qPrintable(app->controls.capture_note->text()));
        rc |= !save(time_section(root), out / "clock_output_read_back.png");
        app.reset();
        delete root;
    }
    return rc;
}
