// Corner presets: the caption for the start time measured in the current font and put into a
// corner of the first frame, with a margin that grows with the frame.

#include <QComboBox>
#include <QLineEdit>
#include <algorithm>
#include <cmath>

#include "app/preview_math.hpp"
#include "app/video_timestamp_app.hpp"
#include "base/log.hpp"
#include "render/draw_text.hpp"
#include "render/font.hpp"
#include "text/time_format.hpp"

namespace vt {

int preset_margin(IntPair frame, int pos_margin) {
    const int shorter = std::min(frame.x, frame.y);
    return std::max(pos_margin, static_cast<int>(std::floor(shorter * 0.02)));
}

std::optional<IntPair> preset_position(std::string_view mode, IntPair frame, IntPair text,
                                       int pos_margin) {
    const int m = preset_margin(frame, pos_margin);
    const int right = std::max(m, frame.x - m - text.x);
    const int bottom = std::max(m, frame.y - m - text.y);
    if (mode == "左上") {
        return IntPair{m, m};
    }
    if (mode == "右上") {
        return IntPair{right, m};
    }
    if (mode == "左下") {
        return IntPair{m, bottom};
    }
    if (mode == "右下") {
        return IntPair{right, bottom};
    }
    return std::nullopt;
}

void VideoTimestampApp::on_position_mode_change() {
    if (position_mode.get() == "自定义") {
        return;
    }
    _apply_position_preset();
}

void VideoTimestampApp::_apply_position_preset(bool sync_only) {
    try {
        if (preview._first_frame.empty()) {
            _load_first_frame();
            if (preview._first_frame.empty()) {
                return;
            }
        }
        const auto [start, pattern] = _start_time_and_pattern();
        const std::string caption = _compose_display_text(start, pattern);
        const int outline = _entry_stroke_width();
        Font& font = _get_font(_entry_scale(), contains_cjk(caption));
        const IntPair text = measure_text(caption, font, outline);

        const auto pos = preset_position(position_mode.get().toStdString(),
                                         preview._first_frame_size, text, pos_margin);
        if (!pos) {
            return;
        }
        controls.posx_entry->setText(QString::number(pos->x));
        controls.posy_entry->setText(QString::number(pos->y));
        if (!sync_only) {
            update_preview();
        }
    } catch (const std::exception& e) {
        log_err(std::string("_apply_position_preset error:\n") + e.what());
    } catch (...) {
        log_err("_apply_position_preset error:\nunknown error");
    }
}

}  // namespace vt
