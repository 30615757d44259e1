// Preview mapping, drag and window arithmetic (the corner arithmetic lives in presets.cpp).

#include "app/preview_math.hpp"

#include <algorithm>
#include <cmath>

namespace vt {

// Maps a video frame into a preview box and mouse movement back into video pixels, and sizes the
// window around that box. preview_transform combines the fit with the factor from
// preview_zoom_factor; on_shown_image and dragged_position then read the resulting
// PreviewTransform. fit_preview_box works before that, shrinking a box until preview_window_size
// fits the room. No state is kept between calls.
double preview_zoom_factor(double zoom_percent) {
    if (!std::isfinite(zoom_percent)) {
        return 1.0;
    }
    return std::clamp(std::floor(zoom_percent), 50.0, 200.0) / 100.0;
}

std::optional<PreviewTransform> preview_transform(int video_w, int video_h, IntPair box,
                                                  double zoom_percent) {
    if (video_w <= 0 || video_h <= 0 || box.x <= 0 || box.y <= 0) {
        return std::nullopt;
    }
    PreviewTransform t;
    t.video_w = video_w;
    t.video_h = video_h;
    t.box_w = box.x;
    t.box_h = box.y;
    // The tighter axis decides: 1920x1080 in 960x600 gives min(0.5, 0.555) = 0.5, so 960x540, and
    // at zoom 50 480x270 at offset (240, 165).
    t.base_scale =
        std::min(static_cast<double>(box.x) / video_w, static_cast<double>(box.y) / video_h);
    const int base_w = std::max(1, static_cast<int>(std::floor(video_w * t.base_scale)));
    const int base_h = std::max(1, static_cast<int>(std::floor(video_h * t.base_scale)));
    t.zoom = preview_zoom_factor(zoom_percent);
    t.scale_total = t.base_scale * t.zoom;
    t.disp_w = std::max(1, static_cast<int>(std::floor(base_w * t.zoom)));
    t.disp_h = std::max(1, static_cast<int>(std::floor(base_h * t.zoom)));
    // An image zoomed past the box makes the difference negative, so max pins it to 0.
    t.offset_x = std::max(0, (box.x - t.disp_w) / 2);
    t.offset_y = std::max(0, (box.y - t.disp_h) / 2);
    return t;
}

bool on_shown_image(const PreviewTransform& t, int x, int y) {
    return x >= t.offset_x && y >= t.offset_y && x <= t.offset_x + t.disp_w &&
           y <= t.offset_y + t.disp_h;
}

IntPair dragged_position(const PreviewTransform& t, IntPair start_canvas, IntPair start_pos, int x,
                         int y) {
    // Both points are canvas points, so the image offset cancels out and only the scale matters.
    const double dx = (x - start_canvas.x) / t.scale_total;
    const double dy = (y - start_canvas.y) / t.scale_total;
    // Clamp while still a real number: a huge movement must not overflow the conversion.
    const double nx = std::clamp(std::trunc(start_pos.x + dx), 0.0, t.video_w - 1.0);
    // Needs video_h of at least 1, which preview_transform ensures; clamp is undefined when its
    // upper bound is below its lower.
    const double ny = std::clamp(std::trunc(start_pos.y + dy), 0.0, t.video_h - 1.0);
    return {static_cast<int>(nx), static_cast<int>(ny)};
}

IntPair preview_window_size(IntPair box) {
    return {box.x + 40, box.y + 140};
}

IntPair fit_preview_box(IntPair box, IntPair room) {
    const IntPair window = preview_window_size(box);
    if (window.x <= room.x && window.y <= room.y) {
        return box;
    }
    // Taken from preview_window_size, so the two cannot drift apart.
    const IntPair chrome{window.x - box.x, window.y - box.y};
    // A 960x540 box in room 520x800 gives min(480/960, 660/540) = 0.5, so 480x270.
    const double scale = std::min(static_cast<double>(room.x - chrome.x) / box.x,
                                  static_cast<double>(room.y - chrome.y) / box.y);
    const auto floored = [scale](int v) {
        return std::max(1, static_cast<int>(std::floor(v * scale)));
    };
    return {floored(box.x), floored(box.y)};
}

}  // namespace vt
