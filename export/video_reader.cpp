/*
 * Delivers a video's frames in order, turned upright, each with its time in seconds. Opening
 * resets all state, then fills the frame list and picture facts; each read pairs the nth decoded
 * frame with the nth listed time, so next_ must advance exactly once per delivered frame. Where
 * the list has no time, the decoder's position is used.
 */
#include "export/video_reader.hpp"

#include <cmath>
#include <opencv2/core.hpp>

#include "base/log.hpp"
#include "base/paths.hpp"
#include "media/media_info.hpp"
#include "media/orientation.hpp"
#include "media/upright_frame.hpp"

namespace vt {

bool VideoReader::open(const std::filesystem::path& path) {
    // Drops the previous file's list and counter first: if reading the new list fails below, list_
    // must be empty rather than stale.
    release();
    if (!capture_.open(path_to_utf8(path), cv::CAP_FFMPEG)) {
        return false;
    }
    try {
        list_ = read_video_frame_list(path);
    } catch (const InputReadError& e) {
        // The decoder's own positions are then all there is.
        log_err("VideoReader: " + std::string(e.what()));
    }
    // The decoder's own turning is switched off because read() turns the frames; with both active
    // they would be turned twice.
    capture_.set(cv::CAP_PROP_ORIENTATION_AUTO, 0);
    info_.turn = upright_turn(capture_.get(cv::CAP_PROP_ORIENTATION_META));
    info_.fps = capture_.get(cv::CAP_PROP_FPS);
    const double count = capture_.get(cv::CAP_PROP_FRAME_COUNT);
    info_.frame_count = (std::isfinite(count) && count > 0) ? static_cast<std::int64_t>(count) : 0;
    const int stored_width = static_cast<int>(capture_.get(cv::CAP_PROP_FRAME_WIDTH));
    const int stored_height = static_cast<int>(capture_.get(cv::CAP_PROP_FRAME_HEIGHT));
    const bool sideways = info_.turn == 90 || info_.turn == 270;
    // Stored 1920x1080 with a turn of 90 is reported as 1080x1920, matching the frames read()
    // hands out.
    info_.width = sideways ? stored_height : stored_width;
    info_.height = sideways ? stored_width : stored_height;
    return true;
}

bool VideoReader::read(cv::Mat& frame, double& seconds) {
    if (info_.turn == 0) {
        if (!capture_.read(frame) || frame.empty()) {
            return false;
        }
    } else {
        if (!capture_.read(stored_) || stored_.empty()) {
            return false;
        }
        orient_upright(stored_, frame, info_.turn);
    }
    const auto n = static_cast<std::size_t>(next_++);
    if (n < list_.times.size()) {
        seconds = list_.times[n];
    } else {
        // The decoder's position is wrong for the frames it drains at the end of a stream with
        // B-frames; it serves only files whose packets carry no times.
        const double ms = capture_.get(cv::CAP_PROP_POS_MSEC);
        seconds = std::isfinite(ms) ? ms / 1000.0 : 0.0;
    }
    return true;
}

std::optional<double> VideoReader::end_of_frames_read() const {
    // next_ counts delivered frames, so after three reads the last one is at index 2. Before the
    // first read, beyond the list or without a positive duration, the end is unknown.
    const auto last = static_cast<std::size_t>(next_);
    if (last == 0 || last > list_.times.size() || list_.durations[last - 1] <= 0) {
        return std::nullopt;
    }
    return list_.times[last - 1] + list_.durations[last - 1];
}

void VideoReader::release() {
    capture_.release();
    stored_.release();
    info_ = {};
    list_ = {};
    next_ = 0;
}

cv::Mat read_first_frame_upright(const std::filesystem::path& path) {
    VideoReader reader;
    cv::Mat frame;
    double seconds = 0;
    if (!reader.open(path) || !reader.read(frame, seconds)) {
        return {};
    }
    return frame;
}

}  // namespace vt
