#pragma once
// Where the main window and the preview window go on one screen, worked out from rectangles
// alone: both within the screen's available area, side by side and never over each other,
// the preview's picture made smaller before the main window gives up any room, and the main
// window made smaller (it scrolls what it cannot show) before the preview covers any of it.
// Pure arithmetic in the windows' own (device-independent) pixels, free of widgets.

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <optional>

namespace vt {

// What the placement starts from. Rectangles and sizes are the windows' insides (geometry, as
// QWidget::geometry gives it); `frame` is added around each of them.
struct PlacementRequest {
    // The screen's available area (without task bars and docks).
    QRect room;
    // What the window system draws around each window (title bar, borders).
    QMargins frame;
    // The main window as it is (or as it was kept); its size is the one it wants.
    QRect main;
    // The smallest inside the main window may be given to make room; it scrolls what it cannot
    // show then. Its own minimum, never larger than `main`'s size.
    QSize main_floor;
    // The preview's inside top-left as it is now, or as the user last left it; none for a
    // window opening for the first time.
    std::optional<QPoint> preview_at;
    // The picture box chosen in "预览尺寸".
    QSize box;
    // The preview's inside less its picture box (its control rows and margins).
    QSize chrome;
    // The preview's comfortable minimum inside: its picture shrinks down to it before the main
    // window is made smaller.
    QSize preview_min;
    // The preview's smallest inside at all (its controls with a small picture); used only when
    // even the main window's floor leaves no room for `preview_min`.
    QSize preview_floor;
    // Pixels between the two windows' frames.
    int gap = 8;
};

// Where the two windows go, their insides (QWidget::geometry), and the picture box to use.
struct Placement {
    QRect main;
    QRect preview;
    QSize box;
    // False only when the screen is too small for both windows even at their floors: the
    // preview then lies against the screen's edge on the roomiest side, over the main window.
    bool apart = true;
};

// The placement, tried in this order, the first that keeps both frames within `room` and
// apart:
//   1. the main window where it is, at its size (moved onto the room where it lies partly
//      off it), the preview at the chosen box: at `preview_at`, else beside the main window
//      (right, left, below, above, level with its top or left edge), else side by side with
//      the main window moved the least way that makes room;
//   2. the main window at its size, the preview's picture shrunk (one factor for both sides,
//      the window no smaller than `preview_min`): the side that keeps the largest picture;
//   3. the main window made smaller along one side (no smaller than `main_floor`), the
//      preview at `preview_min`; then at its floor, the preview between its floor and its
//      minimum: the side that keeps the largest main window;
//   4. overlapping: the main window as in 1, the preview at `preview_min` (as far as the room
//      allows) at the room's edge on the side with the most room.
// The box keeps the chosen box's proportions (sizes floored, at least 1 pixel); the preview's
// inside is the box plus `chrome`, never smaller than the minimum of its step.
Placement place_windows(const PlacementRequest& request);

}  // namespace vt
