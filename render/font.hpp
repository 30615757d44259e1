#pragma once
// (temporary: replaced by the real resolver)
#include <filesystem>
#include <optional>
#include <string>
#include "render/font_catalogue.hpp"
namespace vt {
class Font { public: std::string family_name() const { return {}; } int pixel_size() const { return 32; } };
struct FontRequest { int point_size = 0; double scale = 1.0; std::filesystem::path font_path; bool prefer_cjk = false; };
class FontResolver {
public:
    FontResolver(FontCatalogue, std::filesystem::path) {}
    Font& get_font(const FontRequest&) { return font_; }
private:
    Font font_;
};
}
