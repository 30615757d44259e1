/*
 * Turns a font request into a loaded Font, falling back step by step to the built-in bitmap font.
 * get_font() answers a repeat of the last request from a one-entry memo; otherwise resolve()
 * chooses a file and load() takes it from the face cache or from disk. The cache owns the fonts,
 * so a returned reference lasts only until its face is evicted, and the memo is cleared before
 * every insert for that reason. The CJK face and the Arial lookup are worked out once and then
 * kept.
 */
#include "render/font.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <system_error>

#include "base/paths.hpp"
#include "base/strings.hpp"
#include "render/font_internal.hpp"

namespace vt {

namespace fs = std::filesystem;

// A positive point size is used directly as pixels and ignores `scale`; only zero or less lets the
// scale decide.
int font_pixel_size(int point_size, double scale) {
    if (point_size > 0) {
        return std::min(point_size, MAX_FONT_PIXEL_SIZE);
    }
    const double scaled = BASE_FONT_PIXEL_SIZE * scale;
    // NaN, infinity and anything below one pixel become 1. These checks come before the cast
    // because converting a double outside int's range is undefined.
    if (!std::isfinite(scaled) || scaled < 1.0) {
        return 1;
    }
    if (scaled >= MAX_FONT_PIXEL_SIZE) {
        return MAX_FONT_PIXEL_SIZE;
    }
    return std::max(1, static_cast<int>(std::floor(scaled)));
}

bool looks_latin_only(const fs::path& path) {
    // No file counts as Latin-only, so a request without a face that prefers CJK gets the CJK
    // face.
    if (path.empty()) {
        return true;
    }
    const std::string name = ascii_lower(path_to_utf8(path.filename()));
    return std::any_of(std::begin(LATIN_ONLY_KEYS), std::end(LATIN_ONLY_KEYS),
                       [&](std::string_view key) { return name.find(key) != std::string::npos; });
}

struct FontResolver::FaceKey {
    fs::path::string_type path;  // empty for the built-in font
    int face_index = 0;
    int size = 0;
    friend bool operator==(const FaceKey&, const FaceKey&) = default;
};

namespace {
struct FaceKeyHash {
    // Being a template, the hash need not name the resolver's nested key type.
    template <class Key>
    std::size_t operator()(const Key& k) const noexcept {
        // Size and face index are mixed in so that one file's many variants spread out. Collisions
        // are harmless, as equality compares all three fields.
        return std::hash<fs::path::string_type>{}(k.path) ^
               (static_cast<std::size_t>(k.size) * 0x9E3779B1u) ^
               (static_cast<std::size_t>(k.face_index) << 24);
    }
};
}  // namespace

// Loaded faces by (path, face, size); a null entry records a file that failed to load, so it is
// not retried every frame.
struct FontResolver::FaceCache {
    // SIZE_MAX puts the first limit out of reach, leaving the number of faces as the bound.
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
    // At least one face must fit, because arial_or_builtin() returns a reference to a font it has
    // just handed to the cache.
    faces_ = std::make_unique<FaceCache>(std::max<std::size_t>(1, options_.max_faces));
}

FontResolver::~FontResolver() = default;
FontResolver::FontResolver(FontResolver&&) noexcept = default;
FontResolver& FontResolver::operator=(FontResolver&&) noexcept = default;

Font& FontResolver::get_font(const FontRequest& request) {
    const int size = font_pixel_size(request.point_size, request.scale);
    // The paths' own texts: comparing paths themselves would take them apart element by element.
    if (memo_.font != nullptr && memo_.size == size && memo_.prefer_cjk == request.prefer_cjk &&
        memo_.face.index == request.face.index &&
        memo_.face.file.native() == request.face.file.native()) {
        return *memo_.font;
    }
    Font& font = resolve(request, size);
    // Set only after resolve(), which may clear the memo while loading.
    memo_.font = &font;
    memo_.size = size;
    memo_.prefer_cjk = request.prefer_cjk;
    memo_.face = request.face;
    return font;
}

Font& FontResolver::resolve(const FontRequest& request, int size) {
    FontFace chosen = request.face;
    if (request.prefer_cjk && looks_latin_only(chosen.file)) {
        if (const FontFace& cjk = cjk_face(); !cjk.empty()) {
            chosen = cjk;
        }
    }
    std::error_code ec;
    if (!chosen.empty() && fs::is_regular_file(chosen.file, ec)) {
        if (Font* font = load(chosen.file, chosen.index, size)) {
            return *font;
        }
        // A file that exists but does not load goes straight to Arial; the CJK face below is for
        // requests whose file is empty or missing.
        return arial_or_builtin(size);
    }
    if (const FontFace& cjk = cjk_face(); !cjk.empty()) {
        if (Font* font = load(cjk.file, cjk.index, size)) {
            return *font;
        }
    }
    return arial_or_builtin(size);
}

Font& FontResolver::arial_or_builtin(int size) {
    if (!arial_) {
        // The outer optional records that the lookup was made, the inner one its answer. A lookup
        // that finds nothing still fills the outer one and is not repeated.
        arial_ = options_.system_lookup ? options_.system_lookup("Arial") : std::nullopt;
    }
    if (*arial_) {
        if (Font* font = load((*arial_)->file, (*arial_)->index, size)) {
            return *font;
        }
    }
    const FaceKey key{{}, 0, size};
    if (auto* hit = faces_->lru.find(key); hit != nullptr && *hit) {
        return **hit;
    }
    memo_.font = nullptr;  // an insert may evict the face the memo points at
    auto font = detail::make_builtin_font(context_, size);
    if (const FontFace& cjk = cjk_face(); !cjk.empty()) {
        detail::FontAccess::data(*font).fallback_face = cjk;
    }
    // Taken before the move; the Font itself stays at its address when the cache takes over the
    // pointer.
    Font& ref = *font;
    faces_->lru.insert(key, std::move(font), 1);
    return ref;
}

Font* FontResolver::load(const fs::path& file, int face_index, int size) {
    const FaceKey key{file.native(), face_index, size};
    if (auto* hit = faces_->lru.find(key)) {
        // Null here means an earlier load of this key failed, and callers then try their next
        // choice.
        return hit->get();
    }
    memo_.font = nullptr;  // an insert may evict the face the memo points at
    auto font = detail::load_font(context_, file, face_index, size);
    if (font) {
        const FontFace& cjk = cjk_face();
        // The CJK face gets no fallback to itself. Another face of the same file still gets one.
        if (!cjk.empty() && !(cjk.file == file && cjk.index == face_index)) {
            detail::FontAccess::data(*font).fallback_face = cjk;
        }
    }
    Font* raw = font.get();
    faces_->lru.insert(key, std::move(font), 1);
    return raw;
}

std::optional<std::string> FontResolver::family_name_of(const fs::path& file, int pixel_size,
                                                        int face_index) {
    // Loaded outside the face cache and dropped on return, so asking for a name evicts nothing
    // there and leaves the memo alone.
    auto font = detail::load_font(context_, file, face_index, pixel_size);
    if (!font || font->family_name().empty()) {
        return std::nullopt;
    }
    return font->family_name();
}

const FontFace& FontResolver::cjk_face() {
    // The search may open many font files, so its result is kept even when empty.
    if (!cjk_face_) {
        cjk_face_ = find_cjk_face(catalogue_, resource_dir_, options_.chinese_lookup);
    }
    return *cjk_face_;
}

FontCacheStats FontResolver::cache_stats() const {
    FontCacheStats stats;
    // Counts failed loads too, since they hold a null entry in the cache.
    stats.faces = faces_->lru.size();
    stats.glyphs = context_->glyphs.size();
    stats.glyph_bytes = context_->glyphs.bytes();
    stats.layers = context_->layers.size();
    stats.layer_bytes = context_->layers.bytes();
    return stats;
}

}  // namespace vt
