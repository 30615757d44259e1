// Corner presets: the caption for the start time measured in the current font and put into a
// corner of the first frame, with a margin that grows with the frame.

#include <QComboBox>
#include <QLineEdit>
#include <algorithm>
#include <cmath>

#include "app/handler_guard.hpp"
#include "app/preview_controller.hpp"
#include "app/preview_math.hpp"
#include "app/video_timestamp_app.hpp"
#include "base/log.hpp"
#include "render/caption_style.hpp"
#include "text/time_format.hpp"

namespace vt {

int preset_margin(IntPair frame, int pos_margin) {
    const int shorter = std::min(frame.x, frame.y);
    return std::max(pos_margin, static_cast<int>(std::floor(shorter * 0.02)));
}

std::optional<IntPair> preset_position(PositionMode mode, IntPair frame, IntPair text,
                                       int pos_margin) {
    const int m = preset_margin(frame, pos_margin);
    const int right = std::max(m, frame.x - m - text.x);
    const int bottom = std::max(m, frame.y - m - text.y);
    switch (mode) {
        case PositionMode::TopLeft:
            return IntPair{m, m};
        case PositionMode::TopRight:
            return IntPair{right, m};
        case PositionMode::BottomLeft:
            return IntPair{m, bottom};
        case PositionMode::BottomRight:
            return IntPair{right, bottom};
        case PositionMode::Custom:
            break;
    }
    return std::nullopt;
}

void VideoTimestampApp::on_position_mode_change() {
    if (position_mode.get() == PositionMode::Custom) {
        return;
    }
    _apply_position_preset();
}

void VideoTimestampApp::_apply_position_preset(bool sync_only) {
    guard("_apply_position_preset", [this, sync_only] {
        if (preview_->first_frame().empty()) {
            _load_first_frame();
            if (preview_->first_frame().empty()) {
                return;
            }
        }
        const CaptionControls c = _read_controls();
        const DateTime start = _start_time_and_pattern().first;
        const std::string caption = compose_display_text(start, c.pattern, c.text);
        const IntPair text = measure_caption(caption, caption_style_of(c), fonts());

        const auto pos =
            preset_position(position_mode.get(), preview_->first_frame_size(), text, pos_margin);
        if (!pos) {
            return;
        }
        controls.posx_entry->setText(QString::number(pos->x));
        controls.posy_entry->setText(QString::number(pos->y));
        if (!sync_only) {
            update_preview();
        }
    });
}

}  // namespace vt
