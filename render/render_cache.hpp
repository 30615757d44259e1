#pragma once
// The keyed, bounded caches behind font resolution and caption drawing (library internal).
// Every cache has one key type, a byte budget and an entry limit; the least recently used
// entries go first. Nothing here is synchronised: a context belongs to one thread at a time.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/types.hpp"
#include "render/freetype_handles.hpp"

namespace vt::detail {

// Least-recently-used map with a byte budget and an entry limit.
template <class Key, class Value, class Hash = std::hash<Key>>
class BoundedLru {
public:
    BoundedLru(std::size_t max_bytes, std::size_t max_entries)
        : max_bytes_(max_bytes), max_entries_(max_entries) {}

    // The value for `key`, now the most recently used; nullptr when absent.
    Value* find(const Key& key) {
        const auto it = index_.find(key);
        if (it == index_.end()) {
            return nullptr;
        }
        order_.splice(order_.begin(), order_, it->second);
        return &it->second->value;
    }

    // Stores `value` (costing `bytes`) and trims the oldest entries to the limits. An entry that
    // alone exceeds the budget is not kept; returns false then.
    bool insert(const Key& key, Value value, std::size_t bytes) {
        erase(key);
        if (bytes > max_bytes_ || max_entries_ == 0) {
            return false;
        }
        order_.push_front(Node{key, std::move(value), bytes});
        index_.emplace(key, order_.begin());
        bytes_ += bytes;
        while (bytes_ > max_bytes_ || order_.size() > max_entries_) {
            pop_oldest();
        }
        return true;
    }

    void erase(const Key& key) {
        const auto it = index_.find(key);
        if (it != index_.end()) {
            bytes_ -= it->second->bytes;
            order_.erase(it->second);
            index_.erase(it);
        }
    }

    template <class Predicate>
    void erase_if(Predicate predicate) {
        for (auto it = order_.begin(); it != order_.end();) {
            if (predicate(it->key)) {
                bytes_ -= it->bytes;
                index_.erase(it->key);
                it = order_.erase(it);
            } else {
                ++it;
            }
        }
    }

    std::size_t bytes() const { return bytes_; }
    std::size_t size() const { return order_.size(); }

private:
    struct Node {
        Key key;
        Value value;
        std::size_t bytes;
    };

    void pop_oldest() {
        const Node& last = order_.back();
        bytes_ -= last.bytes;
        index_.erase(last.key);
        order_.pop_back();
    }

    std::size_t max_bytes_;
    std::size_t max_entries_;
    std::size_t bytes_ = 0;
    std::list<Node> order_;
    std::unordered_map<Key, typename std::list<Node>::iterator, Hash> index_;
};

// A coverage mask (0..255) of one glyph, placed relative to the pen on the baseline: its
// top-left pixel lies at (pen_x + left, baseline - top). `failed` marks a glyph FreeType could
// not load or render; it is cached like any other so it is not retried every frame.
struct GlyphBitmap {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;  // width * height, rows top to bottom
    bool failed = false;

    bool empty() const { return width <= 0 || height <= 0; }
    std::size_t bytes() const { return sizeof(GlyphBitmap) + pixels.size(); }
};
using GlyphPtr = std::shared_ptr<const GlyphBitmap>;

// A glyph mask: which font (face and size), which glyph, which outline width (0 = the fill).
struct GlyphKey {
    std::uint64_t font_id = 0;
    std::uint32_t glyph = 0;
    std::int32_t outline = 0;
    friend bool operator==(const GlyphKey&, const GlyphKey&) = default;
};
struct GlyphKeyHash {
    std::size_t operator()(const GlyphKey& k) const noexcept {
        std::uint64_t h = k.font_id * 0x9E3779B97F4A7C15ULL;
        h ^= (static_cast<std::uint64_t>(k.glyph) << 20) ^ static_cast<std::uint32_t>(k.outline);
        h *= 0xBF58476D1CE4E5B9ULL;
        return static_cast<std::size_t>(h ^ (h >> 31));
    }
};

// One pixel of a finished caption layer, ready to blend: the colour already weighted by its
// coverage (8.8 fixed point per channel) and the share of the frame that shows through
// (0..65535 of 65536; 65535 marks a transparent pixel, which the blend skips).
struct LayerPixel {
    std::uint16_t b = 0;
    std::uint16_t g = 0;
    std::uint16_t r = 0;
    std::uint16_t through = 65535;
};

// What a caption layer is drawn with besides its text: which font (face and size), the outline
// width, the colours and the pixel-block size.
struct LayerLook {
    std::uint64_t font_id = 0;
    int stroke_w = 0;
    Bgr color;
    Bgr stroke;
    int jagged = 0;
    friend bool operator==(const LayerLook&, const LayerLook&) = default;
};

// A caption layer's key: its text, viewed so that a lookup copies nothing, and its look.
struct LayerKey {
    std::string_view text;
    LayerLook look;
    friend bool operator==(const LayerKey&, const LayerKey&) = default;
};

// A drawn caption: the visible top-left part (built_w x built_h) of a layer of
// layer_w x layer_h, after the pixel-block effect, with each row's non-transparent span.
struct CaptionLayer {
    std::string text;
    LayerLook look;

