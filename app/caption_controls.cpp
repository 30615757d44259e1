// The one reading of the caption controls, and what each user of it takes from it: the preview
// and the corners draw with caption_style_of() the snapshot, a running job gets
// live_settings_of(), a job's start gets job_form_of(), the settings file gets
// keep_in_settings(). Each control's value is
// read here once; follow a field (say `stroke_width`) through this file to see everywhere it
// goes.

#include "app/caption_controls.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>

#include "app/video_timestamp_app.hpp"
#include "base/numbers.hpp"
#include "export/job.hpp"
#include "export/live_settings.hpp"
#include "render/caption_style.hpp"
#include "render/draw_text.hpp"
#include "settings/user_settings.hpp"
#include "text/time_format.hpp"

namespace vt {

CaptionControls VideoTimestampApp::_read_controls() const {
    const Controls& w = controls;
    CaptionControls c;
    c.start_text = w.start_entry->text().toStdString();
    c.use_footage = w.chk_frame_clock->isChecked();
    c.x_text = w.posx_entry->text().toStdString();
    c.y_text = w.posy_entry->text().toStdString();
    c.scale_text = w.font_entry->text().toStdString();
    c.stroke_text = w.stroke_entry->text().toStdString();
    c.offset_text = w.offset_entry->text().toStdString();
    c.rate_text = w.rate_entry->text().toStdString();
    c.camera_local_time = camera_local_time;

    c.pattern =
        entry_pattern(w.format_entry->text().toStdString(), default_time_format.toStdString());

    const auto x = parse_int(c.x_text);
    const auto y = parse_int(c.y_text);
    c.position = x && y ? IntPair{*x, *y} : position.get();
    c.scale = parse_decimal(c.scale_text).value_or(font_scale.get());
    c.point_size = parse_int(w.font_pt_entry->text().toStdString()).value_or(0);
    c.stroke_width = parse_int(c.stroke_text).value_or(stroke_width.get());
    c.jagged = clamp_jagged(
        parse_int(w.jagged_entry->text().toStdString()).value_or(jagged_strength.get()));

    c.font = font.get();
    c.color = color.get();
    c.stroke_color = stroke_color.get();
    c.box = {.enabled = w.chk_box->isChecked(),
             .color = box_color.get(),
             .opacity = w.box_opacity_spin->value(),
             .padding = w.box_padding_spin->value()};
    c.shadow = {.enabled = w.chk_shadow->isChecked(), .offset = w.shadow_offset_spin->value()};
    c.text.custom_text = custom_text_var.get().toStdString();
    c.text.separator = separator_var.get().toStdString();
    c.text.weekday_enabled = weekday_enabled.get();
    c.text.weekday_after_date = weekday_after_date.get();
    c.text.custom_after_date = custom_after_date.get();
    c.text.default_time_format = default_time_format.toStdString();
    c.position_mode = position_mode.get();
    c.output_mode = output_mode.get();
    return c;
}

CaptionStyle caption_style_of(const CaptionControls& c) {
    CaptionStyle style;
    style.face = c.font;
    style.point_size = c.point_size;
    style.scale = c.scale;
    style.color = c.color;
    style.stroke_color = c.stroke_color;
    style.stroke_width = c.stroke_width;
    style.jagged = c.jagged;
    style.box = c.box;
    style.shadow = c.shadow;
    return style;
}

LiveSettings live_settings_of(const CaptionControls& c) {
    LiveSettings s;
    s.text = c.text;
    s.style = caption_style_of(c);
    return s;
}

JobForm job_form_of(const CaptionControls& c, std::string input_path, std::string output_path) {
    JobForm form;
    form.input_path = std::move(input_path);
    form.output_path = std::move(output_path);
    form.start_text = c.start_text;
    form.format_text = c.pattern;
    // The job reads X, Y, scale and outline width itself, to name the one it cannot read.
    form.x_text = c.x_text;
    form.y_text = c.y_text;
    form.scale_text = c.scale_text;
    form.stroke_text = c.stroke_text;
    form.output_mode = c.output_mode;
    form.use_footage = c.use_footage;
    form.default_time_format = c.text.default_time_format;
    form.offset_text = c.offset_text;
    form.rate_text = c.rate_text;
    form.camera_local_time = c.camera_local_time;
    return form;
}

void keep_in_settings(const CaptionControls& c, bool font_chosen, UserSettings& s) {
    s.time_format = c.pattern;
    s.position_mode = c.position_mode;
    s.position = c.position;
    s.font_scale = c.scale;
    s.point_size = c.point_size;
    // A default picked at start-up is not kept: the next start picks its own.
    s.font = font_chosen ? c.font : FontFace{};
    s.color = c.color;
    s.stroke_color = c.stroke_color;
    s.stroke_width = c.stroke_width;
    s.weekday_enabled = c.text.weekday_enabled;
    s.weekday_after_date = c.text.weekday_after_date;
    s.custom_after_date = c.text.custom_after_date;
    s.custom_text = c.text.custom_text;
    s.separator = c.text.separator;
    s.jagged_strength = c.jagged;
    s.box = c.box;
    s.shadow = c.shadow;
    s.output_mode = c.output_mode;
}

}  // namespace vt
