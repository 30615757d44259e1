/*
 * Turns characters of a loaded face, or of the built-in bitmap font, into metrics and 8-bit
 * coverage masks. load_font and make_builtin_font fill a FontData and wrap it in a Font; char_info
 * then maps a character to a glyph index and advance, and glyph renders that index as a fill or an
 * outline. Fonts made with the same RenderContext share its FreeType library, stroker and caches,
 * and each font's id keeps its entries apart. A null face marks the built-in font, and several
 * methods branch on it.
 */
#include "render/font.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <opencv2/imgproc.hpp>
#include <system_error>
#include <unordered_map>

#include "render/builtin_font.hpp"
#include "render/font_internal.hpp"

namespace vt {

namespace fs = std::filesystem;

namespace detail {

namespace {

// Ids only count up, so a cache key left by one font cannot match a font made later. Atomic
// because fonts with separate contexts may be created on different threads.
std::atomic<std::uint64_t> next_font_id{1};

// Glyph loading: hinted outlines, so advances and stems sit on whole pixels; embedded bitmaps
// are skipped because they cannot be stroked (a bitmap-only face falls back to them).
constexpr FT_Int32 LOAD_FLAGS = FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP;

// The first byte of row `row`, counted from the top, whatever the bitmap's flow (a negative
// pitch stores the rows from the bottom up).
const unsigned char* bitmap_row(const FT_Bitmap& bitmap, unsigned row) {
    const int pitch = bitmap.pitch;
    if (pitch >= 0) {
        return bitmap.buffer + static_cast<std::size_t>(row) * static_cast<unsigned>(pitch);
    }
    // Here the top row is the last one in memory: with 3 rows and a pitch of -4, row 0 starts at
    // byte 8 and row 2 at byte 0.
    return bitmap.buffer +
           static_cast<std::size_t>(bitmap.rows - 1 - row) * static_cast<unsigned>(-pitch);
}

// Copies a rendered FreeType bitmap into a coverage mask; false for pixel modes without one.
bool copy_bitmap(const FT_Bitmap& bitmap, GlyphBitmap& out) {
    out.width = static_cast<int>(bitmap.width);
    out.height = static_cast<int>(bitmap.rows);
    out.pixels.assign(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height),
                      0);
    for (unsigned y = 0; y < bitmap.rows; ++y) {
        const unsigned char* src = bitmap_row(bitmap, y);
        std::uint8_t* dst = out.pixels.data() + static_cast<std::size_t>(y) * bitmap.width;
        switch (bitmap.pixel_mode) {
            case FT_PIXEL_MODE_GRAY:
                if (bitmap.num_grays == 256) {
                    std::memcpy(dst, src, bitmap.width);
                } else {
                    // Grey levels run from 0 to num_grays - 1, so they are stretched to 0..255:
                    // with 16 levels, 7 becomes 7 * 255 / 15 = 119. The max keeps the divisor from
                    // being 0.
                    const unsigned top = std::max(1, bitmap.num_grays - 1);
                    for (unsigned x = 0; x < bitmap.width; ++x) {
                        dst[x] = static_cast<std::uint8_t>(std::min(255u, src[x] * 255u / top));
                    }
                }
                break;
            case FT_PIXEL_MODE_MONO:
                for (unsigned x = 0; x < bitmap.width; ++x) {
                    // Eight pixels per byte, leftmost in the highest bit: x = 10 reads byte 1 with
                    // mask 0x20.
                    dst[x] = (src[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
                }
                break;
            case FT_PIXEL_MODE_BGRA:
                for (unsigned x = 0; x < bitmap.width; ++x) {
                    // Only the alpha byte is kept, so a colour glyph becomes its silhouette and
                    // takes the caption's colour.
                    dst[x] = src[4 * x + 3];
                }
                break;
            default:
                return false;
        }
    }
    return true;
}

}  // namespace

// Grows a mask by a square of `radius` pixels each way, for glyphs that cannot be stroked. Top
// counts upwards from the baseline, so it rises while left falls: a 5 x 7 mask with radius 2
// becomes 9 x 11, starting 2 pixels further left and 2 higher.
GlyphBitmap dilate_glyph(const GlyphBitmap& glyph, int radius) {
    if (glyph.empty() || radius <= 0) {
        return glyph;
    }
    GlyphBitmap out;
    out.left = glyph.left - radius;
    out.top = glyph.top + radius;
    out.width = glyph.width + 2 * radius;
    out.height = glyph.height + 2 * radius;
    out.pixels.assign(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height),
                      0);
    cv::Mat src(glyph.height, glyph.width, CV_8UC1, const_cast<std::uint8_t*>(glyph.pixels.data()));
    // A view of out.pixels, not a copy. The dilation below runs in place with the same size and
    // type, so OpenCV keeps this buffer and the result lands in `out`.
    cv::Mat dst(out.height, out.width, CV_8UC1, out.pixels.data());
    src.copyTo(dst(cv::Rect(radius, radius, glyph.width, glyph.height)));
    const cv::Mat kernel =
        cv::getStructuringElement(cv::MORPH_RECT, cv::Size(2 * radius + 1, 2 * radius + 1));
    cv::dilate(dst, dst, kernel, cv::Point(-1, -1), 1, cv::BORDER_CONSTANT, cv::Scalar(0));
    return out;
}

RenderContext::RenderContext(const CacheLimits& limits)
    : library(make_ft_library()),
      glyphs(limits.glyph_bytes, limits.glyph_entries),
      layers(limits.layer_bytes, limits.layer_entries) {
    // Failure here is tolerated: the stroker stays null and render_glyph grows the filled mask
    // instead.
    FT_Stroker s = nullptr;
    if (FT_Stroker_New(library.get(), &s) == 0) {
        stroker.reset(s);
    }
}

FontData::FontData(std::shared_ptr<RenderContext> ctx, int size)
    : context(std::move(ctx)), id(next_font_id.fetch_add(1)), pixel_size(size) {}

// The shared caches can outlive this font, so its glyphs and the caption layers drawn with it are
// dropped here instead of holding space until they are evicted.
FontData::~FontData() {
    if (context) {
        const std::uint64_t mine = id;
        context->glyphs.erase_if([mine](const GlyphKey& key) { return key.font_id == mine; });
        context->layers.erase_if(
            [mine](const CaptionLayer& layer) { return layer.look.font_id == mine; });
    }
}

CharInfo FontData::char_info(char32_t cp) {
    if (cp < 128) {
        if (!ascii_known_[cp]) {
            ascii_[cp] = load_char_info(cp);
            ascii_known_[cp] = true;
        }
        return ascii_[cp];
    }
    if (const auto it = others_.find(cp); it != others_.end()) {
        return it->second;
    }
    // Bounded: captions use few distinct characters, but a pasted text must not grow this
    // without limit.
    if (others_.size() >= 4096) {
        others_.clear();
    }
    const CharInfo info = load_char_info(cp);
    others_.emplace(cp, info);
    return info;
}

CharInfo FontData::load_char_info(char32_t cp) {
    CharInfo info;
    if (!face) {
        info.glyph = builtin_has_glyph(cp) ? static_cast<std::uint32_t>(cp) : 0;
        info.advance = BUILTIN_ADVANCE * builtin_scale * 64;
        // The advance is in 1/64 pixel and the linear advance in 1/65536 pixel, hence the shift by
        // 10: 12 pixels are 768 and 786432.
        info.linear_advance = std::int64_t{info.advance} << 10;
        return info;
    }
    info.glyph = FT_Get_Char_Index(face.get(), cp);
    if (FT_Load_Glyph(face.get(), info.glyph, LOAD_FLAGS) == 0 ||
        FT_Load_Glyph(face.get(), info.glyph, FT_LOAD_DEFAULT) == 0) {
        info.advance = static_cast<std::int32_t>(face->glyph->advance.x);
        info.linear_advance = face->glyph->linearHoriAdvance;
    }
    return info;
}

// Gives the font that should draw `cp` in place of this one, or null when there is no fallback, it
// does not load, or it lacks the character too. Control characters are refused up front. The
// pointer belongs to this FontData.
FontData* FontData::fallback_for(char32_t cp) {
    if (!fallback_face || cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) {
        return nullptr;
    }
    if (!fallback_tried_) {
        // Set before loading, so a fallback that fails to load is tried once and not again for
        // each missing character.
        fallback_tried_ = true;
        // Same context and pixel size: the fallback's glyphs go into the same caches under its own
        // id, and its em size matches this font's.
        fallback_ = load_font(context, fallback_face->file, fallback_face->index, pixel_size);
    }
    if (!fallback_) {
        return nullptr;
    }
    FontData& other = FontAccess::data(*fallback_);
    return other.char_info(cp).glyph != 0 ? &other : nullptr;
}

// Kerning between two glyph indices of this face, in 1/64 pixel like the advances. Index 0 is the
// missing glyph, which has no meaningful pair, so it gives 0, as does a failed lookup.
long FontData::kerning(std::uint32_t left, std::uint32_t right) const {
    if (!has_kerning || left == 0 || right == 0) {
        return 0;
    }
    FT_Vector delta{0, 0};
    if (FT_Get_Kerning(face.get(), left, right, FT_KERNING_DEFAULT, &delta) != 0) {
        return 0;
    }
    return delta.x;
}

// Returns the mask from the cache or renders and stores it. Fill (outline 0) and each outline
// width are separate entries. Failed renders are stored as well, so a broken glyph is not rendered
// again while its entry lasts. The caller shares ownership, so a later eviction does not
// invalidate the mask.
GlyphPtr FontData::glyph(std::uint32_t glyph_index, int outline) {
    const GlyphKey key{id, glyph_index, outline};
    if (GlyphPtr* hit = context->glyphs.find(key)) {
        return *hit;
    }
    auto made = std::make_shared<const GlyphBitmap>(
        face ? render_glyph(glyph_index, outline) : render_builtin_glyph(glyph_index, outline));
    // The added 64 makes a glyph without pixels, such as a space, still count towards the byte
    // limit.
    context->glyphs.insert(key, made, made->bytes() + 64);
    return made;
}

// Loads, strokes if asked, then rasterises. A failure on the way returns an empty mask marked
// failed, except in stroking, which falls back to dilate_glyph.
GlyphBitmap FontData::render_glyph(std::uint32_t glyph_index, int outline) {
    GlyphBitmap failed;
    failed.failed = true;
    FT_Face f = face.get();
    if (FT_Load_Glyph(f, glyph_index, LOAD_FLAGS) != 0 &&
        FT_Load_Glyph(f, glyph_index, FT_LOAD_DEFAULT) != 0) {
        return failed;
    }
    FT_Glyph raw = nullptr;
    // Takes a copy out of the face's single glyph slot, which the next FT_Load_Glyph on this face
    // overwrites.
    if (FT_Get_Glyph(f->glyph, &raw) != 0) {
        return failed;
    }
    FtGlyphPtr glyph(raw);
    bool emulate_outline = false;
    if (outline > 0) {
        const bool strokable = glyph->format == FT_GLYPH_FORMAT_OUTLINE && context->stroker;
        // An outline without points, a space for instance, has nothing to stroke. It skips both
        // the stroker and the emulation and ends as an empty mask, not as a failure.
        const bool has_points =
            strokable && reinterpret_cast<FT_OutlineGlyph>(glyph.get())->outline.n_points > 0;
        if (strokable && has_points) {
            // The radius is in 1/64 pixel, so an outline of 3 pixels is passed as 192.
            FT_Stroker_Set(context->stroker.get(), static_cast<FT_Fixed>(outline) * 64,
                           FT_STROKER_LINECAP_ROUND, FT_STROKER_LINEJOIN_ROUND, 0);
            FT_Glyph stroked = glyph.get();
            // The last argument 0 leaves the source glyph alive on success and on failure; the
            // reset below then frees it when the stroked one takes its place. FT_Glyph_To_Bitmap
            // further down follows the same pattern.
            if (FT_Glyph_Stroke(&stroked, context->stroker.get(), 0) == 0) {
                glyph.reset(stroked);
            } else {
                emulate_outline = true;
            }
        } else if (!strokable) {
            emulate_outline = true;
        }
    }
    FT_Glyph rendered = glyph.get();
    if (glyph->format != FT_GLYPH_FORMAT_BITMAP) {
        if (FT_Glyph_To_Bitmap(&rendered, FT_RENDER_MODE_NORMAL, nullptr, 0) != 0) {
            return failed;
        }
        glyph.reset(rendered);
    }
    const auto* bitmap_glyph = reinterpret_cast<FT_BitmapGlyph>(glyph.get());
    GlyphBitmap out;
    out.left = bitmap_glyph->left;
    out.top = bitmap_glyph->top;
    if (!copy_bitmap(bitmap_glyph->bitmap, out)) {
        return failed;
    }
    return emulate_outline ? dilate_glyph(out, outline) : out;
}

// Draws a glyph from a text pattern in which '#' is a set pixel, a space ends a row and other
// characters are blank pixels. Each pattern pixel becomes a k x k block. A row must not be longer
// than BUILTIN_CELL_COLUMNS, since the mask is exactly that wide.
GlyphBitmap FontData::render_builtin_glyph(std::uint32_t glyph_index, int outline) const {
    const char* rows = builtin_glyph_rows(glyph_index);
    const int k = builtin_scale;
    // Spaces separate the rows, so there is one row more than there are spaces.
    int row_count = 1;
    for (const char* p = rows; *p != '\0'; ++p) {
        row_count += (*p == ' ') ? 1 : 0;
    }
    GlyphBitmap out;
    out.left = 0;
    out.top = BUILTIN_ROWS_ABOVE * k;
    out.width = BUILTIN_CELL_COLUMNS * k;
    out.height = row_count * k;
    out.pixels.assign(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height),
                      0);
    int row = 0;
    int column = 0;
    for (const char* p = rows; *p != '\0'; ++p) {
        if (*p == ' ') {
            ++row;
            column = 0;
            continue;
        }
        if (*p == '#') {
            for (int dy = 0; dy < k; ++dy) {
                std::uint8_t* line =
                    out.pixels.data() + static_cast<std::size_t>(row * k + dy) * out.width;
                std::fill_n(line + column * k, k, std::uint8_t{255});
            }
        }
        ++column;
    }
    // A bitmap font has no outlines to stroke: grow the mask instead.
    return dilate_glyph(out, outline);
}

std::unique_ptr<Font> load_font(std::shared_ptr<RenderContext> context, const fs::path& file,
                                int face_index, int pixel_size) {
    pixel_size = std::clamp(pixel_size, 1, MAX_FONT_PIXEL_SIZE);
    FtFacePtr face = open_ft_face(context->library.get(), file, face_index);
    if (!face) {
        return nullptr;
    }
    // A width of 0 means the same as the height. The size must be set before the metrics below are
    // read, because they are scaled to it.
    if (FT_Set_Pixel_Sizes(face.get(), 0, static_cast<FT_UInt>(pixel_size)) != 0) {
        return nullptr;
    }
    auto data = std::make_unique<FontData>(std::move(context), pixel_size);
    data->file = file;
    data->face_index = face_index;
    data->family = face->family_name != nullptr ? face->family_name : "";
    const FT_Size_Metrics& m = face->size->metrics;
    // Rounded up, so the baseline is not placed too high for the tallest glyphs: 1857 / 64 = 29.02
    // gives 30. The line height is rounded to nearest instead, 2400 / 64 = 37.5 giving 38, and
    // kept at 1 or more so lines still advance.
    data->ascender = static_cast<int>((m.ascender + 63) >> 6);
    data->line_height = std::max(1, static_cast<int>((m.height + 32) >> 6));
    data->has_kerning = FT_HAS_KERNING(face.get());
    data->face = std::move(face);
    return FontAccess::make(std::move(data));
}

std::unique_ptr<Font> make_builtin_font(std::shared_ptr<RenderContext> context, int pixel_size) {
    pixel_size = std::clamp(pixel_size, 1, MAX_FONT_PIXEL_SIZE);
    auto data = std::make_unique<FontData>(std::move(context), pixel_size);
    // Adding half an em before dividing rounds to the nearest whole factor; sizes below half an em
    // would give 0 and are raised to 1. pixel_size() still reports the requested size, not the
    // scaled one.
    const int k = std::clamp((pixel_size + BUILTIN_EM / 2) / BUILTIN_EM, 1, BUILTIN_MAX_SCALE);
    data->builtin_scale = k;
    data->family = "Built-in Bitmap";
    data->ascender = BUILTIN_ASCENT * k;
    data->line_height = BUILTIN_LINE_HEIGHT * k;
    return FontAccess::make(std::move(data));
}

}  // namespace detail

