#pragma once
// Drawing a caption into a video frame: the text with its outline in a tight layer, the optional
// pixel-block ("jagged") effect, and the layer composited over the frame.

#include <opencv2/core.hpp>
#include <string_view>

#include "base/limits.hpp"
#include "base/types.hpp"
#include "render/font.hpp"

namespace vt {

// Draws `text` (UTF-8, may hold '\n') into an 8-bit 3-channel BGR frame at `pos` (top-left of
// the caption layer). Touches only the pixels under the layer.
// The layer is (ink width + 2) x (ink height + 2) with the ink box (outline included) starting at
// (1, 1); fill is drawn over an outline of `stroke_w` pixels (none when <= 0), both opaque;
// `jagged` > 0 coarsens the layer into blocks (shrink 1 / (1 + 0.25 * jagged), nearest-neighbour
// down and back up). A negative x or y moves the layer to the frame's edge; the layer is cut at
// the right and bottom edges; nothing is drawn when x < -layer width, y < -layer height, or the
// position lies at or beyond the right or bottom edge. Lines stack left-aligned, one line height
// apart. Uses and fills the caches of `font`'s resolver: same thread as the resolver. Throws
// std::invalid_argument when the frame is not CV_8UC3.
void draw_text(cv::Mat& frame_bgr, std::string_view text, IntPair pos, Font& font, int stroke_w,
               Bgr color, Bgr stroke, int jagged);

// (width, height) of the ink box of `text` with an outline of `stroke_w` pixels (0 when
// negative); (0, 0) for text without ink.
IntPair measure_text(std::string_view text, Font& font, int stroke_w);

// The ink box of `text` with an outline of `stroke_w` pixels as draw_text lays it out: the first
// line's top-left at (0, 0), its baseline `font.ascender()` below, the pen starting at x = 0.
// Left and top are where the ink begins (the outline included), right and bottom one past where
// it ends; all 0 for text without ink.
struct InkExtent {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    friend bool operator==(const InkExtent&, const InkExtent&) = default;
};
InkExtent measure_ink(std::string_view text, Font& font, int stroke_w);

// `value` limited to 0..MAX_JAGGED_STRENGTH.
int clamp_jagged(int value);

// The coverage of a caption layer: for each layer pixel how much the fill and how much the
// outline cover it (0..255), after the pixel-block effect. Layer pixel = fill colour over
// outline colour, with these as their alphas. Both CV_8UC1 of the layer's size.
struct CaptionMasks {
    cv::Mat fill;
    cv::Mat outline;
};
CaptionMasks render_caption_masks(std::string_view text, Font& font, int stroke_w, int jagged);

// The caption layer itself: CV_8UC4, B, G, R and straight (not premultiplied) alpha, with fill
// over outline, after the pixel-block effect. draw_text gives the same result as compositing
// this layer "over" the frame (up to rounding of the 8-bit layer).
cv::Mat render_caption_layer(std::string_view text, Font& font, int stroke_w, Bgr color, Bgr stroke,
                             int jagged);

// The pixel-block effect on any image (any depth and channel count), in place: nearest-neighbour
// down to max(1, floor(size * shrink)) per axis, shrink = 1 / (1 + 0.25 * jagged), and back up to
// the former size. Sampling takes pixel centres. No change when jagged <= 0.
void apply_jagged(cv::Mat& image, int jagged);

}  // namespace vt
