// The caption clock of the time section: the correction ("时间校正"), the time rate ("时间倍率"),
// the reading of a creation time as UTC or as the camera's local time, their grey note, and
// "按画面校准…" from the preview.

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>

#include "app/footage_clock_reading.hpp"
#include "app/grey_note.hpp"
#include "app/video_timestamp_app.hpp"
#include "media/capture_time.hpp"
#include "text/clock_entries.hpp"

namespace vt {

CaptionClock VideoTimestampApp::_caption_clock() {
    const CaptionControls c = _read_controls();
    CaptionClock clock;
    clock.start = _start_time_and_pattern().first;
    // An entry that does not read counts as its default here; the note says so, and a job's
    // start refuses it.
    clock.offset_micros = parse_clock_offset(c.offset_text).value_or(0);
    clock.rate = parse_time_rate(c.rate_text).value_or(TimeRate{}).per_second(_input_frame_rate);
    clock.zone = c.camera_local_time ? ClockZone::Camera : ClockZone::Computer;
    // The preview does not wait for a reading under way: it draws the start time meanwhile.
    clock.footage = footage_reading_->ready();
    clock.use_footage = controls.chk_frame_clock->isChecked();
    return clock;
}

void VideoTimestampApp::_show_clock_note() {
    const CaptionControls c = _read_controls();
    QStringList parts;
    if (const auto offset = parse_clock_offset(c.offset_text); !offset) {
        parts << "时间校正无法识别，未校正";
    } else if (*offset != 0) {
        parts << QString::fromStdString("已校正 " + clock_offset_text(*offset));
    }
    if (const auto rate = parse_time_rate(c.rate_text); !rate) {
        parts << "时间倍率无法识别，按 1 倍";
    } else if (rate->seconds_per_frame) {
        parts << QString::fromStdString("间隔拍摄 每帧 " +
                                        time_rate_text(*rate->seconds_per_frame) + " 秒");
    } else if (rate->factor != 1.0) {
        const std::string note = time_rate_note(rate->factor);
        parts << QString::fromStdString(_rate_from_tag ? note + "（来自拍摄帧率）"
                                                       : "时间倍率 " + note);
    }
    controls.clock_note->setText(parts.join("；"));
    if (_read_time && _read_time->camera_local && _read_time_input == input_path) {
        capture_note_->set("zone", camera_local_time ? "按 UTC 换算" : "按相机本地时间",
                           [this] { _on_zone_offer(); });
    } else {
        capture_note_->remove("zone");
    }
}

void VideoTimestampApp::_fill_start_from_reading(const CaptureTimeReading& reading) {
    CaptureTime found = *reading.found;
    std::string note = capture_time_note(reading);
    if (camera_local_time && reading.camera_local) {
        found.time = *reading.camera_local;
        note = CREATION_TIME_CAMERA_LOCAL_NOTE;
    }
    controls.start_entry->setText(QString::fromStdString(capture_time_entry_text(found)));
    capture_note_->set("source", QString::fromStdString(note));
    _read_time = reading;
    _read_time_input = input_path;
}

void VideoTimestampApp::_take_time_rate(const CaptureTimeReading& reading) {
    _input_frame_rate = reading.frame_rate.value_or(0);
    if (reading.time_rate) {
        controls.rate_entry->setText(QString::fromStdString(time_rate_text(*reading.time_rate)));
        _rate_from_tag = true;
    } else if (_rate_from_tag) {
        // The last file's tag, not the user's: this file plays at its own pace.
        controls.rate_entry->setText("1");
        _rate_from_tag = false;
    }
}

void VideoTimestampApp::_on_zone_offer() {
    if (!_read_time || !_read_time->camera_local || _read_time_input != input_path) {
        return;  // read from another video, or the time is the user's now
    }
    camera_local_time = !camera_local_time;
    _fill_start_from_reading(*_read_time);
    _show_clock_note();
    update_preview();
}

void VideoTimestampApp::_calibrate_at(std::int64_t video_micros, const DateTime& shown) {
    const CaptionClock clock = _caption_clock();
    const CaptionClock set = clock.calibrated(video_micros, shown);
    if (clock.follows_footage()) {
        controls.offset_entry->setText(
            QString::fromStdString(clock_offset_text(set.offset_micros)));
    } else {
        controls.start_entry->setText(QString::fromStdString(start_entry_text(set.start)));
        // The user's own time now, for this input.
        capture_note_->clear();
        _start_typed_for = input_path;
        _read_time.reset();
    }
    _start_time_and_pattern();
    _show_clock_note();
    update_preview();
}

}  // namespace vt