// ---------------------------------------------------------------------------------------------
// Font

Font::Font(std::unique_ptr<detail::FontData> data) : data_(std::move(data)) {}
Font::~Font() = default;

std::unique_ptr<Font> Font::open(const fs::path& file, int pixel_size, int face_index) {
    // A new context per call, so this font shares no cache with others, apart from a fallback it
    // might load itself.
    auto context = std::make_shared<detail::RenderContext>(detail::CacheLimits{});
    return detail::load_font(std::move(context), file, face_index, pixel_size);
}

std::unique_ptr<Font> Font::builtin(int pixel_size) {
    auto context = std::make_shared<detail::RenderContext>(detail::CacheLimits{});
    return detail::make_builtin_font(std::move(context), pixel_size);
}

std::string Font::family_name() const {
    return data_->family;
}
int Font::pixel_size() const {
    return data_->pixel_size;
}
int Font::face_index() const {
    return data_->face_index;
}
const fs::path& Font::file() const {
    return data_->file;
}
bool Font::is_builtin() const {
    return !data_->face;
}
int Font::ascender() const {
    return data_->ascender;
}
int Font::line_height() const {
    return data_->line_height;
}

// Asks this font's own face only: a character that just the fallback can draw gives false.
bool Font::has_glyph(char32_t cp) const {
    if (!data_->face) {
        return detail::builtin_has_glyph(cp);
    }
    return FT_Get_Char_Index(data_->face.get(), cp) != 0;
}

}  // namespace vt
