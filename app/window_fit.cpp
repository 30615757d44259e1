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

QPoint place_beside(const QRect& main, QSize size, const QRect& room, int gap) {
    // The first coordinate from `preferred` on that keeps `length` within [lo, hi).
    const auto within = [](int preferred, int length, int lo, int hi) {
        return std::max(lo, std::min(preferred, hi - length));
    };
    const int top = within(main.top(), size.height(), room.top(), room.bottom() + 1);
    const int left = within(main.left(), size.width(), room.left(), room.right() + 1);
    const int right_room = room.right() - main.right() - gap;
    const int left_room = main.left() - room.left() - gap;
    const int below_room = room.bottom() - main.bottom() - gap;
    const int above_room = main.top() - room.top() - gap;
    if (size.width() <= right_room) {
        return {main.right() + 1 + gap, top};
    }
    if (size.width() <= left_room) {
        return {main.left() - gap - size.width(), top};
    }
    if (size.height() <= below_room) {
        return {left, main.bottom() + 1 + gap};
    }
    if (size.height() <= above_room) {
        return {left, main.top() - gap - size.height()};
    }
    // Nowhere whole: against the room's edge on the roomiest side.
    const int best = std::max({right_room, left_room, below_room, above_room});
    if (best == right_room) {
        return {room.right() + 1 - size.width(), top};
    }
    if (best == left_room) {
        return {room.left(), top};
    }
    if (best == below_room) {
        return {left, room.bottom() + 1 - size.height()};
    }
    return {left, room.top()};
}

void move_beside(QWidget* window, const QWidget* main) {
    QScreen* screen = main->screen() != nullptr ? main->screen() : QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        return;
    }
    const QSize frame = window->isVisible() ? frame_of(window) : frame_of(main);
    const QPoint corner = place_beside(main->frameGeometry(), window->size() + frame,
                                       screen->availableGeometry());
    window->move(corner);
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
