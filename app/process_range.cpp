// The part of the input a job processes: an in and an out point set at the moment the preview
// shows, kept while the input stays the same and shown in the main window.

#include <QLabel>

#include "app/preview_controller.hpp"
#include "app/video_timestamp_app.hpp"

namespace vt {

void VideoTimestampApp::_set_range_in(double seconds) {
    TimeRange range = process_range.value_or(TimeRange{});
    range.in_seconds = seconds;
    if (range.out_seconds && *range.out_seconds <= seconds) {
        range.out_seconds.reset();
    }
    process_range = range;
    if (range.in_seconds <= 0 && !range.out_seconds) {
        process_range.reset();  // the whole video
    }
    _show_range();
}

void VideoTimestampApp::_set_range_out(double seconds) {
    if (seconds <= 0) {
        return;
    }
    TimeRange range = process_range.value_or(TimeRange{});
    range.out_seconds = seconds;
    if (range.in_seconds >= seconds) {
        range.in_seconds = 0;
    }
    process_range = range;
    _show_range();
}

void VideoTimestampApp::_clear_range() {
    process_range.reset();
    _show_range();
}

void VideoTimestampApp::_show_range() {
    // Where the range is set, in the preview, and in the main window beside the start time.
    preview_->show_range();
    QLabel* label = controls.range_label;
    if (!label) {
        return;
    }
    if (!process_range) {
        label->clear();
        label->hide();
        return;
    }
    label->setText(QString::fromStdString(range_text(*process_range, preview_->video_length())));
    label->show();
}

}  // namespace vt
