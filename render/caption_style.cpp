/*
 * Turns a caption and its style into pixels on a frame or into a size. Both paths resolve the font
 * from the caption's own characters, so measuring and drawing need the same text and style to
 * agree. Drawing lays down box, then shadow, then text, and the decorations are placed by
 * repeating the layer arithmetic of draw_text. The interlaced variant runs the same drawing and
 * afterwards filters only the difference it made.
 */
#include "render/caption_style.hpp"

#include <algorithm>
#include <cstdint>
#include <opencv2/imgproc.hpp>

#include "render/draw_text.hpp"

namespace vt {
namespace {

// Where draw_text puts the layer of a caption whose ink is `ink` (see draw_text): the
// rectangle in the frame, or an empty one when the text is not drawn at all.
cv::Rect layer_rect(const cv::Mat& frame, IntPair pos, IntPair ink) {
    // These sizes and the test below must stay equal to those in draw_text, or box and shadow
    // drift from the text. Ink 40 wide gives a layer of 42: x = -42 is moved to 0, x = -43 yields
    // no layer.
    const int lw = std::max(1, ink.x) + 2;
    const int lh = std::max(1, ink.y) + 2;
    if (pos.x < -lw || pos.y < -lh || pos.x >= frame.cols || pos.y >= frame.rows) {
        return {};
    }
    // The rectangle may still run past the right or bottom edge; the drawers cut it to the frame.
    return {std::max(0, pos.x), std::max(0, pos.y), lw, lh};
}

void draw_box(cv::Mat& frame, const cv::Rect& layer, const CaptionBox& box) {
    const int pad = std::clamp(box.padding, 0, MAX_BOX_PADDING);
    const cv::Rect area =
        cv::Rect(layer.x - pad, layer.y - pad, layer.width + 2 * pad, layer.height + 2 * pad) &
        cv::Rect(0, 0, frame.cols, frame.rows);
    const double alpha = std::clamp(box.opacity, 0, 100) / 100.0;
    if (area.empty() || alpha <= 0) {
        return;
    }
    cv::Mat roi = frame(area);
    const cv::Mat colour(roi.size(), CV_8UC3, cv::Scalar(box.color.b, box.color.g, box.color.r));
    // `roi` shares the frame's pixels and already has the result's size and type, so the blend
    // lands in the frame itself.
    cv::addWeighted(roi, 1.0 - alpha, colour, alpha, 0.0, roi);
}

void draw_shadow(cv::Mat& frame, const cv::Rect& layer, std::string_view caption, Font& font,
                 const CaptionStyle& style) {
    const CaptionMasks masks =
        render_caption_masks(caption, font, style.stroke_width, style.jagged);
    const int r = SHADOW_BLUR_RADIUS;
    // A rim of `r` empty pixels on every side gives the blur room to fade out instead of stopping
    // at the mask's edge.
    cv::Mat cover = cv::Mat::zeros(masks.fill.rows + 2 * r, masks.fill.cols + 2 * r, CV_8UC1);
    cv::Mat inner = cover(cv::Rect(r, r, masks.fill.cols, masks.fill.rows));
    // `inner` is a view into `cover`; the larger of fill and outline counts, so overlapping
    // coverage is not added twice.
    cv::max(masks.fill, masks.outline, inner);
    cv::GaussianBlur(cover, cover, cv::Size(2 * r + 1, 2 * r + 1), r / 2.0);
    const int offset = std::clamp(style.shadow.offset, 0, MAX_SHADOW_OFFSET);
    // Subtracting `r` cancels the rim: with layer.x 10 and offset 3 the cover starts at 11 and the
    // mask itself at 13.
    const cv::Rect at(layer.x + offset - r, layer.y + offset - r, cover.cols, cover.rows);
    const cv::Rect area = at & cv::Rect(0, 0, frame.cols, frame.rows);
    for (int y = area.y; y < area.y + area.height; ++y) {
        const std::uint8_t* a = cover.ptr<std::uint8_t>(y - at.y) + (area.x - at.x);
        cv::Vec3b* p = frame.ptr<cv::Vec3b>(y) + area.x;
        for (int x = 0; x < area.width; ++x) {
            if (a[x] == 0) {
                continue;
            }
            // Full coverage keeps 0.3 of the pixel, so a channel of 200 becomes 60.
            const double keep = 1.0 - SHADOW_OPACITY * a[x] / 255.0;
            for (int c = 0; c < 3; ++c) {
                p[x][c] = static_cast<std::uint8_t>(p[x][c] * keep + 0.5);
            }
        }
    }
}

// What the box or the shadow adds to the right of and below the layer.
int decoration_extent(const CaptionStyle& style) {
    int extent = 0;
    if (style.box.enabled) {
        extent = std::clamp(style.box.padding, 0, MAX_BOX_PADDING);
    }
    if (style.shadow.enabled) {
        // Both start from the same layer, so the larger reach counts, not the sum: padding 4 and
        // offset 3 plus blur 2 give 5.
        extent = std::max(
            extent, std::clamp(style.shadow.offset, 0, MAX_SHADOW_OFFSET) + SHADOW_BLUR_RADIUS);
    }
    return extent;
}

}  // namespace

FontRequest caption_font_request(const CaptionStyle& style, std::string_view caption) {
    FontRequest request;
    request.point_size = style.point_size;
    request.scale = style.scale;
    request.face = style.face;
    request.prefer_cjk = contains_cjk(caption);
    return request;
}

Font& caption_font(std::string_view caption, const CaptionStyle& style, FontResolver& fonts) {
    return fonts.get_font(caption_font_request(style, caption));
}

void draw_caption(cv::Mat& frame, std::string_view caption, IntPair pos, const CaptionStyle& style,
                  FontResolver& fonts) {
    Font& font = caption_font(caption, style, fonts);
    // Other frame types skip the decorations and reach draw_text, which rejects them.
    if ((style.box.enabled || style.shadow.enabled) && frame.type() == CV_8UC3) {
        const IntPair ink = measure_text(caption, font, style.stroke_width);
        // Without this test, empty ink would still give a 3 x 3 layer and leave a stray box.
        const cv::Rect layer = ink.x > 0 ? layer_rect(frame, pos, ink) : cv::Rect();
        if (!layer.empty()) {
            if (style.box.enabled) {
                draw_box(frame, layer, style.box);
            }
            if (style.shadow.enabled) {
                draw_shadow(frame, layer, caption, font, style);
            }
        }
    }
    draw_text(frame, caption, pos, font, style.stroke_width, style.color, style.stroke_color,
              style.jagged);
}

void draw_caption_on_fields(cv::Mat& frame, std::string_view caption, IntPair pos,
                            const CaptionStyle& style, FontResolver& fonts) {
    const IntPair size = measure_caption(caption, style, fonts);
    // All that draw_caption may change: the layer with its border, the box's padding on every
    // side, the shadow's blur, and a line beyond for the spread.
    const int margin = 2 + (style.box.enabled ? std::max(0, style.box.padding) : 0) +
                       (style.shadow.enabled ? 3 * SHADOW_BLUR_RADIUS : 0);
    const cv::Rect area =
        cv::Rect(pos.x - margin, pos.y - margin, size.x + 2 * margin, size.y + 2 * margin) &
        cv::Rect(0, 0, frame.cols, frame.rows);
    if (size.x <= 0 || area.empty() || frame.type() != CV_8UC3) {
        draw_caption(frame, caption, pos, style, fonts);
        return;
    }
    cv::Mat before;
    // Must be copied before drawing; signed 16-bit holds differences from -255 to 255.
    frame(area).convertTo(before, CV_16SC3);
    draw_caption(frame, caption, pos, style, fonts);
    cv::Mat change;
    frame(area).convertTo(change, CV_16SC3);
    change -= before;
    const cv::Mat across = (cv::Mat_<float>(1, 1) << 1.0f);
    // A single line changed by 100 becomes 25, 50, 25 over three lines; unchanged surroundings get
    // 0 and keep their exact values.
    const cv::Mat down = (cv::Mat_<float>(3, 1) << 0.25f, 0.5f, 0.25f);
    cv::Mat spread;
    cv::sepFilter2D(change, spread, CV_16S, across, down, cv::Point(-1, -1), 0,
                    cv::BORDER_CONSTANT);
    before += spread;
    cv::Mat out = frame(area);
    // Converting back saturates to 0..255 and writes through `out` into the frame.
    before.convertTo(out, CV_8U);
}

IntPair measure_caption(std::string_view caption, const CaptionStyle& style, FontResolver& fonts) {
    const IntPair ink =
        measure_text(caption, caption_font(caption, style, fonts), style.stroke_width);
    // Returns before the extent is added, so a caption without ink takes no room even with a box
    // enabled.
    if (ink.x <= 0) {
        return ink;
    }
    const int extent = decoration_extent(style);
    return {ink.x + extent, ink.y + extent};
}

}  // namespace vt
