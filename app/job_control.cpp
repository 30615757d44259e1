// Starting and stopping the export job.

#include "app/job_bridge.hpp"
#include "app/video_timestamp_app.hpp"
#include "render/font.hpp"

namespace vt {

VideoTimestampApp::~VideoTimestampApp() = default;

void VideoTimestampApp::start_processing() {}
void VideoTimestampApp::stop_processing() {}
void VideoTimestampApp::_set_buttons_state(bool) {}
void VideoTimestampApp::_publish_settings() {}

}  // namespace vt
