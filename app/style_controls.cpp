// Style and text option handlers, and the two dependent enable states.

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QSpinBox>
#include <initializer_list>

#include "app/qt_paths.hpp"
#include "app/video_timestamp_app.hpp"
#include "base/numbers.hpp"
#include "text/time_format.hpp"

namespace vt {

// Each handler here takes a change to a style or text control, stores it in the matching setting
// or entry, and most end in update_preview() so the caption is redrawn. Choosers that come back
// empty leave everything as it was. The enable states are worked out afresh from the controls on
// every call, so the helpers that set them can be called repeatedly and in any order, once the
// controls hold their new values.
void VideoTimestampApp::on_select_format() {
    const QString pattern = controls.format_combo->currentText().trimmed();
    if (!pattern.isEmpty()) {
        controls.format_entry->setText(pattern);
        update_preview();
        _update_weekday_right_checkbox_state();
    }
}

void VideoTimestampApp::on_select_system_font() {
    const auto face = fonts_map.find_face(controls.font_combo->currentText().toStdString());
    std::error_code ec;
    // The error_code overload returns false instead of throwing, so a catalogue entry whose file
    // has gone keeps the current font.
    if (face && std::filesystem::is_regular_file(face->file, ec)) {
        font.set(*face);
        font_chosen = true;
        _set_font_label(font.get());
        update_preview();
    }
}

void VideoTimestampApp::select_font_file() {
    const QString chosen = dialogs_->open_file(root, "选择字体文件", "字体 (*.ttf *.otf *.ttc)");
    if (chosen.isEmpty()) {
        return;
    }
    // A CJK collection (Noto Sans CJK, Source Han Sans) holds its Japanese face first: its
    // Simplified Chinese face draws, as for the font the program carries.
    const std::filesystem::path file = to_path(chosen);
    // Face 0 is used when no Simplified Chinese face is found.
    font.set({file, simplified_chinese_face_of(file).value_or(0)});
    font_chosen = true;
    _set_font_label(font.get());
    _add_font_to_list(path_to_utf8(font.get().file.stem()), font.get());
    update_preview();
}

void VideoTimestampApp::_choose_colour(const QString& title, ToolkitVar<Bgr>& colour) {
    const Bgr now = colour.get();
    // Bgr is filled blue first but QColor takes red first, so the order is swapped both ways: pure
    // red, QColor(255, 0, 0), is stored as {0, 0, 255}.
    const auto c = dialogs_->choose_color(root, title, QColor(now.r, now.g, now.b));
    if (c) {
        colour.set({static_cast<std::uint8_t>(c->blue()), static_cast<std::uint8_t>(c->green()),
                    static_cast<std::uint8_t>(c->red())});
        update_preview();
    }
}

void VideoTimestampApp::select_font_color() {
    _choose_colour("选择字体颜色", color);
}

void VideoTimestampApp::select_stroke_color() {
    _choose_colour("选择描边颜色", stroke_color);
}

void VideoTimestampApp::select_box_color() {
    _choose_colour("选择底框颜色", box_color);
}

void VideoTimestampApp::_on_stroke_width_change() {
    // The fallback `stroke_width` has followed the entry already (control_bindings.cpp).
    _update_stroke_color_btn_state();
    update_preview();
}

void VideoTimestampApp::_update_decoration_states() {
    const bool box = controls.chk_box->isChecked();
    // The element type is spelled out because the list mixes button and spin box pointers, from
    // which no common type is deduced.
    for (QWidget* w : std::initializer_list<QWidget*>{
             controls.btn_box_color, controls.box_opacity_spin, controls.box_padding_spin}) {
        w->setEnabled(box);
    }
    controls.shadow_offset_spin->setEnabled(controls.chk_shadow->isChecked());
}

void VideoTimestampApp::_update_stroke_color_btn_state() {
    // Text that is no integer reads as the fallback width: after a valid 3, a half-typed entry
    // keeps the button enabled, while 0 disables it.
    controls.btn_stroke_color->setEnabled(_read_controls().stroke_width > 0);
}

void VideoTimestampApp::_on_pos_manual_change() {
    const auto x = parse_int(controls.posx_entry->text().toStdString());
    const auto y = parse_int(controls.posy_entry->text().toStdString());
    // X and Y are stored only as a pair: with "12" and an empty Y the old position stays, yet the
    // mode still becomes Custom.
    if (x && y) {
        position.set({*x, *y});
    }
    position_mode.set(PositionMode::Custom);
    update_preview();
}

// Entries, stored position and mode change together, so a later _read_controls() finds them in
// agreement.
void VideoTimestampApp::place_caption(IntPair pos) {
    controls.posx_entry->setText(QString::number(pos.x));
    controls.posy_entry->setText(QString::number(pos.y));
    position.set(pos);
    position_mode.set(PositionMode::Custom);
}

void VideoTimestampApp::_update_weekday_right_checkbox_state() {
    // Only the enabled state changes; the tick is kept for when a date returns to the pattern.
    controls.chk_weekday_right->setEnabled(weekday_enabled.get() &&
                                           format_has_date(_read_controls().pattern));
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
