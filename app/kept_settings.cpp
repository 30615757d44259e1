// The user's settings kept between runs: put into the controls at start-up, taken from them
// when the program closes and when a job starts.

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMainWindow>
#include <QSpinBox>
#include <algorithm>

#include "app/preview_controller.hpp"
#include "app/qt_paths.hpp"
#include "app/video_timestamp_app.hpp"
#include "base/log.hpp"
#include "base/numbers.hpp"
#include "base/paths.hpp"
#include "settings/user_settings.hpp"
#include "text/clock_entries.hpp"

namespace vt {

FontFace kept_font_face(const LoadedSettings& loaded, const FontCatalogue& catalogue) {
    const FontFace& kept = loaded.values.font;
    if (kept.empty() || loaded.font_face_stated) {
        return kept;
    }
    if (const auto named = catalogue.find_face(loaded.values.font_name);
        named && named->file == kept.file) {
        return *named;
    }
    for (const auto& [name, path] : catalogue.entries()) {
        if (path == kept.file) {
            return catalogue.find_face(name).value_or(kept);
        }
    }
    return {kept.file, 0};
}

UserSettings VideoTimestampApp::_user_settings() const {
    UserSettings s;
    keep_in_settings(_read_controls(), font_chosen, s);
    s.font_name = controls.font_combo->currentText().toStdString();
    s.keep_ext = keep_ext_var.get();
    s.read_capture_time_on_select = controls.chk_auto_capture->isChecked();
    // A correction that does not read is not kept: the last kept one stays.
    const std::string offset = controls.offset_entry->text().trimmed().toStdString();
    if (parse_clock_offset(offset)) {
        s.clock_offset = offset.empty() ? "0" : offset;
    }
    s.camera_local_time = camera_local_time;
    s.preview_box = preview_->box();
    s.preview_zoom = preview_->zoom();
    s.last_input_folder = _last_input_folder;
    // Where the windows are, or were when they were last shown.
    s.main_window_at = root->isVisible()
                           ? std::optional<IntPair>(IntPair{root->pos().x(), root->pos().y()})
                           : _kept_main_at;
    s.preview_window_at = preview_->kept_position();
    return s;
}

void VideoTimestampApp::_apply_user_settings(const LoadedSettings& loaded) {
    // Number entries are set as text; their fallbacks follow (control_bindings.cpp).
    const UserSettings& s = loaded.values;
    Controls& c = controls;
    const QString pattern = QString::fromStdString(s.time_format);
    c.format_entry->setText(pattern);
    if (const int listed = c.format_combo->findText(pattern); listed >= 0) {
        c.format_combo->setCurrentIndex(listed);
    }
    position_mode.set(s.position_mode);
    // The kept position and scale are what X, Y and the scale start with, and so their
    // fallbacks too, as the built-in ones are.
    position.set(s.position);
    c.posx_entry->setText(QString::number(s.position.x));
    c.posy_entry->setText(QString::number(s.position.y));
    font_scale.set(s.font_scale);
    c.font_entry->setText(QString::fromStdString(decimal_text(s.font_scale)));
    c.font_pt_entry->setText(QString::number(s.point_size));
    if (const FontFace kept = kept_font_face(loaded, fonts_map); !kept.empty()) {
        // A font chosen from a file last time is offered in the list again, as choosing the
        // file adds it.
        if (!fonts_map.name_of(kept)) {
            _add_font_to_list(path_to_utf8(kept.file.stem()), kept);
        }
        font.set(kept);
        font_chosen = true;
        _set_font_label(kept);
    }
    // No name kept (or one no longer offered): the list keeps the start-up choice.
    if (const int listed = c.font_combo->findText(QString::fromStdString(s.font_name));
        listed >= 0) {
        c.font_combo->setCurrentIndex(listed);
    }
    color.set(s.color);
    stroke_color.set(s.stroke_color);
    c.stroke_entry->setText(QString::number(s.stroke_width));
    weekday_enabled.set(s.weekday_enabled);
    weekday_after_date.set(s.weekday_after_date);
    custom_after_date.set(s.custom_after_date);
    custom_text_var.set(QString::fromStdString(s.custom_text));
    separator_var.set(QString::fromStdString(s.separator));
    c.jagged_entry->setText(QString::number(s.jagged_strength));
    c.chk_box->setChecked(s.box.enabled);
    box_color.set(s.box.color);
    c.box_opacity_spin->setValue(s.box.opacity);
    c.box_padding_spin->setValue(s.box.padding);
    c.chk_shadow->setChecked(s.shadow.enabled);
    c.shadow_offset_spin->setValue(s.shadow.offset);
    output_mode.set(s.output_mode);
    keep_ext_var.set(s.keep_ext);
    controls.chk_auto_capture->setChecked(s.read_capture_time_on_select);
    c.offset_entry->setText(QString::fromStdString(s.clock_offset));
    camera_local_time = s.camera_local_time;
    _show_clock_note();
    preview_->set_box_and_zoom(s.preview_box, s.preview_zoom);
    _last_input_folder = s.last_input_folder;
    // Where the user left the windows; moved onto the screen once shown where they do not fit
    // it (fit_on_screen, place_preview_and_main).
    _kept_main_at = s.main_window_at;
    if (s.main_window_at) {
        root->move(s.main_window_at->x, s.main_window_at->y);
    }
    preview_->set_kept_position(s.preview_window_at);
    _update_stroke_color_btn_state();
    _update_decoration_states();
    _update_weekday_right_checkbox_state();
}

void VideoTimestampApp::_save_user_settings() {
    // A failed save is not shown to the user: nothing is lost that cannot be set again, and
    // the next close or job start tries again. The log gets one entry for it.
    if (!save_user_settings(_user_settings())) {
        log_failure("_save_user_settings",
                    "无法保存设置文件：" + path_to_utf8(get_user_settings_path()));
    }
}

}  // namespace vt
