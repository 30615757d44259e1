// Style and text option handlers, and the two dependent enable states.

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>

#include "app/qt_paths.hpp"
#include "app/video_timestamp_app.hpp"
#include "base/numbers.hpp"
#include "text/time_format.hpp"

namespace vt {

void VideoTimestampApp::on_select_format() {
    const QString pattern = format_combo->currentText().trimmed();
    if (!pattern.isEmpty()) {
        format_entry->setText(pattern);
        update_preview();
        _update_weekday_right_checkbox_state();
    }
}

void VideoTimestampApp::on_select_system_font() {
    const auto face = fonts_map.find_face(font_combo->currentText().toStdString());
    std::error_code ec;
    if (face && std::filesystem::is_regular_file(face->file, ec)) {
        font_path = face->file;
        font_face_index = face->index;
        _set_font_label(font_path, font_face_index);
        _publish_settings();
        update_preview();
    }
}

void VideoTimestampApp::select_font_file() {
    const QString chosen = dialogs_->open_file(root, "选择字体文件", "字体 (*.ttf *.otf *.ttc)");
    if (chosen.isEmpty()) {
        return;
    }
    font_path = to_path(chosen);
    font_face_index = 0;
    _set_font_label(font_path);
    const std::string name = font_path.stem().string();
    if (fonts_map.add(name, font_path)) {
        QStringList names;
        for (int i = 0; i < font_combo->count(); ++i) {
            names << font_combo->itemText(i);
        }
        names << QString::fromStdString(name);
        std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
            return a.toStdString() < b.toStdString();
        });
        font_combo->clear();
        font_combo->addItems(names);
        font_combo->setCurrentText(QString::fromStdString(name));
    }
    _publish_settings();
    update_preview();
}

void VideoTimestampApp::select_font_color() {
    const auto c = dialogs_->choose_color(root, "选择字体颜色", QColor(color.r, color.g, color.b));
    if (c) {
        color = {static_cast<std::uint8_t>(c->blue()), static_cast<std::uint8_t>(c->green()),
                 static_cast<std::uint8_t>(c->red())};
        _publish_settings();
        update_preview();
    }
}

void VideoTimestampApp::select_stroke_color() {
    const auto c = dialogs_->choose_color(root, "选择描边颜色",
                                          QColor(stroke_color.r, stroke_color.g, stroke_color.b));
    if (c) {
        stroke_color = {static_cast<std::uint8_t>(c->blue()), static_cast<std::uint8_t>(c->green()),
                        static_cast<std::uint8_t>(c->red())};
        _publish_settings();
        update_preview();
    }
}

void VideoTimestampApp::_on_stroke_width_change() {
    if (auto w = parse_int(stroke_entry->text().toStdString())) {
        stroke_width = *w;
    }
    _update_stroke_color_btn_state();
    update_preview();
}

void VideoTimestampApp::_update_stroke_color_btn_state() {
    btn_stroke_color->setEnabled(_entry_stroke_width() > 0);
}

void VideoTimestampApp::_on_pos_manual_change() {
    const auto x = parse_int(posx_entry->text().toStdString());
    const auto y = parse_int(posy_entry->text().toStdString());
    if (x && y) {
        position = {*x, *y};
    }
    position_mode.set("自定义");
    update_preview();
}

void VideoTimestampApp::_update_weekday_right_checkbox_state() {
    try {
        QString pattern = format_entry->text().trimmed();
        if (pattern.isEmpty()) {
            pattern = default_time_format;
        }
        chk_weekday_right->setEnabled(weekday_enabled.get() &&
                                      format_has_date(pattern.toStdString()));
    } catch (...) {
    }
}

void VideoTimestampApp::_on_toggle_weekday() {
    _update_weekday_right_checkbox_state();
    update_preview();
}

void VideoTimestampApp::_on_format_entry_change() {
    _update_weekday_right_checkbox_state();
    update_preview();
}

}  // namespace vt
