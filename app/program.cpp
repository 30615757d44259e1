#include "app/program.hpp"

#include <QMainWindow>
#include <cstdlib>

#include "app/qt_translations.hpp"
#include "app/video_timestamp_app.hpp"

namespace vt {

int run_program(QApplication& qt_app, std::unique_ptr<Dialogs> dialogs,
                const std::function<void(VideoTimestampApp&)>& started) {
    // The main window alone decides when the program ends (see VideoTimestampApp).
    QApplication::setQuitOnLastWindowClosed(false);
    // Standard buttons and dialogs in the program's language.
    install_qt_chinese_translations(qt_app);
    auto* root = new QMainWindow;
    auto* app = new VideoTimestampApp(root, std::move(dialogs));
    root->show();
    if (started) {
        started(*app);
    }
    const int rc = qt_app.exec();
    if (app->job_running()) {
        std::quick_exit(rc);
    }
    delete app;
    delete root;
    return rc;
}

}  // namespace vt
