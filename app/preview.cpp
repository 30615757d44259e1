// The preview window.

#include "app/video_timestamp_app.hpp"

namespace vt {

void VideoTimestampApp::open_preview_window() {}
void VideoTimestampApp::_close_preview_window() {}
void VideoTimestampApp::_apply_window_geometry() {}
void VideoTimestampApp::_on_win_size_change() {}
void VideoTimestampApp::_on_win_zoom_change(double) {}
void VideoTimestampApp::update_preview() {}
cv::Mat VideoTimestampApp::_get_preview_frame() { return {}; }
void VideoTimestampApp::_render_to_win_canvas(const cv::Mat&) {}
void VideoTimestampApp::_on_preview_mouse_down(int, int) {}
void VideoTimestampApp::_on_preview_mouse_drag(int, int) {}
void VideoTimestampApp::_on_preview_mouse_up() {}
void VideoTimestampApp::on_position_mode_change() {}
void VideoTimestampApp::_apply_position_preset(bool) {}

}  // namespace vt
