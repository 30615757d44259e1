#include "render/draw_text.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "base/utf8.hpp"
#include "render/font_internal.hpp"

namespace vt {

namespace {

using detail::CaptionLayer;
using detail::FontData;
using detail::GlyphBitmap;
using detail::GlyphPtr;
using detail::LayerPixel;

// Pen positions far outside any frame are held here so that box arithmetic cannot overflow.
constexpr long MAX_PEN_PIXELS = 1L << 28;

// One character of the layout. The masks are shared with the glyph cache, so an entry dropped
// there stays alive as long as a layout refers to it.
struct PlacedGlyph {
    GlyphPtr fill;
    GlyphPtr outline;  // null without an outline
    int pen_x = 0;
    int baseline = 0;
};

// Ink box in layout coordinates (origin at the first line's top-left).
struct InkBox {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    bool any = false;

    // Widens the box by one glyph mask; right and bottom are exclusive. g.top counts upwards from
    // the baseline, so a mask with top 14 and height 14 on baseline 20 covers rows 6 to 19. Glyphs
    // without pixels, such as a space, are skipped, and `any` keeps the initial zeros from
    // counting as a point of the box.
    void add(const GlyphBitmap& g, int pen_x, int baseline) {
        if (g.empty()) {
            return;
        }
        const int x0 = pen_x + g.left;
        const int y0 = baseline - g.top;
        const int x1 = x0 + g.width;
        const int y1 = y0 + g.height;
        if (!any) {
            *this = InkBox{x0, y0, x1, y1, true};
            return;
        }
        left = std::min(left, x0);
        top = std::min(top, y0);
        right = std::max(right, x1);
        bottom = std::max(bottom, y1);
    }
};

struct TextLayout {
    std::vector<PlacedGlyph> glyphs;
    InkBox ink;

