#include "video/frame_convert.hpp"

extern "C" {
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstdint>
#include <thread>

#include "media/libav.hpp"
#include "media/upright_frame.hpp"

namespace vt {
namespace {

struct ScalerFreer {
    void operator()(SwsContext* s) const { sws_freeContext(s); }
};

// Threads for the conversion's slices: more than this only wait for the encoder.
unsigned conversion_threads() {
    constexpr unsigned MOST = 8;
    return std::clamp(std::thread::hardware_concurrency(), 1u, MOST);
}

void keep_pixels(void*, std::uint8_t*) {
    // The pixels belong to the cv::Mat the conversion writes into.
}

}  // namespace

struct FrameConverter::Scaler {
    std::unique_ptr<SwsContext, ScalerFreer> context;
    int width = 0;
    int height = 0;
    int format = -1;
    av::Frame target = av::new_frame();

    // A scaler for frames of this size and format; false when there can be none.
    bool ready_for(const AVFrame& f) {
        if (context && f.width == width && f.height == height && f.format == format) {
            return true;
        }
        context.reset(sws_alloc_context());
        SwsContext* c = context.get();
        if (c == nullptr) {
            return false;
        }
        av_opt_set_int(c, "srcw", f.width, 0);
        av_opt_set_int(c, "srch", f.height, 0);
        av_opt_set_int(c, "src_format", f.format, 0);
        av_opt_set_int(c, "dstw", f.width, 0);
        av_opt_set_int(c, "dsth", f.height, 0);
        av_opt_set_int(c, "dst_format", AV_PIX_FMT_BGR24, 0);
        av_opt_set_int(c, "sws_flags", SWS_BICUBIC, 0);
        av_opt_set_int(c, "threads", static_cast<int>(conversion_threads()), 0);
        if (sws_init_context(c, nullptr, nullptr) < 0) {
            context.reset();
            return false;
        }
        width = f.width;
        height = f.height;
        format = f.format;
        return true;
    }

    // `f` as BGR into `out`, at its own size.
    bool scale(const AVFrame& f, cv::Mat& out) {
        out.create(f.height, f.width, CV_8UC3);
        AVFrame& t = *target;
        av_frame_unref(&t);
        t.width = f.width;
        t.height = f.height;
        t.format = AV_PIX_FMT_BGR24;
        t.data[0] = out.data;
        t.linesize[0] = static_cast<int>(out.step[0]);
        // The scaler writes into a frame's own buffer; this one wraps the Mat's pixels.
        t.buf[0] = av_buffer_create(out.data, static_cast<std::size_t>(out.step[0]) * out.rows,
                                    keep_pixels, nullptr, 0);
        if (t.buf[0] == nullptr) {
            return false;
        }
        const int r = sws_scale_frame(context.get(), &t, &f);
        av_frame_unref(&t);
        return r >= 0;
    }
};

FrameConverter::FrameConverter(int turn) : scaler_(std::make_unique<Scaler>()), turn_(turn) {}

FrameConverter::~FrameConverter() = default;

bool FrameConverter::convert(const AVFrame& frame, cv::Mat& out) {
    if (frame.width <= 0 || frame.height <= 0 || !scaler_->ready_for(frame)) {
        return false;
    }
    if (turn_ == 0) {
        return scaler_->scale(frame, out);
    }
    if (!scaler_->scale(frame, stored_)) {
        return false;
    }
    orient_upright(stored_, out, turn_);
    return true;
}

}  // namespace vt
