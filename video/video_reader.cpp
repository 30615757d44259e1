#include "video/video_reader.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "media/libav.hpp"
#include "video/frame_convert.hpp"

namespace vt {

struct VideoReader::State {
    av::Format format;
    av::Codec codec;
    av::Packet packet = av::new_packet();
    av::Frame decoded = av::new_frame();
    AVStream* stream = nullptr;
    int index = -1;
    std::optional<FrameConverter> converter;
    std::int64_t frames = 0;
    bool flushing = false;
    bool finished = false;
    bool held = false;  // skip_to() left a decoded frame for read() to convert
    bool started = false;
    double first_time = 0;
    FieldOrder first_fields = FieldOrder::Progressive;
    double last_seconds = 0;
    std::optional<double> last_end;
    double rate = 0;  // the stream's average rate, to count the frames a seek passes over

    // Moves the demuxer to a keyframe before `target` (on the stream's time line) and empties
    // the decoder, holding the first frame decoded there. A demuxer index goes by decoding
    // times, so the keyframe asked for lies a little before the target; one that lands after it
    // anyway (an index that is too coarse) is asked for again further back, then the file is
    // read from its start, so that no frame before the target is missed. False when the file
    // cannot seek; the decoder is then left as it was.
    bool seek_before(double target) {
        const double unit = av_q2d(stream->time_base);
        if (unit <= 0) {
            return false;
        }
        for (const double margin : {0.5, 5.0}) {
            const auto ts = static_cast<std::int64_t>(std::floor((target - margin) / unit));
            if (av_seek_frame(format.get(), index, ts, AVSEEK_FLAG_BACKWARD) < 0) {
                return margin == 0.5 ? false : back_to_start();
            }
            restart_decoding();
            if (!decode_next()) {
                return back_to_start();
            }
            const std::int64_t pts = decoded->best_effort_timestamp;
            if (pts == AV_NOPTS_VALUE || static_cast<double>(pts) * unit <= target) {
                held = true;
                return true;
            }
        }
        return back_to_start();
    }

    bool back_to_start() {
        const auto ts =
            static_cast<std::int64_t>(std::floor(first_time / av_q2d(stream->time_base)));
        if (avformat_seek_file(format.get(), index, INT64_MIN, ts, ts, 0) < 0) {
            finished = true;  // the frames before the target cannot be reached again
            return false;
        }
        restart_decoding();
        return true;
    }

    void restart_decoding() {
        avcodec_flush_buffers(codec.get());
        av_frame_unref(decoded.get());
        held = false;
        flushing = false;
        finished = false;
    }

    // Decodes the next frame into `decoded`; false at the end.
    bool decode_next() {
        for (;;) {
            const int r = avcodec_receive_frame(codec.get(), decoded.get());
            if (r == 0) {
                return true;
            }
            if (r != AVERROR(EAGAIN) || flushing) {
                finished = true;  // the end, or a decoder that cannot go on
                return false;
            }
            if (av_read_frame(format.get(), packet.get()) < 0) {
                // The end of the file, or of the data a file cut short still holds: the
                // frames the decoder keeps back come out now.
                flushing = true;
                avcodec_send_packet(codec.get(), nullptr);
                continue;
            }
            if (packet->stream_index == index) {
                // A damaged packet costs its own frame only.
                avcodec_send_packet(codec.get(), packet.get());
            }
            av_packet_unref(packet.get());
        }
    }

