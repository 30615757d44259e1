#pragma once
// The caption's look as one value, and the one drawer of it: every output that shows a caption
// (the burn-in, the preview, the corner presets, a still, the tests' references and the
// benchmarks) draws and measures it through draw_caption and measure_caption, so that the font
// choice, the CJK switch and the drawing steps are written once.

#include <opencv2/core.hpp>
#include <string_view>

#include "base/types.hpp"
#include "render/font.hpp"
#include "render/font_catalogue.hpp"

namespace vt {

// Everything that decides how a caption looks, apart from its text and its place. Plain value;
// a new part of the look (a box behind the text, a shadow) is a new field here with a default
// that draws nothing, drawn by draw_caption and counted by measure_caption, so that no caller
// changes.
struct CaptionStyle {
    // The chosen face; empty: the resolver's fallbacks choose (see FontResolver::get_font).
    FontFace face;
    // The em size in pixels when positive; otherwise it comes from `scale` (font_pixel_size).
    int point_size = 0;
    double scale = 1.0;
    Bgr color{255, 255, 255};
    Bgr stroke_color{0, 0, 0};
    // The outline around every glyph, in pixels; none when <= 0.
    int stroke_width = 0;
    // The pixel-block ("jagged") strength, 0..MAX_JAGGED_STRENGTH; 0 leaves the text smooth.
    int jagged = 0;
    // A box behind the caption's layer and a soft shadow under its text; both off by default.
    CaptionBox box;
    CaptionShadow shadow;

    friend bool operator==(const CaptionStyle&, const CaptionStyle&) = default;
};

// The shadow's softness (the blur's radius, in pixels) and its darkness at full coverage.
inline constexpr int SHADOW_BLUR_RADIUS = 2;
inline constexpr double SHADOW_OPACITY = 0.7;

// The font request for `caption` in `style`: its face and size, and the CJK switch when the
// caption holds CJK characters.
FontRequest caption_font_request(const CaptionStyle& style, std::string_view caption);

// The font `caption` is drawn in with `style`, from `fonts` (valid until its next get_font).
Font& caption_font(std::string_view caption, const CaptionStyle& style, FontResolver& fonts);

// Draws `caption` (UTF-8, may hold '\n') into the 8-bit BGR `frame` with the top-left of its
// layer at `pos`, in `style`, with the font `fonts` resolves for it; the layer, the edges and
// the pixel blocks as draw_text says. Under the text, in this order: the box (when on), the
// layer's rectangle grown by its padding on every side and cut at the frame's edges, blended
// over the frame at its opacity; the shadow (when on), the layer's coverage blurred
// (Gaussian, SHADOW_BLUR_RADIUS) and laid over the frame in black at SHADOW_OPACITY, moved by
// its offset. Neither is drawn for a caption without ink or one the text itself would not
// show. Same thread as `fonts`. Throws std::invalid_argument when
// the frame is not CV_8UC3.
void draw_caption(cv::Mat& frame, std::string_view caption, IntPair pos, const CaptionStyle& style,
                  FontResolver& fonts);

// As draw_caption, for a picture made of two fields shown one after the other (interlaced
// video): what the caption changes in the picture is spread over each line and the lines above
// and below it (a quarter, a half, a quarter), so that each field holds half of every line of
// the caption and a player that shows the fields in turn shows it steady, where a thin
// horizontal stroke in one field alone would flicker at the field rate. The picture around the
// caption is left as it was.
void draw_caption_on_fields(cv::Mat& frame, std::string_view caption, IntPair pos,
                            const CaptionStyle& style, FontResolver& fonts);

// (width, height) of what draw_caption draws for `caption` in `style`, without the layer's
// one-pixel border: the ink box, outline included, grown to the right and down by what the box
// or the shadow adds there (the larger of the padding and the shadow's offset plus its blur),
// so that a caption placed in a corner keeps them on the picture; (0, 0) for a caption
// without ink.
IntPair measure_caption(std::string_view caption, const CaptionStyle& style, FontResolver& fonts);

}  // namespace vt