    // The layer: the ink box (at least 1 x 1) and a transparent border of one pixel.
    int layer_w() const { return std::max(1, ink.right - ink.left) + 2; }
    int layer_h() const { return std::max(1, ink.bottom - ink.top) + 2; }
};

TextLayout layout_text(std::string_view text, FontData& font, int stroke_w) {
    TextLayout out;
    out.glyphs.reserve(text.size());
    long pen = 0;  // 26.6 pixels
    long line = 0;
    std::uint32_t previous = 0;
    const FontData* previous_face = nullptr;
    std::size_t i = 0;
    while (i < text.size()) {
        const char32_t cp = next_code_point(text, i);
        if (cp == U'\n') {
            ++line;
            pen = 0;
            previous = 0;
            previous_face = nullptr;
            continue;
        }
        // A character the font lacks comes from its fallback face, on the same baseline.
        FontData* face = &font;
        detail::CharInfo info = font.char_info(cp);
        if (info.glyph == 0) {
            if (FontData* other = font.fallback_for(cp)) {
                face = other;
                info = other->char_info(cp);
            }
        }
        // Kerning pairs exist only within one face.
        if (face == previous_face) {
            pen += face->kerning(previous, info.glyph);
        }
        PlacedGlyph placed;
        placed.pen_x =
            static_cast<int>(std::clamp((pen + 32) >> 6, -MAX_PEN_PIXELS, MAX_PEN_PIXELS));
        placed.baseline = static_cast<int>(
            std::min(font.ascender + line * static_cast<long>(font.line_height), MAX_PEN_PIXELS));
        placed.fill = face->glyph(info.glyph, 0);
        out.ink.add(*placed.fill, placed.pen_x, placed.baseline);
        if (stroke_w > 0) {
            placed.outline = face->glyph(info.glyph, stroke_w);
            out.ink.add(*placed.outline, placed.pen_x, placed.baseline);
        }
        out.glyphs.push_back(std::move(placed));
        pen += info.advance;
        previous = info.glyph;
        previous_face = face;
    }
    return out;
}

// For each of the first `count` pixels along an axis of `size` pixels, the pixel it shows after
// the pixel-block effect: nearest-neighbour (pixel centres) down to max(1, floor(size * shrink))
// and back up. Identity without the effect. Never decreasing along the axis.
// Each block takes the one source pixel at its centre, in exact integer arithmetic, so the
// caption looks the same in the preview and in every frame of the job. A library resize
// (cv::resize with INTER_NEAREST) rounds its sample positions differently and would shift the
// blocks by a pixel; an averaging one would blur them instead of giving hard blocks.
std::vector<int> block_map(int size, int count, int jagged) {
    std::vector<int> map(static_cast<std::size_t>(count));
    if (jagged <= 0) {
        for (int i = 0; i < count; ++i) {
            map[static_cast<std::size_t>(i)] = i;
        }
        return map;
    }
    // Example: size 10 and jagged 4 give shrink 0.5 and m = 5; pixels 0 and 1 both fall in small
    // pixel 0, whose centre is source pixel 1, and the map reads 1 1 3 3 5 5 7 7 9 9. The map
    // depends on the full `size`, with `count` only cutting it short, so a caption cut at the
    // frame's edge keeps the same blocks. For count <= size each entry stays below size.
    const double shrink = 1.0 / (1.0 + 0.25 * jagged);
    const long long n = size;
    const long long m = std::max(1LL, static_cast<long long>(static_cast<double>(size) * shrink));
    for (int i = 0; i < count; ++i) {
        const long long small = (2LL * i + 1) * m / (2 * n);
        map[static_cast<std::size_t>(i)] = static_cast<int>((2 * small + 1) * n / (2 * m));
    }
    return map;
}

// Fill and outline coverage of the top-left w x h part of the (un-coarsened) layer.
struct Coverage {
    int w = 0;
    int h = 0;
    std::vector<std::uint8_t> fill;
    std::vector<std::uint8_t> outline;
};

// Glyph masks are combined by their maximum, so touching glyphs do not darken each other.
void blit_max(std::vector<std::uint8_t>& dst, int dw, int dh, const GlyphBitmap& g, int gx,
              int gy) {
    // The mask is cut on all four sides, because coverage may hold only part of the layer and a
    // glyph can lie partly or wholly outside it.
    const int x0 = std::max(0, gx);
    const int y0 = std::max(0, gy);
    const int x1 = std::min(dw, gx + g.width);
    const int y1 = std::min(dh, gy + g.height);
    for (int y = y0; y < y1; ++y) {
        const std::uint8_t* s =
            g.pixels.data() + static_cast<std::size_t>(y - gy) * g.width + (x0 - gx);
        std::uint8_t* d = dst.data() + static_cast<std::size_t>(y) * dw + x0;
        for (int x = 0; x < x1 - x0; ++x) {
            d[x] = std::max(d[x], s[x]);
        }
    }
}

// Merges the glyph masks into one fill plane and, on request, one outline plane. The planes stay
// separate so that each pixel's fill is blended over the outline of every glyph: a neighbour's
// stroke cannot cover a letter.
Coverage coverage(const TextLayout& layout, int w, int h, bool with_outline) {
    Coverage c;
    c.w = w;
    c.h = h;
    const std::size_t n = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
    c.fill.assign(n, 0);
    if (with_outline) {
        c.outline.assign(n, 0);
    }
    // Layer pixel (1, 1) is the ink box's top-left corner.
    const int dx = 1 - layout.ink.left;
    const int dy = 1 - layout.ink.top;
    for (const PlacedGlyph& g : layout.glyphs) {
        if (with_outline && g.outline && !g.outline->empty()) {
            blit_max(c.outline, w, h, *g.outline, g.pen_x + g.outline->left + dx,
                     g.baseline - g.outline->top + dy);
        }
        if (!g.fill->empty()) {
            blit_max(c.fill, w, h, *g.fill, g.pen_x + g.fill->left + dx,
                     g.baseline - g.fill->top + dy);
        }
    }
    return c;
}

// Fill over outline, ready to go over a frame pixel d as out = (C * 256 + d * through) / 65536,
// which equals fill * F + stroke * O * (1 - F) + d * (1 - F) * (1 - O) with F = f / 255 and
// O = o / 255 to well within half a level.
LayerPixel blend_pixel(std::uint32_t f, std::uint32_t o, Bgr fill, Bgr stroke) {
    LayerPixel p;
    if (f == 0 && o == 0) {
        return p;
    }
    // Both shares are in units of 1 / 65025 (255 * 255), and the colour is stored times 256. For f
    // = 128 and o = 255 the shares are 32640 and 32385, which add up to 65025: the pixel is
    // opaque, and a fill of 200 over a black stroke is stored as 25700, about 100.4 * 256.
    const std::uint64_t outline_share = static_cast<std::uint64_t>(o) * (255 - f);
    const std::uint64_t fill_share = static_cast<std::uint64_t>(f) * 255;
    const auto channel = [&](std::uint8_t fc, std::uint8_t sc) {
        return static_cast<std::uint16_t>(((fc * fill_share + sc * outline_share) * 256 + 32512) /
                                          65025);
    };
    p.b = channel(fill.b, stroke.b);
    p.g = channel(fill.g, stroke.g);
    p.r = channel(fill.r, stroke.r);
    const std::uint64_t through =
        (static_cast<std::uint64_t>(255 - f) * (255 - o) * 65536 + 32512) / 65025;
    // 65535 is the mark by which composite skips a pixel, so a covered pixel has to stay below it.
    p.through = static_cast<std::uint16_t>(std::min<std::uint64_t>(through, 65534));
    return p;
}

// Renders the visible top-left vw x vh part of the layer; both must be at least 1, since the last
// map entries are read. Text, font id and the other cache key fields are left for the caller to
// fill in.
std::shared_ptr<CaptionLayer> build_layer(const TextLayout& layout, int stroke_w, Bgr color,
                                          Bgr stroke, int jagged, int vw, int vh) {
    auto layer = std::make_shared<CaptionLayer>();
    layer->layer_w = layout.layer_w();
    layer->layer_h = layout.layer_h();
    layer->built_w = vw;
    layer->built_h = vh;
    const std::vector<int> cx = block_map(layer->layer_w, vw, jagged);
    const std::vector<int> ry = block_map(layer->layer_h, vh, jagged);
    // The maps never decrease, so their last entries bound the source pixels needed; coverage
    // beyond them would not be read.
    const Coverage cov = coverage(layout, cx.back() + 1, ry.back() + 1, stroke_w > 0);
    layer->pixels.resize(static_cast<std::size_t>(vw) * static_cast<std::size_t>(vh));
    layer->row_spans.assign(static_cast<std::size_t>(vh), {0, 0});
    for (int r = 0; r < vh; ++r) {
        const std::size_t src_row = static_cast<std::size_t>(ry[static_cast<std::size_t>(r)]) *
                                    static_cast<std::size_t>(cov.w);
        const std::uint8_t* f = cov.fill.data() + src_row;
        const std::uint8_t* o = cov.outline.empty() ? nullptr : cov.outline.data() + src_row;
        LayerPixel* out = layer->pixels.data() + static_cast<std::size_t>(r) * vw;
        // The span starts out reversed, so a row without ink keeps {0, 0} and composite passes
        // over it. Pixels without coverage inside a span keep the default LayerPixel that resize
        // gave them.
        int first = vw;
        int last = 0;
        for (int c = 0; c < vw; ++c) {
            const int sc = cx[static_cast<std::size_t>(c)];
            const std::uint32_t fv = f[sc];
            const std::uint32_t ov = o ? o[sc] : 0;
            if (fv == 0 && ov == 0) {
                continue;
            }
            out[c] = blend_pixel(fv, ov, color, stroke);
            first = std::min(first, c);
            last = c + 1;
        }
        if (first < last) {
            layer->row_spans[static_cast<std::size_t>(r)] = {first, last};
        }
    }
    return layer;
}

// Lays the vw x vh part over the frame at (x, y), which the caller has already clipped to the
// frame. The layer may have been built larger than this draw needs, so spans are cut at vw here
// and rows are stepped by built_w, not vw.
void composite(cv::Mat& frame, const CaptionLayer& layer, int x, int y, int vw, int vh) {
    for (int r = 0; r < vh; ++r) {
        const auto [first, span_end] = layer.row_spans[static_cast<std::size_t>(r)];
        const int last = std::min(span_end, vw);
        if (first >= last) {
            continue;
        }
        std::uint8_t* d = frame.ptr<std::uint8_t>(y + r) + 3 * static_cast<std::size_t>(x + first);
        const LayerPixel* p =
            layer.pixels.data() + static_cast<std::size_t>(r) * layer.built_w + first;
        for (int c = first; c < last; ++c, ++p, d += 3) {
            if (p->through == 65535) {
                continue;
            }
            const std::uint32_t t = p->through;
            // The stored colour already carries a factor of 256, so a shift by 8 brings it to the
            // scale of d * t; 32768 rounds to nearest. An opaque 255 is stored as 65280 with t = 0
            // and comes out as exactly 255.
            d[0] = static_cast<std::uint8_t>(((std::uint32_t{p->b} << 8) + d[0] * t + 32768) >> 16);
            d[1] = static_cast<std::uint8_t>(((std::uint32_t{p->g} << 8) + d[1] * t + 32768) >> 16);
            d[2] = static_cast<std::uint8_t>(((std::uint32_t{p->r} << 8) + d[2] * t + 32768) >> 16);
        }
    }
}

}  // namespace

void draw_text(cv::Mat& frame_bgr, std::string_view text, IntPair pos, Font& font, int stroke_w,
               Bgr color, Bgr stroke, int jagged) {
    if (frame_bgr.empty()) {
        return;
    }
    if (frame_bgr.type() != CV_8UC3) {
        throw std::invalid_argument("draw_text needs an 8-bit BGR frame");
    }
    const int sw = std::max(0, stroke_w);
    const int j = std::max(0, jagged);
    FontData& data = detail::FontAccess::data(font);
    detail::LayerCache& cache = data.context->layers;

    const detail::LayerKey key{text, {data.id, sw, color, stroke, j}};
    std::shared_ptr<const CaptionLayer> layer = cache.find(key);
    std::optional<TextLayout> layout;
    int lw = 0;
    int lh = 0;
    if (layer) {
        lw = layer->layer_w;
        lh = layer->layer_h;
    } else {
        layout = layout_text(text, data, sw);
        lw = layout->layer_w();
        lh = layout->layer_h();
    }
    const int fw = frame_bgr.cols;
    const int fh = frame_bgr.rows;
    if (pos.x < -lw || pos.y < -lh || pos.x >= fw || pos.y >= fh) {
        return;
    }
    // A negative position moves the whole layer to the edge; it is never cut on the left or top.
    const int x = std::max(0, pos.x);
    const int y = std::max(0, pos.y);
    const int vw = std::min(lw, fw - x);
    const int vh = std::min(lh, fh - y);
    if (!layer || layer->built_w < vw || layer->built_h < vh) {
        if (!layout) {
            layout = layout_text(text, data, sw);
        }
        auto built = build_layer(*layout, sw, color, stroke, j, vw, vh);
        built->text.assign(text);
        built->look = key.look;
        cache.insert(built);
        layer = std::move(built);
    }
    composite(frame_bgr, *layer, x, y, vw, vh);
}

// Returns the ink size without the layer's border. Text without ink is answered separately,
// because its layer would still be 3 x 3.
IntPair measure_text(std::string_view text, Font& font, int stroke_w) {
    const TextLayout layout =
        layout_text(text, detail::FontAccess::data(font), std::max(0, stroke_w));
    if (!layout.ink.any) {
        return {0, 0};
    }
    return {layout.ink.right - layout.ink.left, layout.ink.bottom - layout.ink.top};
}

InkExtent measure_ink(std::string_view text, Font& font, int stroke_w) {
    const TextLayout layout =
        layout_text(text, detail::FontAccess::data(font), std::max(0, stroke_w));
    if (!layout.ink.any) {
        return {};
    }
    return {layout.ink.left, layout.ink.top, layout.ink.right, layout.ink.bottom};
}

int clamp_jagged(int value) {
    return std::clamp(value, 0, MAX_JAGGED_STRENGTH);
}

CaptionMasks render_caption_masks(std::string_view text, Font& font, int stroke_w, int jagged) {
    const int sw = std::max(0, stroke_w);
    const TextLayout layout = layout_text(text, detail::FontAccess::data(font), sw);
    const int lw = layout.layer_w();
    const int lh = layout.layer_h();
    // The outline plane is requested even for a stroke of 0, so both masks have the layer's size
    // and the outline is then all zero.
    const Coverage cov = coverage(layout, lw, lh, true);
    // The matrices merely wrap the vectors of `cov`, which end with this function; clone() gives
    // the masks pixels of their own.
    CaptionMasks masks{
        cv::Mat(lh, lw, CV_8UC1, const_cast<std::uint8_t*>(cov.fill.data())).clone(),
        cv::Mat(lh, lw, CV_8UC1, const_cast<std::uint8_t*>(cov.outline.data())).clone()};
    apply_jagged(masks.fill, jagged);
    apply_jagged(masks.outline, jagged);
    return masks;
}

cv::Mat render_caption_layer(std::string_view text, Font& font, int stroke_w, Bgr color, Bgr stroke,
                             int jagged) {
    const CaptionMasks masks = render_caption_masks(text, font, stroke_w, jagged);
    cv::Mat layer(masks.fill.size(), CV_8UC4, cv::Scalar::all(0));
    for (int r = 0; r < layer.rows; ++r) {
        for (int c = 0; c < layer.cols; ++c) {
            const std::uint32_t f = masks.fill.at<std::uint8_t>(r, c);
            const std::uint32_t o = masks.outline.at<std::uint8_t>(r, c);
            // Alpha of fill over outline, times 255: f + o * (1 - f).
            const std::uint32_t alpha255 = f * 255 + o * (255 - f);
            if (alpha255 == 0) {
                continue;
            }
            // Straight alpha needs the colour divided by the coverage again. For f = o = 128
            // alpha255 is 48896: a fill of 255 over a stroke of 0 gives 170, and the alpha rounds
            // to 192. The early continue keeps the divisor above zero.
            const auto channel = [&](std::uint8_t fc, std::uint8_t sc) {
                return static_cast<std::uint8_t>(
                    (fc * f * 255 + sc * o * (255 - f) + alpha255 / 2) / alpha255);
            };
            auto& px = layer.at<cv::Vec4b>(r, c);
            px[0] = channel(color.b, stroke.b);
            px[1] = channel(color.g, stroke.g);
            px[2] = channel(color.r, stroke.r);
            px[3] = static_cast<std::uint8_t>((alpha255 + 127) / 255);
        }
    }
    return layer;
}

void apply_jagged(cv::Mat& image, int jagged) {
    if (jagged <= 0 || image.empty()) {
        return;
    }
    const std::vector<int> cx = block_map(image.cols, image.cols, jagged);
    const std::vector<int> ry = block_map(image.rows, image.rows, jagged);
    // The result goes to a new matrix that then replaces `image`, so another cv::Mat sharing the
    // former pixels keeps them unchanged. Copying whole elements by size makes this work for any
    // pixel type.
    cv::Mat out(image.size(), image.type());
    const std::size_t elem = image.elemSize();
    for (int r = 0; r < out.rows; ++r) {
        const std::uint8_t* src = image.ptr<std::uint8_t>(ry[static_cast<std::size_t>(r)]);
        std::uint8_t* dst = out.ptr<std::uint8_t>(r);
        for (int c = 0; c < out.cols; ++c) {
            std::memcpy(dst + c * elem, src + cx[static_cast<std::size_t>(c)] * elem, elem);
        }
    }
    image = out;
}

}  // namespace vt
