#pragma once
// Keeping top-level windows within the screen: the room a window may take and the limits that
// keep it there. UI thread only.

#include <QSize>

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

}  // namespace vt
