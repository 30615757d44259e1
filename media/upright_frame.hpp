#pragma once
// Turning a decoded picture upright (the OpenCV half of the orientation helpers, in its own
// library so that the media facts stay free of OpenCV).

#include <opencv2/core.hpp>

namespace vt {

// `stored` turned clockwise by `turn` degrees (0, 90, 180, 270; see upright_turn) into
// `upright`. With turn 0 `upright` shares `stored`'s pixels. `upright` must not be `stored`.
void orient_upright(const cv::Mat& stored, cv::Mat& upright, int turn);

}  // namespace vt
