/*
 * Turns a picture clockwise through the matching cv::rotate code; 270 becomes one
 * counter-clockwise quarter, and an angle not listed, such as 45, is handled like 0.
 */
#include "media/upright_frame.hpp"

namespace vt {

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

}  // namespace vt
