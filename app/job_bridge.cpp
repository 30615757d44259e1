/*
 * Each observer call is packed into a closure with its own copy of the report, queued through
 * calls_, and later run against the matching function in reports_.
 */
#include "app/job_bridge.hpp"

#include <algorithm>

namespace vt {

void JobBridge::post(std::function<void()> call) {
    calls_.post(std::move(call));
}

void JobBridge::on_running(bool running) {
    post([this, running] { reports_.running(running); });
}

void JobBridge::on_progress(int percent) {
    // Out-of-range values are pinned: 104 becomes 100, -3 becomes 0.
    const int value = std::clamp(percent, 0, 100);
    post([this, value] { reports_.progress(value); });
}

void JobBridge::on_progress_sample(const ProgressSample& sample) {
    post([this, sample] { reports_.sample(sample); });
}

void JobBridge::on_message(const UserMessage& message) {
    post([this, message] { reports_.message(message); });
}

}  // namespace vt
