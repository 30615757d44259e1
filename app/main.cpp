// Program entry: the main window and the application object, then the event loop.

#include <QApplication>
#include <QMainWindow>
#include <cstdlib>

#include "app/video_timestamp_app.hpp"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // The main window alone decides when the program ends (see VideoTimestampApp).
    QApplication::setQuitOnLastWindowClosed(false);
    auto* root = new QMainWindow;
    auto* vta = new vt::VideoTimestampApp(root);
    root->show();
    const int rc = app.exec();
    if (vta->job_running()) {
        // A job's worker is abandoned with the window: leave without running destructors
        // under its feet.
        std::quick_exit(rc);
    }
    delete vta;
    delete root;
    return rc;
}
