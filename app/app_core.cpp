// Shared pieces of the application object: the event watchers, reading entries, caption text,
// fonts for the UI thread.

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMimeData>
#include <QUrl>

#include "app/event_watchers.hpp"
#include "app/video_timestamp_app.hpp"
#include "base/numbers.hpp"
#include "base/paths.hpp"
#include "render/draw_text.hpp"
#include "render/font.hpp"
#include "text/time_format.hpp"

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
            try {
                if (before_quit_) {
                    before_quit_();
                }
            } catch (...) {
                // Whatever fails on the way out, the program still ends.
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
        try {
            switch (event->type()) {
                case QEvent::DragEnter:
                case QEvent::DragMove: {
                    auto* drag = static_cast<QDragMoveEvent*>(event);
                    if (drag->mimeData()->hasUrls() || drag->mimeData()->hasText()) {
                        drag->acceptProposedAction();
                        return true;
                    }
                    break;
                }
                case QEvent::Drop: {
                    auto* drop = static_cast<QDropEvent*>(event);
                    drop->acceptProposedAction();
                    on_drop_(drop_payload(drop->mimeData()));
                    return true;
                }
                default:
                    break;
            }
        } catch (...) {
            // The drop handler reports its own failures; nothing may reach the event loop.
        }
        return QObject::eventFilter(watched, event);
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
            try {
                on_edit_();
            } catch (...) {
                // The edit handlers report their own failures; nothing may reach the event loop.
            }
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

IntPair VideoTimestampApp::_entry_position() const {
    const auto x = parse_int(controls.posx_entry->text().toStdString());
    const auto y = parse_int(controls.posy_entry->text().toStdString());
    if (x && y) {
        return {*x, *y};
    }
    return position;
}

std::pair<DateTime, std::string> VideoTimestampApp::_start_time_and_pattern() {
    const QString typed = controls.format_entry->text();
    const auto read =
        read_start_time(controls.start_entry->text().toStdString(), typed.toStdString());
    _show_start_note(read.has_value());
    const QString pattern = typed.trimmed().isEmpty() ? default_time_format : typed.trimmed();
    return {read.value_or(now_local()), pattern.toStdString()};
}

void VideoTimestampApp::_show_start_note(bool understood) {
    if (controls.start_note) {
        controls.start_note->setVisible(!understood);
    }
}

double VideoTimestampApp::_entry_scale() const {
    return parse_decimal(controls.font_entry->text().toStdString()).value_or(font_scale);
}

int VideoTimestampApp::_entry_stroke_width() const {
    return parse_int(controls.stroke_entry->text().toStdString()).value_or(stroke_width);
}

TextOptions VideoTimestampApp::_text_options() const {
    TextOptions o;
    o.custom_text = custom_text_var.get().toStdString();
    o.separator = separator_var.get().toStdString();
    o.weekday_enabled = weekday_enabled.get();
    o.weekday_after_date = weekday_after_date.get();
    o.custom_after_date = custom_after_date.get();
    o.default_time_format = default_time_format.toStdString();
    return o;
}

std::string VideoTimestampApp::_compose_display_text(const DateTime& dt,
                                                     const std::string& time_fmt) {
    return compose_display_text(dt, time_fmt, _text_options());
}

void VideoTimestampApp::_pick_default_font() {
    const FontFace face = pick_default_face(fonts_map, resource_dir(), system_chinese_face);
    // A face other than the first of its collection gets an entry of its own, so the font list
    // can show which face is in use.
    if (face.index != 0 && !fonts_map.name_of(face)) {
        const auto family =
            font_resolver_->family_name_of(face.file, BASE_FONT_PIXEL_SIZE, face.index);
        const std::string stem = face.file.stem().string();
        fonts_map.add(
            family ? stem + " (" + *family + ")" : stem + " #" + std::to_string(face.index),
            face.file, face.index);
    }
    font_face_index = face.index;
    font_path.set(face.file);
}

Font& VideoTimestampApp::_get_font(double scale, bool prefer_cjk) {
    FontRequest request;
    request.point_size = parse_int(controls.font_pt_entry->text().toStdString()).value_or(0);
    request.scale = scale;
    request.font_path = font_path.get();
    request.face_index = font_face_index;
    request.prefer_cjk = prefer_cjk;
    return font_resolver_->get_font(request);
}

int VideoTimestampApp::_get_jagged_strength() const {
    if (auto v = parse_int(controls.jagged_entry->text().toStdString())) {
        return clamp_jagged(*v);
    }
    return clamp_jagged(jagged_strength.get());
}

void VideoTimestampApp::_set_font_label(const std::filesystem::path& font_file, int face_index) {
    QString name = font_file.empty() ? QString("自动选择")
                                     : QString::fromStdString(font_file.filename().string());
    QString text = "当前字体: " + name.left(40);
    const QString extension = QString::fromStdString(font_file.extension().string()).toLower();
    if (!font_file.empty() && (face_index != 0 || extension == ".ttc")) {
        if (auto family =
                font_resolver_->family_name_of(font_file, BASE_FONT_PIXEL_SIZE, face_index)) {
            text += " (" + QString::fromStdString(*family) + ")";
        }
    }
    controls.font_label->setText(text);
}

}  // namespace vt
