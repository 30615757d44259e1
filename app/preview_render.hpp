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
//
// Resampling the whole first frame with Lanczos takes longer than a refresh may. With
// exact_in_background() a new first frame or shown size is first resampled bilinearly, which
// is quick, and the Lanczos resampling runs on a worker thread; once it is done, the renderer
// calls back on the UI thread and the next render shows the exact picture. The caption's patch
// is resampled with Lanczos every time either way.
// UI thread only (the worker touches only its own copy of the result).

#include <QImage>
#include <array>
#include <functional>
#include <memory>
#include <opencv2/core.hpp>

#include "app/preview_math.hpp"

namespace vt {

class PreviewRenderer {
public:
    PreviewRenderer();
    ~PreviewRenderer();
    PreviewRenderer(const PreviewRenderer&) = delete;
    PreviewRenderer& operator=(const PreviewRenderer&) = delete;

    // From now on the whole plain frame is resampled exactly on a worker thread, and `ready`
    // runs on the UI thread (through the application's event queue) when that picture can be
    // shown; the caller then renders again. `ready` is never called after the renderer is
    // destroyed. Without this call every render is exact at once.
    void exact_in_background(std::function<void()> ready);
    // True when the plain picture of the last render is the exact (Lanczos) one.
    bool exact() const { return exact_; }
    // Blocks until a resampling running on the worker is done; the next render shows it.
    void wait_for_exact();

    // A copy of `plain` (8-bit BGR) to draw on, in a buffer kept between calls so a refresh
    // allocates nothing. Valid until the next call; the renderer owns it.
    cv::Mat working_copy(const cv::Mat& plain);

    // The shown image of `frame` (8-bit BGR): t.disp_w x t.disp_h window pixels, made at
    // `ratio` device pixels per window pixel (the screen's device pixel ratio: 1.5 at 150 %
    // scaling) and carrying that ratio, so it is painted pixel for pixel on such a screen
    // rather than enlarged (shown_pixels). `plain` is the frame without the caption (the cached
    // first frame) or empty; when `frame` has its size, only the rectangle where they differ is
    // resampled afresh. The image shares its pixels with the renderer until the caller drops
    // it; it is never written again while the caller holds it. Throws std::invalid_argument
    // for a frame that is not 8-bit BGR or a transform that does not fit it.
    QImage render(const cv::Mat& frame, const cv::Mat& plain, const PreviewTransform& t,
                  qreal ratio = 1);

    // Forgets every buffer (the next render resamples the whole frame).
    void clear();

private:
    struct ExactJob;
    // Takes the worker's picture when it is the one for the plain frame on show.
    void adopt_exact();
    // Starts the Lanczos resampling of `plain` to `shown` on the worker.
    void start_exact(const cv::Mat& plain, cv::Size shown, qreal ratio);

    // The plain frame as last resampled: its pixels (kept alive, so a new first frame can never
    // take its address), the shown size, and the image.
    cv::Mat plain_source_;
    cv::Size plain_size_;
    qreal plain_ratio_ = 1;
    QImage plain_image_;
    // Images handed out in turn, so the one on show is never overwritten.
    std::array<QImage, 2> buffers_;
    cv::Mat work_;
    bool exact_ = false;
    std::shared_ptr<std::function<void()>> ready_;  // null: resample exactly at once
    std::shared_ptr<ExactJob> job_;                 // the resampling on the worker, if any
};

// The pixels of the shown image for `t` at `ratio` device pixels per window pixel:
// t.disp_w x t.disp_h times the ratio, rounded, at least 1 (a ratio that is not positive
// counts as 1).
cv::Size shown_pixels(const PreviewTransform& t, qreal ratio);

// Where `frame` differs from `plain` (same size and type), as a rectangle; empty when nowhere.
cv::Rect changed_rect(const cv::Mat& frame, const cv::Mat& plain);

// The rectangle of the resampled image (`shown` pixels, from `source` pixels) whose Lanczos
// taps reach into the source rectangle `changed`; empty when `changed` is.
cv::Rect resampled_reach(const cv::Rect& changed, cv::Size source, cv::Size shown);

}  // namespace vt
