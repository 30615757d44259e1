#include "video/frame_decoder.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <string>

#include "media/libav.hpp"
#include "media/video_facts.hpp"
#include "video/frame_convert.hpp"

namespace vt {
namespace {

// How far a seek goes back before the moment when the keyframe it lands on turns out to show
// later than the moment (index timestamps are decode times), in seconds, in turn.
constexpr double SEEK_BACKOFF_SECONDS[] = {0, 1, 4};
// Without an index, carrying on is preferred over seeking up to this far ahead, in seconds.
constexpr double CONTINUE_WITHOUT_INDEX_SECONDS = 2;

}  // namespace

struct FrameDecoder::State {
    av::Format format;
    av::Codec codec;
    av::Packet packet = av::new_packet();
    AVStream* stream = nullptr;
    int stream_index = -1;
    std::int64_t first_pts = 0;
    VideoFacts facts;
    std::optional<FrameConverter> converter;  // turned as the burn-in turns every frame
    VideoFrame first;

    // Where decoding stands: the latest frame at or before the last moment asked for, the
    // first frame after it (both nothing right after a seek), the decode time of the last
    // packet sent, and the time before which frames were dropped unseen since the last seek.
    av::Frame candidate;
    std::int64_t candidate_pts = 0;
    av::Frame lookahead;
    std::int64_t lookahead_pts = 0;
    std::int64_t sent_dts = INT64_MIN;
    std::int64_t skipped_end = INT64_MIN;
    // The latest time of the packets read since the seek that is no later than the target.
    std::int64_t anchor_pts = INT64_MIN;
    bool positioned = false;  // the decoder follows on from the frames above
    bool drained = false;     // the end of the file was reached

    std::int64_t ticks_of_us(std::int64_t us) const {
        return av_rescale_q_rnd(us, AVRational{1, 1000000}, stream->time_base,
                                static_cast<AVRounding>(AV_ROUND_NEAR_INF));
    }
    std::int64_t us_of_ticks(std::int64_t ticks) const {
        return av_rescale_q(ticks, stream->time_base, AVRational{1, 1000000});
    }

    void forget_position() {
        candidate.reset();
        lookahead.reset();
        sent_dts = INT64_MIN;
        skipped_end = INT64_MIN;
        anchor_pts = INT64_MIN;
        positioned = false;
        drained = false;
    }

    // Seeks to the keyframe at or before `target` - backoff, leaving the decoder empty.
    void seek(std::int64_t target, double backoff_seconds) {
        std::int64_t ts = target;
        if (backoff_seconds > 0) {
            ts -= av_rescale_q(static_cast<std::int64_t>(backoff_seconds * 1000000),
                               AVRational{1, 1000000}, stream->time_base);
        }
        int r = av_seek_frame(format.get(), stream_index, std::max(ts, first_pts),
                              AVSEEK_FLAG_BACKWARD);
        if (r < 0) {
            // Some files only seek by byte; their start is always a place to begin.
            r = avformat_seek_file(format.get(), -1, INT64_MIN, 0, 0, AVSEEK_FLAG_BYTE);
        }
        if (r < 0) {
            throw std::runtime_error("cannot seek in the video: " + av::error_text(r));
        }
        avcodec_flush_buffers(codec.get());
        forget_position();
        positioned = true;
    }

    // Whether decoding on from where it stands reaches `target` no later than a seek would.
    bool can_continue(std::int64_t target) const {
        if (!positioned || drained || target < skipped_end) {
            return false;
        }
        if (candidate && target < candidate_pts) {
            return false;
        }
        if (!candidate && !lookahead && sent_dts != INT64_MIN) {
            return false;
        }
        if (avformat_index_get_entries_count(stream) > 0) {
            const AVIndexEntry* key =
                avformat_index_get_entry_from_timestamp(stream, target, AVSEEK_FLAG_BACKWARD);
            // A keyframe between here and the target: start from it instead.
            return !key || key->timestamp <= sent_dts || sent_dts == INT64_MIN;
        }
        const std::int64_t here = candidate ? candidate_pts : first_pts;
        return target - here <=
               av_rescale_q(static_cast<std::int64_t>(CONTINUE_WITHOUT_INDEX_SECONDS * 1e6),
                            AVRational{1, 1000000}, stream->time_base);
    }

