// Program entry. The program takes no command-line arguments.

#include <QApplication>

#include "app/program.hpp"

int main(int argc, char** argv) {
    QApplication qt_app(argc, argv);
    return vt::run_program(qt_app);
}
