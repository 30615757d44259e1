// Program entry. The program takes no command-line arguments.

#include <QApplication>

#include "app/program.hpp"

int main(int argc, char** argv) {
    QApplication qt_app(argc, argv);
    // Desktops that match windows to launchers by name (Wayland) find the installed launcher.
    QGuiApplication::setDesktopFileName("video_timestamp_add");
    return vt::run_program(qt_app);
}
