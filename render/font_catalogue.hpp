#pragma once
// (temporary: replaced by the real catalogue)
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>
namespace vt {
class FontCatalogue {
public:
    bool add(std::string name, std::filesystem::path path) {
        if (find(name)) return false;
        entries_.emplace_back(std::move(name), std::move(path));
        return true;
    }
    const std::filesystem::path* find(std::string_view name) const {
        for (auto& e : entries_) if (e.first == name) return &e.second;
        return nullptr;
    }
    const std::vector<std::pair<std::string, std::filesystem::path>>& entries() const { return entries_; }
    bool empty() const { return entries_.empty(); }
    std::size_t size() const { return entries_.size(); }
private:
    std::vector<std::pair<std::string, std::filesystem::path>> entries_;
};
inline FontCatalogue scan_fonts_including_appdir(const std::filesystem::path&) { return {}; }
inline std::filesystem::path pick_default_font(const FontCatalogue&, const std::filesystem::path&) { return {}; }
inline std::filesystem::path find_cjk_font(const FontCatalogue&, const std::filesystem::path&) { return {}; }
inline bool contains_cjk(std::string_view) { return false; }
}
