#pragma once
// Small event watchers installed on widgets, one purpose each, so that what an event on a widget
// does is found where its watcher is installed. Each watcher belongs to the widget it watches.
// A handler's exceptions are logged through guard() (handler_guard.hpp): an event handler never
// lets an error reach the event loop. UI thread only.

#include <QString>
#include <functional>

class QLineEdit;
class QWidget;

namespace vt {

// Ends the program when `window` is closed, whatever other windows are open. `before_quit`
// (may be empty) runs first; its errors are logged.
void quit_on_close(QWidget* window, std::function<void()> before_quit = {});

// Makes `entry` a drop target for files and text: it accepts drags that carry either and hands
// each drop to `on_drop` as the file manager would write it as text (paths separated by spaces,
// a path holding white space wrapped in braces).
void accept_drops(QLineEdit* entry, std::function<void(const QString& payload)> on_drop);

// Runs `then` once, from the event loop, after `window` is first shown and painted (when the
// window system has put its frame around it).
void when_first_shown(QWidget* window, std::function<void()> then);

// Runs `on_edit` whenever the user releases a key in `entry` or `entry` loses the focus.
void watch_edits(QLineEdit* entry, std::function<void()> on_edit);

}  // namespace vt
