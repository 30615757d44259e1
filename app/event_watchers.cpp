// The event watchers: each a small event filter that belongs to the widget it watches.

#include "app/event_watchers.hpp"

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <algorithm>

#include "app/handler_guard.hpp"

namespace vt {
namespace {

// The drop payload as the file manager would hand it over as text: paths separated by spaces,
// a path holding white space wrapped in braces.
QString drop_payload(const QMimeData* mime) {
    if (mime->hasUrls()) {
        QStringList parts;
        for (const QUrl& url : mime->urls()) {
            const QString p = url.isLocalFile() ? url.toLocalFile() : url.toString();
            const bool has_space =
                std::any_of(p.begin(), p.end(), [](QChar c) { return c.isSpace(); });
            parts << (has_space ? "{" + p + "}" : p);
        }
        return parts.join(' ');
    }
    return mime->text();
}

// Quits the application when the watched window closes.
class QuitOnClose : public QObject {
public:
    QuitOnClose(QObject* parent, std::function<void()> before_quit)
        : QObject(parent), before_quit_(std::move(before_quit)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Close) {
            // Whatever fails on the way out is logged, and the program still ends.
            if (before_quit_) {
                guard("quit_on_close", before_quit_);
            }
            // exit(), not quit(): quit() first asks every window to close and gives up when
            // one declines, and the window being closed right now may count as declining.
            QCoreApplication::exit(0);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> before_quit_;
};

// Accepts drags that carry files or text and hands each drop's payload on.
class DropTarget : public QObject {
public:
    DropTarget(QObject* parent, std::function<void(const QString&)> on_drop)
        : QObject(parent), on_drop_(std::move(on_drop)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        bool handled = false;
        guard("_on_drop_generic", [&] {
            switch (event->type()) {
                case QEvent::DragEnter:
                case QEvent::DragMove: {
                    auto* drag = static_cast<QDragMoveEvent*>(event);
                    if (drag->mimeData()->hasUrls() || drag->mimeData()->hasText()) {
                        drag->acceptProposedAction();
                        handled = true;
                    }
                    break;
                }
                case QEvent::Drop: {
                    auto* drop = static_cast<QDropEvent*>(event);
                    drop->acceptProposedAction();
                    handled = true;
                    on_drop_(drop_payload(drop->mimeData()));
                    break;
                }
                default:
                    break;
            }
        });
        return handled || QObject::eventFilter(watched, event);
    }

private:
    std::function<void(const QString&)> on_drop_;
};

// Runs a handler on key release and focus loss.
class EditWatcher : public QObject {
public:
    EditWatcher(QObject* parent, std::function<void()> on_edit)
        : QObject(parent), on_edit_(std::move(on_edit)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyRelease || event->type() == QEvent::FocusOut) {
            // The handlers given here are guarded where they are made; this one catches what
            // a handler made without a guard lets through.
            guard("watch_edits", on_edit_);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> on_edit_;
};

// Runs its action once, queued after the first paint that follows the watched window's first
// Show event, then goes. By its first paint the window is on the screen, and a window manager
// that draws frames (X11) has put its frame around it; on Windows the frame is known at once.
class FirstShowWatcher : public QObject {
public:
    FirstShowWatcher(QObject* parent, std::function<void()> then)
        : QObject(parent), then_(std::move(then)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            shown_ = true;
        } else if (event->type() == QEvent::Paint && shown_) {
            watched->removeEventFilter(this);
            QTimer::singleShot(0, this, [this] {
                guard("when_first_shown", then_);
                deleteLater();
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> then_;
    bool shown_ = false;
};

}  // namespace

void quit_on_close(QWidget* window, std::function<void()> before_quit) {
    window->installEventFilter(new QuitOnClose(window, std::move(before_quit)));
}

void accept_drops(QLineEdit* entry, std::function<void(const QString& payload)> on_drop) {
    entry->setAcceptDrops(true);
    entry->installEventFilter(new DropTarget(entry, std::move(on_drop)));
}

void when_first_shown(QWidget* window, std::function<void()> then) {
    window->installEventFilter(new FirstShowWatcher(window, std::move(then)));
}

void watch_edits(QLineEdit* entry, std::function<void()> on_edit) {
    entry->installEventFilter(new EditWatcher(entry, std::move(on_edit)));
}

}  // namespace vt
