#pragma once
// Turning a frame into the preview's shown image: Lanczos resampling to the size the preview
// transform gives, and conversion from BGR to the canvas's RGB pixel format.
//
// A refresh draws the caption into a copy of the same first frame every time, so all but the
// caption's neighbourhood is the same picture as before. The renderer keeps the plain first
// frame resampled once and, for a frame that differs from it only in a rectangle, resamples
// just that rectangle's reach and patches it in. The result matches resampling the whole
// frame: outside the patch exactly, inside it to one level (float rounding of the sample
// positions).
// UI thread only.

#include <QImage>
#include <array>
#include <opencv2/core.hpp>

#include "app/preview_math.hpp"

namespace vt {

class PreviewRenderer {
public:
    // A copy of `plain` (8-bit BGR) to draw on, in a buffer kept between calls so a refresh
    // allocates nothing. Valid until the next call; the renderer owns it.
    cv::Mat working_copy(const cv::Mat& plain);

    // The shown image of `frame` (8-bit BGR) at t.disp_w x t.disp_h. `plain` is the frame
    // without the caption (the cached first frame) or empty; when `frame` has its size, only
    // the rectangle where they differ is resampled afresh. The image shares its pixels with the
    // renderer until the caller drops it; it is never written again while the caller holds it.
    // Throws std::invalid_argument for a frame that is not 8-bit BGR or a transform that does
    // not fit it.
    QImage render(const cv::Mat& frame, const cv::Mat& plain, const PreviewTransform& t);

    // Forgets every buffer (the next render resamples the whole frame).
    void clear();

private:
    // The plain frame as last resampled: its pixels (kept alive, so a new first frame can never
    // take its address), the shown size, and the image.
    cv::Mat plain_source_;
    cv::Size plain_size_;
    QImage plain_image_;
    // Images handed out in turn, so the one on show is never overwritten.
    std::array<QImage, 2> buffers_;
    cv::Mat work_;
};

// Where `frame` differs from `plain` (same size and type), as a rectangle; empty when nowhere.
cv::Rect changed_rect(const cv::Mat& frame, const cv::Mat& plain);

// The rectangle of the resampled image (`shown` pixels, from `source` pixels) whose Lanczos
// taps reach into the source rectangle `changed`; empty when `changed` is.
cv::Rect resampled_reach(const cv::Rect& changed, cv::Size source, cv::Size shown);

}  // namespace vt
