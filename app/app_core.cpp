// Shared pieces of the application object: the event watchers, reading entries, caption text,
// fonts for the UI thread.

#include <QComboBox>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMimeData>
#include <QUrl>

#include "app/event_watchers.hpp"
#include "app/handler_guard.hpp"
#include "app/qt_paths.hpp"
#include "app/video_timestamp_app.hpp"
#include "base/numbers.hpp"
#include "base/paths.hpp"
#include "render/font.hpp"
#include "text/time_format.hpp"
#include "text/white_space.hpp"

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

}  // namespace

void quit_on_close(QWidget* window, std::function<void()> before_quit) {
    window->installEventFilter(new QuitOnClose(window, std::move(before_quit)));
}

void accept_drops(QLineEdit* entry, std::function<void(const QString& payload)> on_drop) {
    entry->setAcceptDrops(true);
    entry->installEventFilter(new DropTarget(entry, std::move(on_drop)));
}

void watch_edits(QLineEdit* entry, std::function<void()> on_edit) {
    entry->installEventFilter(new EditWatcher(entry, std::move(on_edit)));
}

std::pair<DateTime, std::string> VideoTimestampApp::_start_time_and_pattern() {
    std::string pattern = _read_controls().pattern;
    const auto read = read_start_time(controls.start_entry->text().toStdString(), pattern);
    _show_start_note(read.has_value());
    return {read.value_or(now_local()), std::move(pattern)};
}

void VideoTimestampApp::_show_start_note(bool understood) {
    if (controls.start_note) {
        controls.start_note->setVisible(!understood);
    }
}

std::string VideoTimestampApp::_compose_display_text(const DateTime& dt,
                                                     const std::string& time_fmt) {
    return compose_display_text(dt, time_fmt, _read_controls().text);
}

void VideoTimestampApp::_pick_default_font() {
    const FontFace face = pick_default_face(fonts_map, resource_dir(), system_chinese_face);
    // A face other than the first of its collection gets an entry of its own, so the font list
    // can show which face is in use.
    if (face.index != 0 && !fonts_map.name_of(face)) {
        const auto family =
            font_resolver_->family_name_of(face.file, BASE_FONT_PIXEL_SIZE, face.index);
        const std::string stem = path_to_utf8(face.file.stem());
        fonts_map.add(
            family ? stem + " (" + *family + ")" : stem + " #" + std::to_string(face.index),
            face.file, face.index);
    }
    font.set(face);
}

void VideoTimestampApp::_set_font_label(const FontFace& face) {
    const std::filesystem::path& font_file = face.file;
    const int face_index = face.index;
    QString name = font_file.empty() ? QString("自动选择")
                                     : to_qstring(font_file.filename());
    QString text = "当前字体: " + name.left(40);
    const QString extension = to_qstring(font_file.extension()).toLower();
    if (!font_file.empty() && (face_index != 0 || extension == ".ttc")) {
        if (auto family =
                font_resolver_->family_name_of(font_file, BASE_FONT_PIXEL_SIZE, face_index)) {
            text += " (" + QString::fromStdString(*family) + ")";
        }
    }
    controls.font_label->setText(text);
}

void VideoTimestampApp::_fill_font_list() {
    QStringList names;
    for (const auto& [name, path] : fonts_map.entries()) {
        names << QString::fromStdString(name);
    }
    // Sorted by character code, as the catalogue's names are compared byte-wise.
    std::sort(names.begin(), names.end(),
              [](const QString& a, const QString& b) { return a.toStdString() < b.toStdString(); });
    controls.font_combo->clear();
    controls.font_combo->addItems(names);
}

void VideoTimestampApp::_add_font_to_list(const std::string& name, const FontFace& face) {
    if (fonts_map.add(name, face.file, face.index)) {
        _fill_font_list();
        controls.font_combo->setCurrentText(QString::fromStdString(name));
    }
}

}  // namespace vt