    // The time of the frame in `decoded`: its own, else the previous frame's.
    double time_of_decoded() {
        const std::int64_t pts = decoded->best_effort_timestamp;
        if (pts != AV_NOPTS_VALUE) {
            last_seconds = static_cast<double>(pts) * av_q2d(stream->time_base);
        }
        if (!started) {
            started = true;
            first_time = last_seconds;
            first_fields = !decoded->interlaced_frame ? FieldOrder::Progressive
                           : decoded->top_field_first ? FieldOrder::TopFirst
                                                      : FieldOrder::BottomFirst;
        }
        return last_seconds;
    }
};

VideoReader::VideoReader() = default;
VideoReader::~VideoReader() = default;

bool VideoReader::open(const std::filesystem::path& path, const VideoFacts& facts) {
    release();
    auto s = std::make_unique<State>();
    if (av::open_file(path, s->format) < 0 ||
        avformat_find_stream_info(s->format.get(), nullptr) < 0) {
        return false;
    }
    AVFormatContext* raw = s->format.get();
    const AVCodec* decoder = nullptr;
    s->index =
        av_find_best_stream(raw, AVMEDIA_TYPE_VIDEO, facts.input.video_stream, -1, &decoder, 0);
    if (s->index < 0 || decoder == nullptr) {
        return false;
    }
    s->stream = raw->streams[s->index];
    for (unsigned i = 0; i < raw->nb_streams; ++i) {
        raw->streams[i]->discard =
            static_cast<int>(i) == s->index ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    }
    s->codec.reset(avcodec_alloc_context3(decoder));
    if (!s->codec || avcodec_parameters_to_context(s->codec.get(), s->stream->codecpar) < 0) {
        return false;
    }
    s->codec->pkt_timebase = s->stream->time_base;
    s->codec->thread_count =
        av::decoder_threads(s->stream->codecpar->width, s->stream->codecpar->height);
    s->codec->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    if (avcodec_open2(s->codec.get(), decoder, nullptr) < 0) {
        return false;
    }
    s->converter.emplace(facts.turn());
    const AVRational rate = av_guess_frame_rate(raw, s->stream, nullptr);
    s->rate = rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 0;
    state_ = std::move(s);
    return true;
}

bool VideoReader::is_open() const {
    return state_ != nullptr;
}

bool VideoReader::read(cv::Mat& frame, double& seconds) {
    if (!state_ || state_->finished) {
        return false;
    }
    State& s = *state_;
    if (!s.held && !s.decode_next()) {
        return false;
    }
    s.held = false;
    if (!s.converter->convert(*s.decoded, frame)) {
        s.finished = true;
        return false;
    }
    seconds = s.time_of_decoded();
    const std::int64_t duration = s.decoded->pkt_duration;
    s.last_end = s.decoded->best_effort_timestamp != AV_NOPTS_VALUE && duration > 0
                     ? std::optional<double>(seconds + static_cast<double>(duration) *
                                                           av_q2d(s.stream->time_base))
                     : std::nullopt;
    av_frame_unref(s.decoded.get());
    ++s.frames;
    return true;
}

std::optional<double> VideoReader::skip_to(double seconds) {
    if (!state_ || state_->finished) {
        return std::nullopt;
    }
    State& s = *state_;
    // Times a hair before the point count as on it: the point is usually a frame's own time,
    // written as a decimal.
    constexpr double SLACK = 1e-4;
    // The point is reached by a seek to a keyframe before it, not by decoding every frame from
    // the start (a minute at the end of a long recording is there at once); the first frame is
    // read first, as it sets the time line's zero. The frames a seek passes over are counted by
    // the stream's rate.
    if (seconds > 0 && s.frames == 0 && !s.held) {
        if (!s.decode_next()) {
            return std::nullopt;
        }
        s.time_of_decoded();
        s.held = true;
        if (s.seek_before(s.first_time + seconds - SLACK) && s.held) {
            const double t = s.time_of_decoded();
            s.frames = std::max<std::int64_t>(0, std::llround((t - s.first_time) * s.rate));
        } else if (s.finished) {
            return std::nullopt;
        }
    }
    for (;;) {
        if (!s.held && !s.decode_next()) {
            return std::nullopt;
        }
        s.held = false;
        const double t = s.time_of_decoded();
        if (t - s.first_time >= seconds - SLACK) {
            s.held = true;
            return t - s.first_time;
        }
        av_frame_unref(s.decoded.get());
        ++s.frames;
    }
}

FieldOrder VideoReader::field_order() {
    if (!state_) {
        return FieldOrder::Progressive;
    }
    State& s = *state_;
    if (!s.started && !s.held && !s.finished) {
        if (!s.decode_next()) {
            return FieldOrder::Progressive;
        }
        s.time_of_decoded();
        s.held = true;
    }
    return s.first_fields;
}

double VideoReader::first_time() const {
    return state_ ? state_->first_time : 0.0;
}

std::int64_t VideoReader::frames_read() const {
    return state_ ? state_->frames : 0;
}

std::optional<double> VideoReader::end_of_frames_read() const {
    return state_ ? state_->last_end : std::nullopt;
}

void VideoReader::release() {
    state_.reset();
}

}  // namespace vt
