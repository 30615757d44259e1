#include "app/window_fit.hpp"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace vt {
namespace {

// The frame around a shown window (title bar, borders); none before any window is shown or
// without a window manager.
QSize frame_of(const QWidget* window) {
    for (const QWidget* w = window; w != nullptr; w = w->parentWidget()) {
        if (w->isWindow() && w->isVisible()) {
            const QSize frame = w->frameGeometry().size() - w->geometry().size();
            return frame.expandedTo(QSize(0, 0));
        }
    }
    return {};
}

}  // namespace

QSize window_room(const QWidget* window) {
    QScreen* screen = window != nullptr ? window->screen() : nullptr;
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    if (screen == nullptr) {
        return {};
    }
    return (screen->availableGeometry().size() - frame_of(window)).expandedTo(QSize(1, 1));
}

void keep_within_screen(QWidget* window) {
    const QSize room = window_room(window);
    if (room.isEmpty()) {
        return;
    }
    window->setMinimumSize(window->minimumSize().boundedTo(room));
    if (window->width() > room.width() || window->height() > room.height()) {
        window->resize(window->size().boundedTo(room));
    }
}

}  // namespace vt
