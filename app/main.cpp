// Program entry. The program takes no command-line arguments.

#include <QApplication>

#include "app/program.hpp"
#include "base/files.hpp"

namespace {

// Under Wine (the Windows program run on Linux), Windows' own font engine measures the box of a
// line of text several times too tall, and entry fields, which centre their text by that box,
// then draw it outside themselves: every entry looks empty. Qt's FreeType engine measures it
// right. Windows itself keeps its native engine, and a platform the user set is left alone.
void use_freetype_fonts_under_wine() {
    if (vt::running_under_wine() && !qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "windows:fontengine=freetype");
    }
}

}  // namespace

int main(int argc, char** argv) {
    use_freetype_fonts_under_wine();
    QApplication qt_app(argc, argv);
    // Desktops that match windows to launchers by name (Wayland) find the installed launcher.
    QGuiApplication::setDesktopFileName("video_timestamp_add");
    return vt::run_program(qt_app);
}