    int layer_w = 0;
    int layer_h = 0;
    int built_w = 0;
    int built_h = 0;
    std::vector<LayerPixel> pixels;              // built_w * built_h
    std::vector<std::pair<int, int>> row_spans;  // [begin, end) per built row

    std::size_t bytes() const {
        return sizeof(CaptionLayer) + text.size() + pixels.size() * sizeof(LayerPixel) +
               row_spans.size() * sizeof(row_spans[0]);
    }
    LayerKey key() const { return {text, look}; }
};

// A few recent caption layers. A running clock makes a new caption every second (or frame), so
// the list is short and bounded by bytes; looking up compares the text without copying it.
class LayerCache {
public:
    LayerCache(std::size_t max_bytes, std::size_t max_entries)
        : max_bytes_(max_bytes), max_entries_(max_entries) {}

    std::shared_ptr<const CaptionLayer> find(const LayerKey& key) {
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            if (entries_[i]->key() == key) {
                if (i != 0) {
                    std::rotate(entries_.begin(), entries_.begin() + static_cast<long>(i),
                                entries_.begin() + static_cast<long>(i) + 1);
                }
                return entries_.front();
            }
        }
        return nullptr;
    }

    // Keeps `layer` as the most recent, replacing an entry with the same key.
    void insert(std::shared_ptr<const CaptionLayer> layer) {
        const CaptionLayer& n = *layer;
        erase_if([key = n.key()](const CaptionLayer& e) { return e.key() == key; });
        if (n.bytes() > max_bytes_ || max_entries_ == 0) {
            return;
        }
        bytes_ += n.bytes();
        entries_.insert(entries_.begin(), std::move(layer));
        while (bytes_ > max_bytes_ || entries_.size() > max_entries_) {
            bytes_ -= entries_.back()->bytes();
            entries_.pop_back();
        }
    }

    template <class Predicate>
    void erase_if(Predicate predicate) {
        for (auto it = entries_.begin(); it != entries_.end();) {
            if (predicate(**it)) {
                bytes_ -= (*it)->bytes();
                it = entries_.erase(it);
            } else {
                ++it;
            }
        }
    }

    std::size_t bytes() const { return bytes_; }
    std::size_t size() const { return entries_.size(); }

private:
    std::size_t max_bytes_;
    std::size_t max_entries_;
    std::size_t bytes_ = 0;
    std::vector<std::shared_ptr<const CaptionLayer>> entries_;  // most recent first
};

// Budgets of the caches one resolver (or one standalone font) owns.
struct CacheLimits {
    std::size_t glyph_bytes = 32u << 20;
    std::size_t glyph_entries = 16384;
    std::size_t layer_bytes = 16u << 20;
    std::size_t layer_entries = 8;
};

// What every font loaded by one resolver shares: the FreeType library, a stroker, and the glyph
// and layer caches. Kept alive by each font and by the resolver.
struct RenderContext {
    explicit RenderContext(const CacheLimits& limits);

    FtLibraryPtr library;
    FtStrokerPtr stroker;
    BoundedLru<GlyphKey, GlyphPtr, GlyphKeyHash> glyphs;
    LayerCache layers;
};

}  // namespace vt::detail
