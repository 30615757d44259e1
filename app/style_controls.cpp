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
    const QString pattern = controls.format_combo->currentText().trimmed();
    if (!pattern.isEmpty()) {
        controls.format_entry->setText(pattern);
        update_preview();
        _update_weekday_right_checkbox_state();
    }
}

void VideoTimestampApp::on_select_system_font() {
    const auto* path = fonts_map.find(controls.font_combo->currentText().toStdString());
    std::error_code ec;
    if (path && std::filesystem::is_regular_file(*path, ec)) {
        font_path.set(*path);
        _set_font_label(font_path.get());
        update_preview();
    }
}

void VideoTimestampApp::select_font_file() {
    const QString chosen = dialogs_->open_file(root, "选择字体文件", "字体 (*.ttf *.otf *.ttc)");
    if (chosen.isEmpty()) {
        return;
    }
    font_path.set(to_path(chosen));
    _set_font_label(font_path.get());
    const std::string name = font_path.get().stem().string();
    if (fonts_map.add(name, font_path.get())) {
        QStringList names;
        for (int i = 0; i < controls.font_combo->count(); ++i) {
            names << controls.font_combo->itemText(i);
        }
        names << QString::fromStdString(name);
        std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
            return a.toStdString() < b.toStdString();
        });
        controls.font_combo->clear();
        controls.font_combo->addItems(names);
        controls.font_combo->setCurrentText(QString::fromStdString(name));
    }
    update_preview();
}

void VideoTimestampApp::select_font_color() {
    const Bgr now = color.get();
    const auto c = dialogs_->choose_color(root, "选择字体颜色", QColor(now.r, now.g, now.b));
    if (c) {
        color.set({static_cast<std::uint8_t>(c->blue()), static_cast<std::uint8_t>(c->green()),
                   static_cast<std::uint8_t>(c->red())});
        update_preview();
    }
}

void VideoTimestampApp::select_stroke_color() {
    const Bgr now = stroke_color.get();
    const auto c = dialogs_->choose_color(root, "选择描边颜色", QColor(now.r, now.g, now.b));
    if (c) {
        stroke_color.set({static_cast<std::uint8_t>(c->blue()),
                          static_cast<std::uint8_t>(c->green()),
                          static_cast<std::uint8_t>(c->red())});
        update_preview();
    }
}

void VideoTimestampApp::_on_stroke_width_change() {
    if (auto w = parse_int(controls.stroke_entry->text().toStdString())) {
        stroke_width = *w;
    }
    _update_stroke_color_btn_state();
    update_preview();
}

void VideoTimestampApp::_update_stroke_color_btn_state() {
    controls.btn_stroke_color->setEnabled(_entry_stroke_width() > 0);
}

void VideoTimestampApp::_on_pos_manual_change() {
    const auto x = parse_int(controls.posx_entry->text().toStdString());
    const auto y = parse_int(controls.posy_entry->text().toStdString());
    if (x && y) {
        position = {*x, *y};
    }
    position_mode.set("自定义");
    update_preview();
}

void VideoTimestampApp::_update_weekday_right_checkbox_state() {
    try {
        QString pattern = controls.format_entry->text().trimmed();
        if (pattern.isEmpty()) {
            pattern = default_time_format;
        }
        controls.chk_weekday_right->setEnabled(weekday_enabled.get() &&
                                               format_has_date(pattern.toStdString()));
    } catch (...) {
        // The box keeps its state; it only guides the user and never changes a value.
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
