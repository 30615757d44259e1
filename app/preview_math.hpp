#pragma once
// The arithmetic behind the preview window and the corner presets, kept free of widgets so it
// can be checked case by case: how a frame maps into the preview box, how a mouse drag becomes a
// caption position, the window size for a box, and where a corner puts the caption.

#include <optional>
#include <string_view>

#include "base/modes.hpp"
#include "base/types.hpp"

namespace vt {

// How the shown preview image maps onto the video (replaced at every draw, empty while closed).
struct PreviewTransform {
    int video_w = 0;
    int video_h = 0;
    int box_w = 0;
    int box_h = 0;
    double base_scale = 0;   // min(box_w / video_w, box_h / video_h)
    double zoom = 1;         // 0.5 .. 2.0
    double scale_total = 0;  // screen pixels per video pixel
    int disp_w = 0;
    int disp_h = 0;
    int offset_x = 0;
    int offset_y = 0;
};

// Zoom factor for a zoom percentage: floor(percent) limited to 50..200, over 100 (a slider
// value of 49.6 counts as 50, 200.9 as 200). A percentage that is not a finite number gives 1.
double preview_zoom_factor(double zoom_percent);

// How a `video_w` x `video_h` frame is shown in a `box` (width, height) at `zoom_percent`:
// fitted into the box (base scale, sizes floored, at least 1 pixel), then zoomed, and centred
// while it is smaller than the box, else placed at (0, 0). Nothing when a size is not positive.
std::optional<PreviewTransform> preview_transform(int video_w, int video_h, IntPair box,
                                                  double zoom_percent);

// True when the canvas point (x, y) lies on the shown image (its far edges included).
bool on_shown_image(const PreviewTransform& t, int x, int y);

// The caption position after dragging from canvas point `start_canvas` to (x, y), when the drag
// began with the caption at `start_pos`: the mouse's movement in video pixels (divided by
// scale_total) added to the start, truncated toward zero, and kept within
// 0..video_w - 1 and 0..video_h - 1. `t.scale_total` must be positive.
IntPair dragged_position(const PreviewTransform& t, IntPair start_canvas, IntPair start_pos, int x,
                         int y);

// The smallest picture box the preview window is given where the screen has no room for more.
inline constexpr IntPair PREVIEW_SMALLEST_BOX{160, 90};

// Size of the preview window for a box: (width + 40) x (height + 140).
IntPair preview_window_size(IntPair box);

// The box to use for a chosen `box` when the preview window may take at most `room` (width,
// height): `box` itself when its window fits; else `box` scaled down by one factor (sizes
// floored, at least 1) so that its window fits.
IntPair fit_preview_box(IntPair box, IntPair room);

// The corner margin for a `frame` (width, height): max(pos_margin, floor(min(w, h) * 0.02)).
int preset_margin(IntPair frame, int pos_margin);

// Where the corner `mode` puts a caption whose ink box is `text` (width, height) in `frame`,
// never nearer the edge than the margin on the left and top; nothing for PositionMode::Custom.
std::optional<IntPair> preset_position(PositionMode mode, IntPair frame, IntPair text,
                                       int pos_margin);

// `pos` moved the least way that puts a caption of `text` size wholly on `frame`; a caption
// larger than the frame keeps to its left and top edges.
IntPair kept_on_picture(IntPair pos, IntPair text, IntPair frame);

}  // namespace vt
