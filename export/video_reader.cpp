#include "export/video_reader.hpp"

#include <cmath>
#include <opencv2/core.hpp>

#include "base/paths.hpp"
#include "media/upright_frame.hpp"

namespace vt {

bool VideoReader::open(const std::filesystem::path& path, const VideoFacts& facts) {
    release();
    if (!capture_.open(path_to_utf8(path), cv::CAP_FFMPEG)) {
        return false;
    }
    capture_.set(cv::CAP_PROP_ORIENTATION_AUTO, 0);
    turn_ = facts.turn();
    times_ = facts.frames.times;
    durations_ = facts.frames.durations;
    return true;
}

bool VideoReader::read(cv::Mat& frame, double& seconds) {
    if (turn_ == 0) {
        if (!capture_.read(frame) || frame.empty()) {
            return false;
        }
    } else {
        if (!capture_.read(stored_) || stored_.empty()) {
            return false;
        }
        orient_upright(stored_, frame, turn_);
    }
    const auto n = static_cast<std::size_t>(next_++);
    if (n < times_.size()) {
        seconds = times_[n];
    } else {
        // The decoder's position is wrong for the frames it drains at the end of a stream with
        // B-frames; it serves only files whose packets carry no times.
        const double ms = capture_.get(cv::CAP_PROP_POS_MSEC);
        seconds = std::isfinite(ms) ? ms / 1000.0 : 0.0;
    }
    return true;
}

std::optional<double> VideoReader::end_of_frames_read() const {
    const auto last = static_cast<std::size_t>(next_);
    if (last == 0 || last > times_.size() || durations_[last - 1] <= 0) {
        return std::nullopt;
    }
    return times_[last - 1] + durations_[last - 1];
}

void VideoReader::release() {
    capture_.release();
    stored_.release();
    turn_ = 0;
    times_.clear();
    durations_.clear();
    next_ = 0;
}

}  // namespace vt
