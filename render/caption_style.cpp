#include "render/caption_style.hpp"

#include "render/draw_text.hpp"

namespace vt {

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
    draw_text(frame, caption, pos, font, style.stroke_width, style.color, style.stroke_color,
              style.jagged);
}

IntPair measure_caption(std::string_view caption, const CaptionStyle& style, FontResolver& fonts) {
    return measure_text(caption, caption_font(caption, style, fonts), style.stroke_width);
}

}  // namespace vt