    // Takes every frame the decoder has ready. True once a frame after `target` came.
    bool take_frames(std::int64_t target) {
        for (;;) {
            av::Frame frame = av::new_frame();
            const int r = avcodec_receive_frame(codec.get(), frame.get());
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) {
                return lookahead != nullptr;
            }
            if (r < 0) {
                throw std::runtime_error("cannot decode the video: " + av::error_text(r));
            }
            std::int64_t pts = frame->best_effort_timestamp;
            if (pts == AV_NOPTS_VALUE) {
                pts = candidate ? candidate_pts + 1 : first_pts;
            }
            if (lookahead) {
                continue;
            }
            if (pts <= target) {
                if (!candidate || pts >= candidate_pts) {
                    candidate = std::move(frame);
                    candidate_pts = pts;
                }
            } else {
                lookahead = std::move(frame);
                lookahead_pts = pts;
            }
        }
    }

    // Decodes on until the frame after `target` shows up or the file ends. False when
    // `cancelled` said to stop first.
    bool decode_until(std::int64_t target, const std::function<bool()>& cancelled) {
        if (lookahead && lookahead_pts <= target) {
            candidate = std::move(lookahead);
            candidate_pts = lookahead_pts;
        }
        if (lookahead) {
            return true;
        }
        if (drained) {
            return true;
        }
        AVPacket* pkt = packet.get();
        for (;;) {
            if (cancelled && cancelled()) {
                return false;
            }
            const int r = av_read_frame(format.get(), pkt);
            if (r < 0) {
                if (r != AVERROR_EOF && !(format->pb && avio_feof(format->pb))) {
                    throw std::runtime_error("cannot read the video: " + av::error_text(r));
                }
                codec->skip_frame = AVDISCARD_DEFAULT;
                avcodec_send_packet(codec.get(), nullptr);
                drained = true;
                take_frames(target);
                return true;
            }
            if (pkt->stream_index != stream_index) {
                av_packet_unref(pkt);
                continue;
            }
            // A frame that shows before another frame already read, which itself shows no
            // later than the target, is not the answer; when no other frame refers to it (the
            // frames between two reference frames), the decoder may drop it unseen.
            const bool passed = pkt->pts != AV_NOPTS_VALUE && anchor_pts != INT64_MIN &&
                                pkt->pts < anchor_pts && !(pkt->flags & AV_PKT_FLAG_KEY);
            codec->skip_frame = passed ? AVDISCARD_NONREF : AVDISCARD_DEFAULT;
            if (passed) {
                skipped_end = std::max(skipped_end, anchor_pts);
            }
            if (pkt->pts != AV_NOPTS_VALUE && pkt->pts <= target) {
                anchor_pts = std::max(anchor_pts, pkt->pts);
            }
            if (pkt->dts != AV_NOPTS_VALUE) {
                sent_dts = pkt->dts;
            }
            int s = avcodec_send_packet(codec.get(), pkt);
            while (s == AVERROR(EAGAIN)) {
                take_frames(target);
                s = avcodec_send_packet(codec.get(), pkt);
            }
            av_packet_unref(pkt);
            // A damaged packet costs its frame, not the whole answer.
            if (s < 0 && s != AVERROR_INVALIDDATA) {
                throw std::runtime_error("cannot decode the video: " + av::error_text(s));
            }
            if (take_frames(target)) {
                return true;
            }
        }
    }

    VideoFrame to_video_frame(const AVFrame& f, std::int64_t pts) {
        if (f.width <= 0 || f.height <= 0) {
            throw std::runtime_error("the video has a frame without size");
        }
        VideoFrame out;
        if (!converter->convert(f, out.bgr)) {
            throw std::runtime_error("cannot convert the video's pixel format");
        }
        out.time_us = us_of_ticks(pts - first_pts);
        return out;
    }
};

