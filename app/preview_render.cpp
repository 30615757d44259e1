#include "app/preview_render.hpp"

#include <QThreadPool>
#include <QtEndian>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <future>
#include <numeric>
#include <opencv2/imgproc.hpp>
#include <stdexcept>

#include "app/ui_calls.hpp"
#include "base/thread_handoff.hpp"

namespace vt {
namespace {

// What the pooled drawing of an exact picture is handed over by (thread_handoff.hpp).
const char exact_handoff_token = 0;

// 0xffRRGGBB words are B, G, R, 255 in memory on little-endian machines: one conversion from
// BGR, and the canvas paints them without converting again.
constexpr bool LITTLE_ENDIAN_HOST = Q_BYTE_ORDER == Q_LITTLE_ENDIAN;
constexpr QImage::Format SHOWN_FORMAT =
    LITTLE_ENDIAN_HOST ? QImage::Format_RGB32 : QImage::Format_RGB888;
constexpr int SHOWN_CV_TYPE = LITTLE_ENDIAN_HOST ? CV_8UC4 : CV_8UC3;
constexpr int TO_SHOWN = LITTLE_ENDIAN_HOST ? cv::COLOR_BGR2BGRA : cv::COLOR_BGR2RGB;

// A Lanczos-4 sample at source position u takes the pixels floor(u) - 3 .. floor(u) + 4.
constexpr int TAPS_BEFORE = 3;
constexpr int TAPS_AFTER = 4;

QImage new_image(cv::Size size, qreal ratio) {
    QImage image(size.width, size.height, SHOWN_FORMAT);
    if (image.isNull()) {
        throw std::bad_alloc();
    }
    // Set while nobody shares the image: on a shared one it would copy the pixels.
    image.setDevicePixelRatio(ratio);
    return image;
}

// The image's pixels as a matrix (no copy).
cv::Mat pixels_of(QImage& image) {
    return cv::Mat(image.height(), image.width(), SHOWN_CV_TYPE, image.bits(),
                   static_cast<std::size_t>(image.bytesPerLine()));
}

// Converts BGR pixels into `target`, which must keep its memory (it is an image's).
void convert_into(const cv::Mat& bgr, cv::Mat target) {
    const uchar* const memory = target.data;
    cv::cvtColor(bgr, target, TO_SHOWN);
    if (target.data != memory) {
        throw std::logic_error("preview conversion did not write into the image");
    }
}

// Source pixels per shown pixel, computed as cv::resize computes it, so positions agree.
double source_step(int source, int shown) {
    return 1.0 / (static_cast<double>(shown) / source);
}

void resample_whole(const cv::Mat& frame, QImage& image) {
    const cv::Mat target = pixels_of(image);
    if (frame.size() == target.size()) {
        convert_into(frame, target);
        return;
    }
    // Channels are resampled one by one, so converting after resampling gives the same
    // pixels while converting far fewer of them.
    cv::Mat resized;
    cv::resize(frame, resized, target.size(), 0, 0, cv::INTER_LANCZOS4);
    convert_into(resized, target);
}

// Along one axis of `source` pixels shown as `shown` pixels: a stretch of the shown image that
// holds [lo, hi) with room for the Lanczos taps on both sides, starting and ending where a
// shown pixel edge meets a source pixel edge (so resampling just the stretch puts every sample
// where resampling the whole line does), and the source stretch it comes from.
struct Stretch {
    int shown0, shown1;
    int source0, source1;
};

Stretch aligned_stretch(int lo, int hi, int source, int shown) {
    const int g = std::gcd(source, shown);
    const long long p = source / g;  // source pixels ...
    const int q = shown / g;         // ... per this many shown pixels
    // Beyond this many shown pixels from [lo, hi) no tap of a sample in it is read.
    const int margin =
        static_cast<int>(std::ceil((TAPS_AFTER + 1) * static_cast<double>(shown) / source)) + 1;
    int a = std::max(0, lo - margin);
    a -= a % q;
    int b = std::min(shown, hi + margin);
    b = std::min(shown, (b + q - 1) / q * q);
    return {a, b, static_cast<int>(a * p / q), static_cast<int>(b * p / q)};
}

// Resamples the part `reach` of the shown image from `frame` into `image`. The part is cut from
// a resampling of a grid-aligned stretch around it, which takes the same source pixels with
// the same weights as resampling the whole frame; only the float rounding of the positions can
// differ, by a level at most.
void resample_part(const cv::Mat& frame, const cv::Rect& reach, QImage& image) {
    const cv::Mat target = pixels_of(image)(reach);
    const cv::Size shown(image.width(), image.height());
    if (frame.size() == shown) {
        convert_into(frame(reach), target);
        return;
    }
    const Stretch x = aligned_stretch(reach.x, reach.x + reach.width, frame.cols, shown.width);
    const Stretch y = aligned_stretch(reach.y, reach.y + reach.height, frame.rows, shown.height);
    const cv::Mat source =
        frame(cv::Rect(x.source0, y.source0, x.source1 - x.source0, y.source1 - y.source0));
    cv::Mat part;
    cv::resize(source, part, cv::Size(x.shown1 - x.shown0, y.shown1 - y.shown0), 0, 0,
               cv::INTER_LANCZOS4);
    convert_into(part(cv::Rect(reach.x - x.shown0, reach.y - y.shown0, reach.width, reach.height)),
                 target);
}

// A quick stand-in for resample_whole while the exact picture is being made: bilinear, a few
// milliseconds even for 1080p.
void resample_quickly(const cv::Mat& frame, QImage& image) {
    const cv::Mat target = pixels_of(image);
    if (frame.size() == target.size()) {
        convert_into(frame, target);
        return;
    }
    cv::Mat resized;
    cv::resize(frame, resized, target.size(), 0, 0, cv::INTER_LINEAR);
    convert_into(resized, target);
}

}  // namespace

// One exact resampling on the worker: what it was asked for, and its picture when done.
struct PreviewRenderer::ExactJob {
    cv::Mat source;  // shares the plain frame's pixels, which nobody writes while shown
    cv::Size shown;
    qreal ratio = 1;
    std::shared_future<QImage> image;
};

PreviewRenderer::PreviewRenderer() = default;

PreviewRenderer::~PreviewRenderer() {
    // The worker owns what it writes; only the source pixels are shared, so let it finish.
    wait_for_exact();
}

void PreviewRenderer::exact_in_background(std::function<void()> ready) {
    ready_ = std::make_shared<std::function<void()>>(std::move(ready));
}

void PreviewRenderer::wait_for_exact() {
    if (job_) {
        job_->image.wait();
    }
}

void PreviewRenderer::adopt_exact() {
    if (!job_ || job_->image.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
        return;
    }
    if (job_->source.data == plain_source_.data && job_->source.size() == plain_source_.size() &&
        job_->shown == plain_size_ && job_->ratio == plain_ratio_) {
        plain_image_ = job_->image.get();
        exact_ = true;
    }
    job_.reset();
}

cv::Rect changed_rect(const cv::Mat& frame, const cv::Mat& plain) {
    const std::size_t pixel = frame.elemSize();
    const std::size_t row_bytes = static_cast<std::size_t>(frame.cols) * pixel;
    int top = -1;
    int bottom = -1;
    std::size_t left = SIZE_MAX;
    std::size_t right = 0;
    for (int y = 0; y < frame.rows; ++y) {
        const uchar* a = frame.ptr<uchar>(y);
        const uchar* b = plain.ptr<uchar>(y);
        if (std::memcmp(a, b, row_bytes) == 0) {
            continue;
        }
        std::size_t l = 0;
        while (a[l] == b[l]) {
            ++l;
        }
        std::size_t r = row_bytes - 1;
        while (a[r] == b[r]) {
            --r;
        }
        left = std::min(left, l / pixel);
        right = std::max(right, r / pixel);
        if (top < 0) {
            top = y;
        }
        bottom = y;
    }
    if (top < 0) {
        return {};
    }
    return {static_cast<int>(left), top, static_cast<int>(right - left + 1), bottom - top + 1};
}

cv::Rect resampled_reach(const cv::Rect& changed, cv::Size source, cv::Size shown) {
    if (changed.empty()) {
        return {};
    }
    // A shown pixel whose source position is u takes floor(u) - 3 .. floor(u) + 4, so it
    // reaches [c0, c1) only when c0 - 5 < u < c1 + 3; one pixel more on each side for rounding.
    auto span = [](int c0, int c1, int src, int dst) {
        const double s = source_step(src, dst);
        const int lo = static_cast<int>(std::floor((c0 - TAPS_AFTER - 0.5) / s - 0.5)) - 1;
        const int hi = static_cast<int>(std::ceil((c1 + TAPS_BEFORE + 0.5) / s - 0.5)) + 1;
        return std::pair{std::clamp(lo, 0, dst), std::clamp(hi, 0, dst)};
    };
    const auto [x0, x1] = span(changed.x, changed.x + changed.width, source.width, shown.width);
    const auto [y0, y1] = span(changed.y, changed.y + changed.height, source.height, shown.height);
    if (x1 <= x0 || y1 <= y0) {
        return {};
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

cv::Mat PreviewRenderer::working_copy(const cv::Mat& plain) {
    plain.copyTo(work_);
    return work_;
}

cv::Size shown_pixels(const PreviewTransform& t, qreal ratio) {
    if (!(ratio > 0) || ratio == 1) {
        return {t.disp_w, t.disp_h};
    }
    return {std::max(1, static_cast<int>(std::lround(t.disp_w * ratio))),
            std::max(1, static_cast<int>(std::lround(t.disp_h * ratio)))};
}

QImage PreviewRenderer::render(const cv::Mat& frame, const cv::Mat& plain,
                               const PreviewTransform& t, qreal ratio) {
    if (frame.empty() || frame.type() != CV_8UC3) {
        throw std::invalid_argument("preview frame must be a non-empty 8-bit BGR image");
    }
    if (t.video_w != frame.cols || t.video_h != frame.rows || t.disp_w <= 0 || t.disp_h <= 0) {
        throw std::invalid_argument("preview transform does not fit the frame");
    }
    if (!(ratio > 0)) {
        ratio = 1;
    }
    const cv::Size shown = shown_pixels(t, ratio);
    if (plain.size() != frame.size() || plain.type() != frame.type()) {
        QImage image = new_image(shown, ratio);
        resample_whole(frame, image);
        return image;
    }
    if (plain_source_.data != plain.data || plain_source_.size() != plain.size() ||
        plain_size_ != shown || plain_ratio_ != ratio || plain_image_.isNull()) {
        plain_source_ = plain;
        plain_size_ = shown;
        plain_ratio_ = ratio;
        plain_image_ = new_image(shown, ratio);
        buffers_ = {};
        if (ready_ && plain.size() != shown) {
            resample_quickly(plain, plain_image_);
            exact_ = false;
            start_exact(plain, shown, ratio);
        } else {
            resample_whole(plain, plain_image_);
            exact_ = true;
        }
    } else if (!exact_) {
        adopt_exact();
    }
    const cv::Rect reach = resampled_reach(changed_rect(frame, plain), frame.size(), shown);
    if (reach.empty()) {
        return plain_image_;
    }
    // A buffer nobody else holds any more (the one before the image on show), else a new one.
    QImage* out = nullptr;
    for (auto& b : buffers_) {
        if (!b.isNull() && b.isDetached()) {
            out = &b;
            break;
        }
    }
    if (!out) {
        buffers_[1] = buffers_[0];
        buffers_[0] = new_image(shown, ratio);
        out = &buffers_[0];
    }
    std::memcpy(out->bits(), plain_image_.constBits(),
                static_cast<std::size_t>(plain_image_.sizeInBytes()));
    resample_part(frame, reach, *out);
    return *out;
}

void PreviewRenderer::start_exact(const cv::Mat& plain, cv::Size shown, qreal ratio) {
    auto task = std::make_shared<std::packaged_task<QImage()>>([plain, shown, ratio] {
        QImage image = new_image(shown, ratio);
        resample_whole(plain, image);
        return image;
    });
    auto job = std::make_shared<ExactJob>();
    job->source = plain;
    job->shown = shown;
    job->ratio = ratio;
    job->image = task->get_future().share();
    job_ = job;
    std::weak_ptr<std::function<void()>> ready = ready_;
    // Back on the UI thread through the application's calls, which outlive every window.
    UiCalls* back = &application_calls();
    // The token is the renderer's own function, not the task: the pooled thread must be told
    // of the hand-over before it reads anything the drawing function holds.
    std::function<void()> draw = [task, ready, back] {
        handoff_acquire(&exact_handoff_token);
        (*task)();
        back->post([ready] {
            if (auto call = ready.lock(); call && *call) {
                (*call)();
            }
        });
    };
    handoff_release(&exact_handoff_token);
    QThreadPool::globalInstance()->start(std::move(draw));
}

void PreviewRenderer::clear() {
    plain_source_.release();
    plain_size_ = {};
    plain_ratio_ = 1;
    plain_image_ = QImage();
    buffers_ = {};
    work_.release();
    wait_for_exact();
    job_.reset();
    exact_ = false;
}

}  // namespace vt
