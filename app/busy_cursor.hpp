#pragma once
// The busy cursor over the whole program while the UI thread does a moment's work (reading a
// file's headers, a trial run of FFmpeg), shown from construction until release() or the end
// of the scope. UI thread only.

#include <QApplication>
#include <QCursor>

namespace vt {

class BusyCursor {
public:
    BusyCursor() {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        ++shown_;
    }
    ~BusyCursor() { release(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;

    // Back to the normal cursor (before a question or a message); later calls do nothing.
    void release() {
        if (active_) {
            active_ = false;
            QApplication::restoreOverrideCursor();
        }
    }

    // How many busy cursors were shown since the program started (tests).
    static int shown_count() { return shown_; }

private:
    bool active_ = true;
    static inline int shown_ = 0;
};

}  // namespace vt
