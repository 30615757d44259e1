#include "app/program.hpp"

#include <QMainWindow>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "app/qt_translations.hpp"
#include "app/video_timestamp_app.hpp"
#include "base/files.hpp"
#include "export/job.hpp"

namespace vt {
namespace {

// How long the end of the program waits for a running job to stop before abandoning it.
constexpr auto JOB_STOP_WAIT = std::chrono::seconds(5);

}  // namespace

int run_program(QApplication& qt_app, std::unique_ptr<Dialogs> dialogs,
                const std::function<void(VideoTimestampApp&)>& started) {
    // The main window alone decides when the program ends (see VideoTimestampApp).
    QApplication::setQuitOnLastWindowClosed(false);
    // Standard buttons and dialogs in the program's language.
    install_qt_chinese_translations(qt_app);
    // What killed or crashed runs left in the temporary folder (their job folders) goes.
    clear_stale_job_folders();
    auto* root = new QMainWindow;
    auto* app = new VideoTimestampApp(root, std::move(dialogs));
    root->show();
    if (started) {
        started(*app);
    }
    const int rc = qt_app.exec();
    if (app->job_running()) {
        // The job takes its stop path: the encoder is ended and the unfinished output deleted
        // (within about two seconds, whatever the encoder does). The window goes at once.
        root->hide();
        app->stop_processing();
        const auto deadline = std::chrono::steady_clock::now() + JOB_STOP_WAIT;
        while (app->job_running() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (app->job_running()) {
            // A job that does not stop is abandoned.
            end_process_now(rc);
        }
    }
    delete app;
    delete root;
    return rc;
}

}  // namespace vt
