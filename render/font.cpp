#include "render/font.hpp"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <opencv2/imgproc.hpp>
#include <system_error>
#include <unordered_map>

#include "render/builtin_font.hpp"
#include "render/font_internal.hpp"

namespace vt {

namespace fs = std::filesystem;

namespace detail {

namespace {

std::atomic<std::uint64_t> next_font_id{1};

// Glyph loading: hinted outlines, so advances and stems sit on whole pixels; embedded bitmaps
// are skipped because they cannot be stroked (a bitmap-only face falls back to them).
constexpr FT_Int32 LOAD_FLAGS = FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP;

// The distance to add to a row pointer to go one row down, whatever the bitmap's flow.
const unsigned char* bitmap_row(const FT_Bitmap& bitmap, unsigned row) {
    const int pitch = bitmap.pitch;
    if (pitch >= 0) {
        return bitmap.buffer + static_cast<std::size_t>(row) * static_cast<unsigned>(pitch);
    }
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
                    const unsigned top = std::max(1, bitmap.num_grays - 1);
                    for (unsigned x = 0; x < bitmap.width; ++x) {
                        dst[x] = static_cast<std::uint8_t>(std::min(255u, src[x] * 255u / top));
                    }
                }
                break;
            case FT_PIXEL_MODE_MONO:
                for (unsigned x = 0; x < bitmap.width; ++x) {
                    dst[x] = (src[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
                }
                break;
            case FT_PIXEL_MODE_BGRA:
                for (unsigned x = 0; x < bitmap.width; ++x) {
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
    FT_Stroker s = nullptr;
    if (FT_Stroker_New(library.get(), &s) == 0) {
        stroker.reset(s);
    }
}

FontData::FontData(std::shared_ptr<RenderContext> ctx, int size)
    : context(std::move(ctx)), id(next_font_id.fetch_add(1)), pixel_size(size) {}

FontData::~FontData() {
    if (context) {
        const std::uint64_t mine = id;
        context->glyphs.erase_if([mine](const GlyphKey& key) { return key.font_id == mine; });
        context->layers.erase_if(
            [mine](const CaptionLayer& layer) { return layer.font_id == mine; });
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
        return info;
    }
    info.glyph = FT_Get_Char_Index(face.get(), cp);
    if (FT_Load_Glyph(face.get(), info.glyph, LOAD_FLAGS) == 0 ||
        FT_Load_Glyph(face.get(), info.glyph, FT_LOAD_DEFAULT) == 0) {
        info.advance = static_cast<std::int32_t>(face->glyph->advance.x);
    }
    return info;
}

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

GlyphPtr FontData::glyph(std::uint32_t glyph_index, int outline) {
    const GlyphKey key{id, glyph_index, outline};
    if (GlyphPtr* hit = context->glyphs.find(key)) {
        return *hit;
    }
    auto made = std::make_shared<const GlyphBitmap>(
        face ? render_glyph(glyph_index, outline) : render_builtin_glyph(glyph_index, outline));
    context->glyphs.insert(key, made, made->bytes() + 64);
    return made;
}

GlyphBitmap FontData::render_glyph(std::uint32_t glyph_index, int outline) {
    GlyphBitmap failed;
    failed.failed = true;
    FT_Face f = face.get();
    if (FT_Load_Glyph(f, glyph_index, LOAD_FLAGS) != 0 &&
        FT_Load_Glyph(f, glyph_index, FT_LOAD_DEFAULT) != 0) {
        return failed;
    }
    FT_Glyph raw = nullptr;
    if (FT_Get_Glyph(f->glyph, &raw) != 0) {
        return failed;
    }
    FtGlyphPtr glyph(raw);
    bool emulate_outline = false;
    if (outline > 0) {
        const bool strokable = glyph->format == FT_GLYPH_FORMAT_OUTLINE && context->stroker;
        const bool has_points =
            strokable && reinterpret_cast<FT_OutlineGlyph>(glyph.get())->outline.n_points > 0;
        if (strokable && has_points) {
            FT_Stroker_Set(context->stroker.get(), static_cast<FT_Fixed>(outline) * 64,
                           FT_STROKER_LINECAP_ROUND, FT_STROKER_LINEJOIN_ROUND, 0);
            FT_Glyph stroked = glyph.get();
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

GlyphBitmap FontData::render_builtin_glyph(std::uint32_t glyph_index, int outline) const {
    const char* rows = builtin_glyph_rows(glyph_index);
    const int k = builtin_scale;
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
    if (FT_Set_Pixel_Sizes(face.get(), 0, static_cast<FT_UInt>(pixel_size)) != 0) {
        return nullptr;
    }
    auto data = std::make_unique<FontData>(std::move(context), pixel_size);
    data->file = file;
    data->family = face->family_name != nullptr ? face->family_name : "";
    const FT_Size_Metrics& m = face->size->metrics;
    data->ascender = static_cast<int>((m.ascender + 63) >> 6);
    data->line_height = std::max(1, static_cast<int>((m.height + 32) >> 6));
    data->has_kerning = FT_HAS_KERNING(face.get());
    data->face = std::move(face);
    return FontAccess::make(std::move(data));
}

std::unique_ptr<Font> make_builtin_font(std::shared_ptr<RenderContext> context, int pixel_size) {
    pixel_size = std::clamp(pixel_size, 1, MAX_FONT_PIXEL_SIZE);
    auto data = std::make_unique<FontData>(std::move(context), pixel_size);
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

bool Font::has_glyph(char32_t cp) const {
    if (!data_->face) {
        return detail::builtin_has_glyph(cp);
    }
    return FT_Get_Char_Index(data_->face.get(), cp) != 0;
}

// ---------------------------------------------------------------------------------------------
// Free functions

int font_pixel_size(int point_size, double scale) {
    if (point_size > 0) {
        return std::min(point_size, MAX_FONT_PIXEL_SIZE);
    }
    const double scaled = BASE_FONT_PIXEL_SIZE * scale;
    if (!std::isfinite(scaled) || scaled < 1.0) {
        return 1;
    }
    if (scaled >= MAX_FONT_PIXEL_SIZE) {
        return MAX_FONT_PIXEL_SIZE;
    }
    return std::max(1, static_cast<int>(std::floor(scaled)));
}

bool looks_latin_only(const fs::path& path) {
    if (path.empty()) {
        return true;
    }
    std::string name = path.filename().string();
    for (char& c : name) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return std::any_of(std::begin(LATIN_ONLY_KEYS), std::end(LATIN_ONLY_KEYS),
                       [&](std::string_view key) { return name.find(key) != std::string::npos; });
}

std::optional<SystemFontFile> system_font_lookup(const std::string& family) {
#ifdef _WIN32
    const fs::path file = fs::path("C:\\Windows\\Fonts") / "arial.ttf";
    std::error_code ec;
    if (fs::is_regular_file(file, ec)) {
        return SystemFontFile{file, 0};
    }
    return std::nullopt;
#else
    // Fontconfig's shared configuration is built on first use; keep callers from two threads
    // from racing through that.
    static std::mutex fontconfig_mutex;
    std::lock_guard lock(fontconfig_mutex);
    FcPattern* pattern = FcPatternCreate();
    if (pattern == nullptr) {
        return std::nullopt;
    }
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (match == nullptr) {
        return std::nullopt;
    }
    std::optional<SystemFontFile> found;
    FcChar8* file = nullptr;
    if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file != nullptr) {
        int index = 0;
        if (FcPatternGetInteger(match, FC_INDEX, 0, &index) != FcResultMatch) {
            index = 0;
        }
        found = SystemFontFile{fs::path(reinterpret_cast<const char*>(file)), index};
    }
    FcPatternDestroy(match);
    return found;
#endif
}

// ---------------------------------------------------------------------------------------------
// FontResolver

struct FontResolver::FaceKey {
    fs::path::string_type path;  // empty for the built-in font
    int face_index = 0;
    int size = 0;
    friend bool operator==(const FaceKey&, const FaceKey&) = default;
};

namespace {
struct FaceKeyHash {
    template <class Key>
    std::size_t operator()(const Key& k) const noexcept {
        return std::hash<fs::path::string_type>{}(k.path) ^
               (static_cast<std::size_t>(k.size) * 0x9E3779B1u) ^
               (static_cast<std::size_t>(k.face_index) << 24);
    }
};
}  // namespace

// Loaded faces by (path, face, size); a null entry records a file that failed to load, so it is
// not retried every frame.
struct FontResolver::FaceCache {
    explicit FaceCache(std::size_t max_faces) : lru(SIZE_MAX, max_faces) {}
    detail::BoundedLru<FaceKey, std::unique_ptr<Font>, FaceKeyHash> lru;
};

FontResolver::FontResolver(FontCatalogue catalogue, fs::path resource_dir)
    : FontResolver(std::move(catalogue), std::move(resource_dir), FontResolverOptions{}) {}

FontResolver::FontResolver(FontCatalogue catalogue, fs::path resource_dir,
                           FontResolverOptions options)
    : catalogue_(std::move(catalogue)),
      resource_dir_(std::move(resource_dir)),
      options_(std::move(options)) {
    detail::CacheLimits limits;
    limits.glyph_bytes = options_.glyph_cache_bytes;
    limits.layer_bytes = options_.layer_cache_bytes;
    limits.layer_entries = options_.layer_cache_entries;
    context_ = std::make_shared<detail::RenderContext>(limits);
    faces_ = std::make_unique<FaceCache>(std::max<std::size_t>(1, options_.max_faces));
}

FontResolver::~FontResolver() = default;
FontResolver::FontResolver(FontResolver&&) noexcept = default;
FontResolver& FontResolver::operator=(FontResolver&&) noexcept = default;

Font& FontResolver::get_font(const FontRequest& request) {
    const int size = font_pixel_size(request.point_size, request.scale);
    if (memo_.font != nullptr && memo_.size == size && memo_.prefer_cjk == request.prefer_cjk &&
        memo_.path == request.font_path.native()) {
        return *memo_.font;
    }
    Font& font = resolve(request, size);
    memo_.font = &font;
    memo_.size = size;
    memo_.prefer_cjk = request.prefer_cjk;
    memo_.path = request.font_path.native();
    return font;
}

Font& FontResolver::resolve(const FontRequest& request, int size) {
    fs::path chosen = request.font_path;
    if (request.prefer_cjk && looks_latin_only(chosen)) {
        if (const fs::path& cjk = cjk_font(); !cjk.empty()) {
            chosen = cjk;
        }
    }
    std::error_code ec;
    if (!chosen.empty() && fs::is_regular_file(chosen, ec)) {
        if (Font* font = load(chosen, 0, size)) {
            return *font;
        }
        return arial_or_builtin(size);
    }
    if (const fs::path& cjk = cjk_font(); !cjk.empty()) {
        if (Font* font = load(cjk, 0, size)) {
            return *font;
        }
    }
    return arial_or_builtin(size);
}

Font& FontResolver::arial_or_builtin(int size) {
    if (!arial_) {
        arial_ = options_.system_lookup ? options_.system_lookup("Arial") : std::nullopt;
    }
    if (*arial_) {
        if (Font* font = load((*arial_)->file, (*arial_)->face_index, size)) {
            return *font;
        }
    }
    const FaceKey key{{}, 0, size};
    if (auto* hit = faces_->lru.find(key); hit != nullptr && *hit) {
        return **hit;
    }
    memo_.font = nullptr;  // an insert may evict the face the memo points at
    auto font = detail::make_builtin_font(context_, size);
    Font& ref = *font;
    faces_->lru.insert(key, std::move(font), 1);
    return ref;
}

Font* FontResolver::load(const fs::path& file, int face_index, int size) {
    const FaceKey key{file.native(), face_index, size};
    if (auto* hit = faces_->lru.find(key)) {
        return hit->get();
    }
    memo_.font = nullptr;  // an insert may evict the face the memo points at
    auto font = detail::load_font(context_, file, face_index, size);
    Font* raw = font.get();
    faces_->lru.insert(key, std::move(font), 1);
    return raw;
}

std::optional<std::string> FontResolver::family_name_of(const fs::path& file, int pixel_size) {
    auto font = detail::load_font(context_, file, 0, pixel_size);
    if (!font || font->family_name().empty()) {
        return std::nullopt;
    }
    return font->family_name();
}

const fs::path& FontResolver::cjk_font() {
    if (!cjk_font_) {
        cjk_font_ = find_cjk_font(catalogue_, resource_dir_);
    }
    return *cjk_font_;
}

FontCacheStats FontResolver::cache_stats() const {
    FontCacheStats stats;
    stats.faces = faces_->lru.size();
    stats.glyphs = context_->glyphs.size();
    stats.glyph_bytes = context_->glyphs.bytes();
    stats.layers = context_->layers.size();
    stats.layer_bytes = context_->layers.bytes();
    return stats;
}

}  // namespace vt
