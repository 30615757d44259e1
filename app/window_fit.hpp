#pragma once
// Keeping top-level windows within the screen: the room a window may take and the limits that
// keep it there. UI thread only.

#include <QPoint>
#include <QRect>
#include <QSize>
#include <optional>

class QWidget;

namespace vt {

// The largest size a top-level window may take: the available area (without task bars and
// docks) of the screen it is on, else of the primary screen, less the frame the window system
// draws around windows, measured on `window` when it is shown or else on its shown parent
// window. An empty size when there is no screen.
QSize window_room(const QWidget* window);

// Shrinks `window`'s minimum size and its size, where they exceed window_room(), to that room;
// leaves them as they are otherwise.
void keep_within_screen(QWidget* window);

// Where a window of frame size `size` goes beside the window whose frame is `main`, within the
// screen area `room`, `gap` pixels apart: to its right, else to its left, else below, else
// above, the first side where it fits whole, level with the main window's top (or left) edge
// as far as the room allows. When it fits on no side, at the room's edge on the side with the
// most room, so it covers as little of the main window as it can. Returns the frame's top-left
// corner.
QPoint place_beside(const QRect& main, QSize size, const QRect& room, int gap = 8);

// Moves the top-level `window` beside the top-level `main` (place_beside, on the available area
// of `main`'s screen), frames included; the frame of `window` is taken to be as thick as
// `main`'s while `window` is not shown yet. Does nothing without a screen.
void move_beside(QWidget* window, const QWidget* main);

// keep_within_screen(), then moves `window`'s frame the least way onto the available area of
// its screen. For a shown window, whose frame (title bar included) is known only then.
void fit_on_screen(QWidget* window);

// What the preview window asks of the screen, in its own pixels (window_placement.hpp).
struct PreviewSizes {
    QSize box;                 // the picture box chosen
    QSize chrome;              // the window's inside less its box
    QSize minimum;             // the comfortable minimum inside
    QSize floor;               // the smallest inside at all (its controls and a small picture)
    std::optional<QPoint> at;  // the inside's top-left to keep where it fits; none: anywhere
};

// Places the top-level `preview` and the top-level `main` on the available area of `main`'s
// screen, frames counted (place_windows): moves and resizes both, lowering their minimum sizes
// where the room asks for less, and returns the picture box to use. A hidden main window
// takes no room: the preview's box is then only fitted to the screen and, unless `sizes.at`
// is given, the preview goes beside the main window's place. Does nothing without a screen
// (returns the box).
QSize place_preview_and_main(QWidget* preview, QWidget* main, const PreviewSizes& sizes);

}  // namespace vt
