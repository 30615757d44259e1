#pragma once
// (temporary: replaced by the real drawing)
#include <opencv2/core.hpp>
#include <string_view>
#include "base/types.hpp"
#include "render/font.hpp"
namespace vt {
inline void draw_text(cv::Mat&, std::string_view, IntPair, Font&, int, Bgr, Bgr, int) {}
inline IntPair measure_text(std::string_view, Font&, int) { return {}; }
inline int clamp_jagged(int v) { return v < 0 ? 0 : v > 10 ? 10 : v; }
}
