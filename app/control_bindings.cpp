// Where each setting control is wired, one block per control: to the value it stands for (a
// toolkit variable, or the fallback of a number entry), to the handler its events run, and, when
// a running job reads it for every frame, to the job's live settings. Nothing else connects
// these controls. The snapshot (_read_controls, caption_controls.cpp) then reads each control's
// value, through its fallback when the text does not parse.

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <algorithm>
#include <optional>

#include "app/event_watchers.hpp"
#include "app/grey_note.hpp"
#include "app/handler_guard.hpp"
#include "app/video_timestamp_app.hpp"
#include "base/numbers.hpp"

namespace vt {
namespace {

// Ties a check box and a flag both ways: a click writes the flag, a write checks the box.
void bind_check(QObject* owner, QCheckBox* box, ToolkitVar<bool>& var) {
    var.bind([box = QPointer<QCheckBox>(box)](const bool& on) {
        if (box) {
            box->setChecked(on);
        }
    });
    QObject::connect(box, &QCheckBox::toggled, owner, [&var](bool on) { var.set(on); });
}

// Ties an entry and a text both ways: typing writes the text, a write replaces the entry's.
void bind_text(QObject* owner, QLineEdit* entry, ToolkitVar<QString>& var) {
    var.bind([entry = QPointer<QLineEdit>(entry)](const QString& text) {
        if (entry && entry->text() != text) {
            entry->setText(text);
        }
    });
    QObject::connect(entry, &QLineEdit::textChanged, owner,
                     [&var](const QString& text) { var.set(text); });
}

// Makes `fallback` follow every change of `entry`'s text that `parse` reads, whoever made it.
template <typename T, typename Parse>
void bind_fallback(QObject* owner, QLineEdit* entry, LastValid<T>& fallback, Parse parse) {
    QObject::connect(entry, &QLineEdit::textChanged, owner,
                     [&fallback, parse](const QString& text) {
                         if (const std::optional<T> value = parse(text.toStdString())) {
                             fallback.set(*value);
                         }
                     });
}

std::optional<int> read_int(const std::string& text) {
    return parse_int(text);
}

}  // namespace

void VideoTimestampApp::_bind_controls() {
    Controls& c = controls;
    // Hands the per-frame settings to a running job; connected to exactly the controls that
    // live_settings_of() reads.
    const auto publish = [this] { _publish_settings(); };
    const auto refresh = guarded("update_preview", [this] { update_preview(); });
    const auto on_edit = [](QLineEdit* entry, std::function<void()> handler) {
        watch_edits(entry, std::move(handler));
    };

    // Start time: read when used (the preview, a job); its note follows the entry.
    connect(c.start_entry, &QLineEdit::editingFinished, this,
            guarded("_start_time_and_pattern", [this] { _start_time_and_pattern(); }));
    // Only the user's own edits clear the note, not "读取拍摄时间" filling the entry; and only
    // they make the start time the user's own for the input on hand.
    connect(c.start_entry, &QLineEdit::textEdited, this, [this] {
        capture_note_->clear();
        _start_typed_for = input_path;
        // The time on show is the user's now: no other reading of a creation time to offer.
        _read_time.reset();
        _show_clock_note();
    });

    // The clock's correction and rate: the note and the preview follow each edit; a rate
    // typed is the user's own, which the next file's tag does not replace.
    on_edit(c.offset_entry, guarded("_on_clock_change", [this] {
                _show_clock_note();
                update_preview();
            }));
    on_edit(c.rate_entry, guarded("_on_clock_change", [this] {
                _show_clock_note();
                update_preview();
            }));
    connect(c.rate_entry, &QLineEdit::textEdited, this, [this] { _rate_from_tag = false; });

    // Pattern: read when used; a job reads it once at its start.
    on_edit(c.format_entry,
            guarded("_on_format_entry_change", [this] { _on_format_entry_change(); }));
    connect(c.format_combo, &QComboBox::activated, this,
            guarded("on_select_format", [this] { on_select_format(); }));

    // Position mode: the list shows the modes in POSITION_MODE_ORDER, so an entry's index is
    // its mode's.
    position_mode.bind([combo = QPointer<QComboBox>(c.pos_mode_combo)](const PositionMode& mode) {
        const auto at = std::find(POSITION_MODE_ORDER.begin(), POSITION_MODE_ORDER.end(), mode) -
                        POSITION_MODE_ORDER.begin();
        if (combo && combo->currentIndex() != at) {
            combo->setCurrentIndex(static_cast<int>(at));
        }
    });
    connect(c.pos_mode_combo, &QComboBox::activated, this,
            guarded("on_position_mode_change", [this] {
                const int index = controls.pos_mode_combo->currentIndex();
                if (index >= 0 && index < static_cast<int>(POSITION_MODE_ORDER.size())) {
                    position_mode.set(POSITION_MODE_ORDER[static_cast<std::size_t>(index)]);
                    on_position_mode_change();
                }
            }));

    // X and Y: one fallback for the pair, `position`, which _on_pos_manual_change moves when
    // both read after the user's edit, and a drag moves; a corner writes the entries alone, so
    // an X that does not read after a corner falls back to the position from before it. A job
    // reads them once at its start.
    for (QLineEdit* entry : {c.posx_entry, c.posy_entry}) {
        on_edit(entry, guarded("_on_pos_manual_change", [this] { _on_pos_manual_change(); }));
    }

    // Scale: fallback `font_scale`, the value it starts with (kept or 1.0). Published with the
    // rest of the style, but a job reads it once, at its start, and keeps it.
    connect(c.font_entry, &QLineEdit::textChanged, this, publish);

    // Point size: 0 when it does not read (no fallback); live.
    on_edit(c.font_pt_entry, refresh);
    connect(c.font_pt_entry, &QLineEdit::textChanged, this, publish);

    // Font: the list and "选择字体文件" write `font`; live.
    connect(c.font_combo, &QComboBox::activated, this,
            guarded("on_select_system_font", [this] { on_select_system_font(); }));
    font.on_write(publish);

    // Colours: the choosers write them; live.
    color.on_write(publish);
    stroke_color.on_write(publish);

    // Box and shadow: the check boxes, the box's colour (its chooser writes `box_color`) and
    // the three numbers; live.
    connect(c.btn_box_color, &QPushButton::clicked, this,
            guarded("select_box_color", [this] { select_box_color(); }));
    box_color.on_write(publish);
    for (QCheckBox* box : {c.chk_box, c.chk_shadow}) {
        connect(box, &QCheckBox::toggled, this, [this] { _update_decoration_states(); });
        connect(box, &QCheckBox::toggled, this, publish);
        connect(box, &QCheckBox::toggled, this, refresh);
    }
    for (QSpinBox* spin : {c.box_opacity_spin, c.box_padding_spin, c.shadow_offset_spin}) {
        connect(spin, &QSpinBox::valueChanged, this, publish);
        connect(spin, &QSpinBox::valueChanged, this, refresh);
    }
    // Outline width: fallback `stroke_width`; a job reads it once at its start.
    bind_fallback(this, c.stroke_entry, stroke_width, read_int);
    on_edit(c.stroke_entry,
            guarded("_on_stroke_width_change", [this] { _on_stroke_width_change(); }));

    // Output mode: the two radio buttons and `output_mode`, both ways.
    output_mode.bind([burn_in = QPointer<QRadioButton>(c.radio_burn_in),
                      mkv = QPointer<QRadioButton>(c.radio_mkv)](const OutputMode& mode) {
        if (burn_in && mkv) {
            burn_in->setChecked(mode == OutputMode::BurnIn);
            mkv->setChecked(mode == OutputMode::Mkv);
        }
    });
    connect(c.radio_burn_in, &QRadioButton::toggled, this,
            guarded("_on_output_mode_change", [this] {
                if (controls.radio_burn_in->isChecked()) {
                    output_mode.set(OutputMode::BurnIn);
                }
            }));
    connect(c.radio_mkv, &QRadioButton::toggled, this, guarded("_on_output_mode_change", [this] {
                if (controls.radio_mkv->isChecked()) {
                    output_mode.set(OutputMode::Mkv);
                }
            }));

    // Keep the container: `keep_ext_var`, both ways.
    bind_check(this, c.chk_keep_ext, keep_ext_var);
    connect(c.chk_keep_ext, &QCheckBox::clicked, this,
            guarded("_on_toggle_keep_ext", [this] { _on_toggle_keep_ext(); }));

    // Weekday and the two order options: flags, both ways; live.
    bind_check(this, c.chk_weekday, weekday_enabled);
    weekday_enabled.on_write(guarded("_update_weekday_right_checkbox_state",
                                     [this] { _update_weekday_right_checkbox_state(); }));
    connect(c.chk_weekday, &QCheckBox::clicked, this,
            guarded("_on_toggle_weekday", [this] { _on_toggle_weekday(); }));
    bind_check(this, c.chk_weekday_right, weekday_after_date);
    connect(c.chk_weekday_right, &QCheckBox::clicked, this, refresh);
    bind_check(this, c.chk_custom_right, custom_after_date);
    connect(c.chk_custom_right, &QCheckBox::clicked, this, refresh);
    for (ToolkitVar<bool>* flag : {&weekday_enabled, &weekday_after_date, &custom_after_date}) {
        flag->on_write(publish);
    }

    // Custom text and separator: texts, both ways; live.
    bind_text(this, c.custom_entry, custom_text_var);
    on_edit(c.custom_entry, refresh);
    bind_text(this, c.sep_entry, separator_var);
    on_edit(c.sep_entry, refresh);
    for (ToolkitVar<QString>* text : {&custom_text_var, &separator_var}) {
        text->on_write(publish);
    }

    // Jagged strength: fallback `jagged_strength`, which stays 0; live.
    on_edit(c.jagged_entry, refresh);
    connect(c.jagged_entry, &QLineEdit::textChanged, this, publish);

    _publish_settings();
}

}  // namespace vt
