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

double VideoReader::time_of_next() const {
    const auto n = static_cast<std::size_t>(next_);
    if (n < times_.size()) {
        return times_[n];
    }
    // The decoder's position is wrong for the frames it drains at the end of a stream with
    // B-frames; it serves only files whose packets carry no times.
    const double ms = capture_.get(cv::CAP_PROP_POS_MSEC);
    return std::isfinite(ms) ? ms / 1000.0 : 0.0;
}

bool VideoReader::read(cv::Mat& frame, double& seconds) {
    cv::Mat& target = turn_ == 0 ? frame : stored_;
    if (grabbed_) {
        grabbed_ = false;
        if (!capture_.retrieve(target) || target.empty()) {
            return false;
        }
        seconds = grabbed_time_;
    } else {
        if (!capture_.read(target) || target.empty()) {
            return false;
        }
        seconds = time_of_next();
    }
    if (turn_ != 0) {
        orient_upright(stored_, frame, turn_);
    }
    if (next_++ == 0) {
        first_time_ = seconds;
    }
    return true;
}

std::optional<double> VideoReader::skip_to(double seconds) {
    // Times a hair before the point count as on it: the point is usually a frame's own time,
    // written as a decimal.
    constexpr double SLACK = 1e-4;
    for (;;) {
        if (!capture_.grab()) {
            return std::nullopt;
        }
        const double t = time_of_next();
        if (next_ == 0) {
            first_time_ = t;
        }
        if (t - first_time_ >= seconds - SLACK) {
            grabbed_ = true;
            grabbed_time_ = t;
            return t - first_time_;
        }
        ++next_;
    }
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
    first_time_ = 0;
    grabbed_ = false;
    times_.clear();
    durations_.clear();
    next_ = 0;
}

}  // namespace vt
