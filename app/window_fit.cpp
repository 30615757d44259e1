/*
 * Fits top-level Qt windows to a screen's available area and sets a preview window beside a main
 * one. Sizes are worked out first, less the window frame, and positions after them, since each
 * position depends on the final size. The rectangle arithmetic touches no widget; the functions
 * around it read geometry from the widgets and apply the result with resize and move. With both
 * windows in play, place_windows decides when the main one is visible, otherwise only the preview
 * is changed.
 */
#include "app/window_fit.hpp"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>

#include "app/preview_math.hpp"
#include "app/window_placement.hpp"

namespace vt {
namespace {

// The frame around a shown window (title bar, borders); none before any window is shown or
// without a window manager.
QSize frame_of(const QWidget* window) {
    // Climbs the parents, so a hidden dialog borrows the frame of its nearest visible ancestor
    // window.
    for (const QWidget* w = window; w != nullptr; w = w->parentWidget()) {
        if (w->isWindow() && w->isVisible()) {
            const QSize frame = w->frameGeometry().size() - w->geometry().size();
            return frame.expandedTo(QSize(0, 0));
        }
    }
    return {};
}

// Can still return null, when there is no primary screen either, so callers check.
QScreen* screen_of(const QWidget* window) {
    QScreen* screen = window != nullptr ? window->screen() : nullptr;
    return screen != nullptr ? screen : QGuiApplication::primaryScreen();
}

QMargins frame_margins(const QWidget* window) {
    for (const QWidget* w = window; w != nullptr; w = w->parentWidget()) {
        if (w->isWindow() && w->isVisible()) {
            const QRect outer = w->frameGeometry();
            const QRect inner = w->geometry();
            // QRect::right() is left + width - 1 for both rectangles, so the offset cancels: outer
            // right 807 and inner right 799 give a border of 8.
            return QMargins(std::max(0, inner.left() - outer.left()),
                            std::max(0, inner.top() - outer.top()),
                            std::max(0, outer.right() - inner.right()),
                            std::max(0, outer.bottom() - inner.bottom()));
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
    // The floor of 1 x 1 keeps an empty result meaning "no screen", even when the frame is larger
    // than the area.
    return (screen->availableGeometry().size() - frame_of(window)).expandedTo(QSize(1, 1));
}

QPoint place_beside(const QRect& main, QSize size, const QRect& room, int gap) {
    // The first coordinate from `preferred` on that keeps `length` within [lo, hi).
    const auto within = [](int preferred, int length, int lo, int hi) {
        // `lo` is applied last and wins: a window longer than the room starts at its top or left
        // edge and overflows at the far end.
        return std::max(lo, std::min(preferred, hi - length));
    };
    const int top = within(main.top(), size.height(), room.top(), room.bottom() + 1);
    const int left = within(main.left(), size.width(), room.left(), room.right() + 1);
    // Free pixels left after the gap. With the room 0 to 1919 and `main` ending at 899, a gap of 8
    // leaves 1012; the window starts at 908, and 908 + 1012 = 1920.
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
    // `best` is a copy of one of the four, so equality finds its side; ties go to right, left,
    // below, above in that order.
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

// Both pointers must be non-null. The current size of `window` is used, so resize it before
// calling.
void move_beside(QWidget* window, const QWidget* main) {
    QScreen* screen = main->screen() != nullptr ? main->screen() : QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        return;
    }
    const QSize frame = window->isVisible() ? frame_of(window) : frame_of(main);
    const QPoint corner =
        place_beside(main->frameGeometry(), window->size() + frame, screen->availableGeometry());
    window->move(corner);
}

void keep_within_screen(QWidget* window) {
    const QSize room = window_room(window);
    if (room.isEmpty()) {
        return;
    }
    // The minimum goes down first, because QWidget::resize will not go below it.
    window->setMinimumSize(window->minimumSize().boundedTo(room));
    if (window->width() > room.width() || window->height() > room.height()) {
        window->resize(window->size().boundedTo(room));
    }
}

void fit_on_screen(QWidget* window) {
    keep_within_screen(window);
    QScreen* screen = screen_of(window);
    if (screen == nullptr) {
        return;
    }
    const QRect room = screen->availableGeometry();
    const QRect frame = window->frameGeometry();
    // In a room 0 to 1919, a frame 800 wide at 1500 moves to min(1500, 1120) = 1120; one already
    // inside keeps its place.
    const int x = std::max(room.left(), std::min(frame.left(), room.right() + 1 - frame.width()));
    const int y = std::max(room.top(), std::min(frame.top(), room.bottom() + 1 - frame.height()));
    if (x != frame.left() || y != frame.top()) {
        window->move(x, y);
    }
}

QSize place_preview_and_main(QWidget* preview, QWidget* main, const PreviewSizes& sizes) {
    QScreen* screen = screen_of(main);
    if (screen == nullptr) {
        return sizes.box;
    }
    const QRect room = screen->availableGeometry();
    // A window not shown yet has no frame of its own: it gets the one of its kind beside it.
    const QMargins frame = preview->isVisible() ? frame_margins(preview) : frame_margins(main);
    const QSize frame_size(frame.left() + frame.right(), frame.top() + frame.bottom());
    if (!main->isVisible()) {
        const QSize room_inside = (room.size() - frame_size).expandedTo(QSize(1, 1));
        // The box whose window (the box and the chrome) fits the room.
        const IntPair fitted = fit_preview_box({sizes.box.width(), sizes.box.height()},
                                               {room_inside.width(), room_inside.height()});
        const QSize box(fitted.x, fitted.y);
        // The room is applied after the floor, so on a tiny screen the window goes below
        // `sizes.floor` rather than off the screen.
        const QSize inside = (box + sizes.chrome).expandedTo(sizes.floor).boundedTo(room_inside);
        preview->setMinimumSize(preview->minimumSize().boundedTo(inside));
        preview->resize(inside);
        if (sizes.at) {
            // `sizes.at` is where the inside goes, while move() takes the frame's corner, hence
            // the subtraction.
            preview->move(*sizes.at - QPoint(frame.left(), frame.top()));
        } else {
            move_beside(preview, main);
        }
        return box;
    }
    PlacementRequest request;
    request.room = room;
    request.frame = frame;
    request.main = main->geometry();
    // Capped at the current size, so a main window already below its hint is not asked to grow.
    request.main_floor = main->minimumSizeHint().boundedTo(main->size());
    request.preview_at = sizes.at;
    request.box = sizes.box;
    request.chrome = sizes.chrome;
    request.preview_min = sizes.minimum;
    request.preview_floor = sizes.floor;
    const Placement placed = place_windows(request);
    // QWidget::move places the frame; resize sets the inside.
    const auto put = [&frame](QWidget* w, const QRect& inside) {
        w->setMinimumSize(w->minimumSize().boundedTo(inside.size()));
        w->resize(inside.size());
        w->move(inside.topLeft() - QPoint(frame.left(), frame.top()));
    };
    // An unchanged main window is left alone, its minimum size included.
    if (placed.main != main->geometry()) {
        put(main, placed.main);
    }
    put(preview, placed.preview);
    return placed.box;
}

}  // namespace vt
