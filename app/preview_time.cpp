// The preview's time slider: any moment of the video, decoded off the UI thread, shown with
// the caption for that frame's own time.

#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSlider>
#include <algorithm>
#include <cmath>
#include <limits>

#include "app/preview_controller.hpp"
#include "app/preview_host.hpp"
#include "app/qt_paths.hpp"
#include "app/time_slider.hpp"
#include "base/log.hpp"
#include "export/job.hpp"
#include "text/time_format.hpp"

namespace vt {
namespace {

// "视频 00:01:02.345    字幕 2025-08-07 14:02:03": the frame's time in the video and the time
// its caption shows.
QString moment_text(std::int64_t video_us, const DateTime& caption_time) {
    // Truncated to the millisecond, so a frame at 1.9996 s does not read as 2.000.
    const double ms = static_cast<double>(std::max<std::int64_t>(0, video_us) / 1000);
    return QString("视频 %1    字幕 %2")
        .arg(QString::fromStdString(range_clock_text(ms / 1000.0)),
             QString::fromStdString(format_datetime(caption_time, "%Y-%m-%d %H:%M:%S")));
}

}  // namespace

void PreviewController::_on_win_time_change(int ms) {
    if (app_.input_video().isEmpty()) {
        return;
    }
    _moment_asked_ms = ms;
    _moment_request =
        frame_seeker_->request(to_path(app_.input_video()), static_cast<std::int64_t>(ms) * 1000);
}

void PreviewController::_on_moment_frame(const FrameSeeker::Result& result) {
    if (result.request != _moment_request || app_.input_video().isEmpty() ||
        result.path != to_path(app_.input_video())) {
        return;  // a moment or a file no longer asked for
    }
    if (!result.frame) {
        log_failure("update_preview", result.error);
        return;
    }
    _duration_us = result.duration_us;
    _moment_frame = result.frame->bgr;
    _moment_us = result.frame->time_us;
    _moment_next_us = result.frame->next_time_us;
    _moment_last = result.frame->last;
    _moment_answered_ms = static_cast<int>(result.asked_us / 1000);
    _show_moment();
    update_preview();
}

std::optional<double> PreviewController::video_length() const {
    if (_duration_us <= 0) {
        return std::nullopt;
    }
    return static_cast<double>(_duration_us) / 1e6;
}

void PreviewController::_reset_moment() {
    _moment_frame.release();
    _moment_us = 0;
    _moment_next_us.reset();
    _moment_last = false;
    _moment_answered_ms = 0;
    _moment_request = 0;
    _moment_asked_ms = 0;
    _show_moment();
}

void PreviewController::_show_moment() {
    TimeSlider* slider = win_time_scale;
    if (!slider) {
        return;
    }
    slider->set_frame_length(_frame_us);
    slider->set_shown_frame(_moment_answered_ms, _moment_us, _moment_next_us, _moment_last);
    const auto max_ms = static_cast<int>(
        std::clamp<std::int64_t>(_duration_us / 1000, 0, std::numeric_limits<int>::max()));
    {
        // Only the user's moves ask for frames.
        const QSignalBlocker quiet(slider);
        slider->setRange(0, max_ms);
        // A slider made anew (the window reopened) starts where the moment on show was asked
        // for; one the user is dragging is left under the mouse.
        if (!slider->isSliderDown()) {
            slider->setValue(_moment_asked_ms);
        }
    }
    slider->setEnabled(max_ms > 0);
    show_range();
    if (win_time_label) {
        win_time_label->setText(moment_text(_moment_us, app_.caption_clock().at(_moment_us)));
    }
}

}  // namespace vt

namespace vt {

void PreviewController::show_range() {
    if (!win_time_scale || !win_range_label) {
        return;
    }
    const std::optional<TimeRange> range = app_.job_range();
    if (!range) {
        win_time_scale->set_range_marks(std::nullopt, std::nullopt);
        win_range_label->clear();
        return;
    }
    const auto to_ms = [](double seconds) {
        return static_cast<int>(
            std::clamp(std::llround(seconds * 1000), 0LL,
                       static_cast<long long>(std::numeric_limits<int>::max())));
    };
    win_time_scale->set_range_marks(
        range->in_seconds > 0 ? std::optional<int>(to_ms(range->in_seconds)) : std::nullopt,
        range->out_seconds ? std::optional<int>(to_ms(*range->out_seconds)) : std::nullopt);
    win_range_label->setText(QString::fromStdString(range_text(*range, video_length())));
}

}  // namespace vt
