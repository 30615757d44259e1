#include "export/video_reader.hpp"

#include <cmath>
#include <opencv2/core.hpp>

#include "base/paths.hpp"

namespace vt {

int upright_turn(double display_rotation) {
    if (!std::isfinite(display_rotation)) {
        return 0;
    }
    const long degrees = std::lround(display_rotation);
    if (std::abs(static_cast<double>(degrees) - display_rotation) > 0.5 || degrees % 90 != 0) {
        return 0;
    }
    // The display matrix turns the stored picture counter-clockwise by its angle; a clockwise
    // turn by the rest of the circle does the same.
    const long ccw = ((degrees % 360) + 360) % 360;
    return static_cast<int>((360 - ccw) % 360);
}

void orient_upright(const cv::Mat& stored, cv::Mat& upright, int turn) {
    switch (turn) {
        case 90:
            cv::rotate(stored, upright, cv::ROTATE_90_CLOCKWISE);
            break;
        case 180:
            cv::rotate(stored, upright, cv::ROTATE_180);
            break;
        case 270:
            cv::rotate(stored, upright, cv::ROTATE_90_COUNTERCLOCKWISE);
            break;
        default:
            upright = stored;
            break;
    }
}

bool VideoReader::open(const std::filesystem::path& path) {
    release();
    if (!capture_.open(path_to_utf8(path), cv::CAP_FFMPEG)) {
        return false;
    }
    capture_.set(cv::CAP_PROP_ORIENTATION_AUTO, 0);
    info_.turn = upright_turn(capture_.get(cv::CAP_PROP_ORIENTATION_META));
    info_.fps = capture_.get(cv::CAP_PROP_FPS);
    const double count = capture_.get(cv::CAP_PROP_FRAME_COUNT);
    info_.frame_count = (std::isfinite(count) && count > 0) ? static_cast<std::int64_t>(count) : 0;
    const int stored_width = static_cast<int>(capture_.get(cv::CAP_PROP_FRAME_WIDTH));
    const int stored_height = static_cast<int>(capture_.get(cv::CAP_PROP_FRAME_HEIGHT));
    const bool sideways = info_.turn == 90 || info_.turn == 270;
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
    const double ms = capture_.get(cv::CAP_PROP_POS_MSEC);
    seconds = std::isfinite(ms) ? ms / 1000.0 : 0.0;
    return true;
}

void VideoReader::release() {
    capture_.release();
    stored_.release();
    info_ = {};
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
