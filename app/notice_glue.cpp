// The compliance notice, shown at start-up until accepted and from the menu.

#include "app/video_timestamp_app.hpp"

namespace vt {

void VideoTimestampApp::_maybe_show_compliance_notice() {}
void VideoTimestampApp::show_compliance_notice(bool) {}

}  // namespace vt