FrameDecoder::FrameDecoder(const std::filesystem::path& path) : state_(std::make_unique<State>()) {
    State& s = *state_;
    int r = av::open_file(path, s.format);
    if (r < 0) {
        throw std::runtime_error("cannot open the video: " + av::error_text(r));
    }
    AVFormatContext* raw = s.format.get();
    r = avformat_find_stream_info(raw, nullptr);
    if (r < 0) {
        throw std::runtime_error("cannot read the video's streams: " + av::error_text(r));
    }
    s.facts = read_video_facts(path, FrameListing::HeadersOnly);
    const AVCodec* codec = nullptr;
    // The main video stream the facts describe, with a decoder for it.
    s.stream_index =
        av_find_best_stream(raw, AVMEDIA_TYPE_VIDEO, s.facts.input.video_stream, -1, &codec, 0);
    if (s.stream_index < 0 || !codec || s.stream_index != s.facts.input.video_stream) {
        throw std::runtime_error("the file has no video stream that can be decoded");
    }
    s.stream = raw->streams[s.stream_index];
    for (unsigned i = 0; i < raw->nb_streams; ++i) {
        raw->streams[i]->discard =
            static_cast<int>(i) == s.stream_index ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    }
    s.converter.emplace(s.facts.turn());
    s.codec.reset(avcodec_alloc_context3(codec));
    if (!s.codec) {
        throw std::bad_alloc();
    }
    r = avcodec_parameters_to_context(s.codec.get(), s.stream->codecpar);
    if (r < 0) {
        throw std::runtime_error("cannot set up the video decoder: " + av::error_text(r));
    }
    s.codec->pkt_timebase = s.stream->time_base;
    // Frame and slice threads: a seek decodes many frames whose only use is as references.
    // Fewer for large pictures, whose threads hold much memory while the decoder stays open.
    s.codec->thread_count =
        av::decoder_threads(s.stream->codecpar->width, s.stream->codecpar->height);
    s.codec->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    r = avcodec_open2(s.codec.get(), codec, nullptr);
    if (r < 0) {
        throw std::runtime_error("cannot open the video decoder: " + av::error_text(r));
    }

    // The first frame sets time zero.
    s.positioned = true;
    s.first_pts = INT64_MIN;
    s.decode_until(INT64_MIN + 1, {});
    av::Frame& first = s.candidate ? s.candidate : s.lookahead;
    if (!first) {
        throw std::runtime_error("the video has no frame that can be decoded");
    }
    const std::int64_t pts = s.candidate ? s.candidate_pts : s.lookahead_pts;
    s.first_pts = pts;
    s.first = s.to_video_frame(*first, pts);
}

FrameDecoder::~FrameDecoder() = default;

std::int64_t FrameDecoder::duration_us() const {
    const auto seconds = state_->facts.length();
    return seconds ? static_cast<std::int64_t>(std::llround(*seconds * 1e6)) : 0;
}

double FrameDecoder::average_frame_us() const {
    const auto seconds = state_->facts.length();
    const std::int64_t frames = state_->facts.frame_count();
    if (seconds && *seconds > 0 && frames > 0) {
        return *seconds * 1e6 / static_cast<double>(frames);
    }
    return 1e6 / state_->facts.rate();
}

const VideoFrame& FrameDecoder::first_frame() const {
    return state_->first;
}

std::optional<VideoFrame> FrameDecoder::frame_at(std::int64_t time_us,
                                                 const std::function<bool()>& cancelled) {
    State& s = *state_;
    const std::int64_t target = s.first_pts + s.ticks_of_us(std::max<std::int64_t>(0, time_us));
    if (target <= s.first_pts) {
        return s.first;
    }
    const bool continuing = s.can_continue(target);
    for (const double backoff : SEEK_BACKOFF_SECONDS) {
        if (!continuing || backoff > 0) {
            s.seek(target, backoff);
        }
        if (!s.decode_until(target, cancelled)) {
            return std::nullopt;
        }
        if (s.candidate) {
            VideoFrame shown = s.to_video_frame(*s.candidate, s.candidate_pts);
            if (s.lookahead) {
                shown.next_time_us = s.us_of_ticks(s.lookahead_pts - s.first_pts);
            } else {
                shown.last = s.drained;
            }
            return shown;
        }
        // The keyframe the seek found shows after the target: go back further.
    }
    // Nothing at or before the target even from far back: the earliest frame found.
    if (s.lookahead) {
        return s.to_video_frame(*s.lookahead, s.lookahead_pts);
    }
    return s.first;
}

}  // namespace vt
