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

// The margin is 2 % of the shorter side, rounded down, but at least pos_margin. With pos_margin
// 10, a 1920x1080 frame gives 21 (from 21.6), and 640x360 gives 10, as 7 is below the minimum.
int preset_margin(IntPair frame, int pos_margin) {
    const int shorter = std::min(frame.x, frame.y);
    return std::max(pos_margin, static_cast<int>(std::floor(shorter * 0.02)));
}

std::optional<IntPair> preset_position(PositionMode mode, IntPair frame, IntPair text,
                                       int pos_margin) {
    const int m = preset_margin(frame, pos_margin);
    // A 400 wide caption on a 1920 wide frame with margin 21 starts at 1499. A caption too large
    // for the frame falls back to the left or top margin, so its beginning stays visible.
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
        // No corner belongs to this mode; the empty result tells the caller to leave X/Y as they
        // are.
        case PositionMode::Custom:
            break;
    }
    return std::nullopt;
}

// The inner max keeps the upper bound from going below 0, which std::clamp requires; an oversized
// caption therefore lands at 0. Otherwise x 1700 with a 400 wide caption on a 1920 wide frame
// becomes 1520.
IntPair kept_on_picture(IntPair pos, IntPair text, IntPair frame) {
    return {std::clamp(pos.x, 0, std::max(0, frame.x - text.x)),
            std::clamp(pos.y, 0, std::max(0, frame.y - text.y))};
}

void VideoTimestampApp::on_position_mode_change() {
    if (position_mode.get() == PositionMode::Custom) {
        return;
    }
    _apply_position_preset();
}

// With sync_only the entries are filled in without asking for a redraw here.
void VideoTimestampApp::_apply_position_preset(bool sync_only) {
    guard("_apply_position_preset", [this, sync_only] {
        // The corner depends on the frame size, so the frame is loaded on demand; if that fails,
        // the entries keep their values.
        if (preview_->first_frame().empty()) {
            _load_first_frame();
            if (preview_->first_frame().empty()) {
                return;
            }
        }
        const IntPair text = _caption_size(_read_controls());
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

IntPair VideoTimestampApp::_caption_size(const CaptionControls& c) {
    // Measured with the text for video time 0, in the same style the preview draws with.
    const std::string caption = compose_display_text(_caption_clock().at(0), c.pattern, c.text);
    return measure_caption(caption, caption_style_of(c), fonts());
}

void VideoTimestampApp::_keep_caption_on_picture() {
    guard("_keep_caption_on_picture", [this] {
        const IntPair frame = preview_->first_frame_size();
        // Without a loaded frame the size is 0x0, and clamping to it would move the caption to
        // 0,0.
        if (frame.x <= 0 || frame.y <= 0) {
            return;
        }
        const CaptionControls c = _read_controls();
        const IntPair pos = kept_on_picture(c.position, _caption_size(c), frame);
        if (pos == c.position) {
            return;
        }
        controls.posx_entry->setText(QString::number(pos.x));
        controls.posy_entry->setText(QString::number(pos.y));
    });
}

}  // namespace vt
