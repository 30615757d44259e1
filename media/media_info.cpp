/*
 * Opens media files through FFmpeg and turns what the container and its streams state into plain
 * structs: the streams, the main video's size, rotation, colour and length, and its time tags.
 * read_input_info opens the file, reads stream info only when the header leaves gaps, and then
 * describes the input. The functions outside the unnamed namespace that take an AVFormatContext
 * work on an input that is already open, so a caller can take several facts from one opening. When
 * a length has to be measured instead of read, scan_video_packets consumes the packets from the
 * current read position to the end. Failures to open or to read stream info become InputReadError,
 * while missing values become empty optionals, empty strings or defaults.
 */
#include "media/media_info.hpp"

extern "C" {
#include <libavutil/display.h>
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string_view>

#include "base/log.hpp"
#include "base/numbers.hpp"
#include "base/paths.hpp"
#include "media/libav.hpp"
#include "media/media_info_internal.hpp"
#include "media/orientation.hpp"

namespace vt {

// Opens `path` and reads its header.
av::Format open_input(const std::filesystem::path& path) {
    // The handle owns the context, so the file is closed on each way out of a caller, exceptions
    // included.
    av::Format input;
    if (const int rc = av::open_file(path, input); rc < 0) {
        throw InputReadError(path_to_utf8(path) + ": " + av::error_text(rc));
    }
    return input;
}

namespace {

// True when the header left a stream's type, codec or picture size unknown, as it does for
// raw streams and for containers that announce their streams only in the packets.
bool header_is_incomplete(const AVFormatContext* input) {
    // FFmpeg sets this flag when streams may still appear while packets are read, so the stream
    // list itself cannot be relied on yet.
    if (input->ctx_flags & AVFMTCTX_NOHEADER) {
        return true;
    }
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        const AVCodecParameters* par = input->streams[i]->codecpar;
        // Data streams are let off the codec test: they often have no codec id FFmpeg knows, and
        // reading packets for them would cost time and tell nothing more.
        if (par->codec_type == AVMEDIA_TYPE_UNKNOWN ||
            (par->codec_type != AVMEDIA_TYPE_DATA && par->codec_id == AV_CODEC_ID_NONE) ||
            (par->codec_type == AVMEDIA_TYPE_VIDEO && (par->width <= 0 || par->height <= 0))) {
            return true;
        }
    }
    return false;
}

}  // namespace

// Reads packets (and decodes a few frames) until every stream is described and the streams'
// start times are known. Costs tens of milliseconds on a large video, so the stream listing
// runs it only when the header is not enough.
void read_stream_info(AVFormatContext* input, const std::filesystem::path& path) {
    if (const int rc = avformat_find_stream_info(input, nullptr); rc < 0) {
        throw InputReadError(path_to_utf8(path) + ": " + av::error_text(rc));
    }
}

int main_video_stream(AVFormatContext* input) {
    // No wanted stream, no related stream and no decoder are asked for, so FFmpeg's own ranking
    // decides. Its negative error codes are folded into -1, which callers test for.
    const int index = av_find_best_stream(input, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    return index >= 0 ? index : -1;
}

namespace {

StreamKind kind_of(AVMediaType type) {
    switch (type) {
        case AVMEDIA_TYPE_VIDEO:
            return StreamKind::Video;
        case AVMEDIA_TYPE_AUDIO:
            return StreamKind::Audio;
        case AVMEDIA_TYPE_SUBTITLE:
            return StreamKind::Subtitle;
        case AVMEDIA_TYPE_DATA:
            return StreamKind::Data;
        case AVMEDIA_TYPE_ATTACHMENT:
            return StreamKind::Attachment;
        default:
            return StreamKind::Other;
    }
}

// Counter-clockwise quarter turns of the display matrix, by the rule that turns decoded
// frames upright (upright_turn), so the turn of a picture and the rotation of its stream agree.
int rotation_of(const AVStream* stream) {
    size_t size = 0;
    const uint8_t* matrix = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
    // The matrix is nine 32-bit integers; shorter side data would be read past its end, so it
    // counts as no rotation.
    if (matrix == nullptr || size < 9 * sizeof(int32_t)) {
        return 0;
    }
    // An angle of -90 gives an upright_turn of 90 clockwise, and (360 - 90) % 360 = 270
    // counter-clockwise is returned. The last modulo keeps a turn of 0 at 0 instead of 360.
    const int turn =
        upright_turn(av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix)));
    return (360 - turn) % 360;
}

std::optional<std::string> tag(const AVDictionary* tags, const char* name) {
    // Without AV_DICT_MATCH_CASE the names are compared regardless of ASCII case.
    if (const AVDictionaryEntry* entry = av_dict_get(tags, name, nullptr, 0)) {
        // The text is copied because the entry belongs to the dictionary, which goes away with the
        // input.
        return std::string(entry->value);
    }
    return std::nullopt;
}

MediaTags time_tags(const AVFormatContext* input, const AVStream* video) {
    constexpr const char* QUICKTIME_CREATIONDATE = "com.apple.quicktime.creationdate";
    MediaTags tags;
    tags.quicktime_creationdate = tag(input->metadata, QUICKTIME_CREATIONDATE);
    // The container's own tag wins; the streams are searched in file order only while nothing has
    // been found.
    for (unsigned i = 0; i < input->nb_streams && !tags.quicktime_creationdate; ++i) {
        tags.quicktime_creationdate = tag(input->streams[i]->metadata, QUICKTIME_CREATIONDATE);
    }
    tags.container_creation_time = tag(input->metadata, "creation_time");
    if (video != nullptr) {
        tags.video_creation_time = tag(video->metadata, "creation_time");
    }
    return tags;
}

CaptureRateTags capture_rate_tags(const AVFormatContext* input, const AVStream* video) {
    constexpr const char* CAPTURE_FPS = "com.android.capture.fps";
    CaptureRateTags tags;
    tags.capture_fps = tag(input->metadata, CAPTURE_FPS);
    for (unsigned i = 0; i < input->nb_streams && !tags.capture_fps; ++i) {
        tags.capture_fps = tag(input->streams[i]->metadata, CAPTURE_FPS);
    }
    if (video != nullptr) {
        // The average rate is preferred, and r_frame_rate, FFmpeg's guess at the base rate, stands
        // in when the average is unset (0/0 or 0/1).
        const AVRational rate = video->avg_frame_rate.num > 0 && video->avg_frame_rate.den > 0
                                    ? video->avg_frame_rate
                                    : video->r_frame_rate;
        // Checked again because the fallback may be unset too; frame_rate then stays empty rather
        // than holding zero or the result of a division by zero.
        if (rate.num > 0 && rate.den > 0) {
            tags.frame_rate = av_q2d(rate);
        }
    }
    return tags;
}

std::optional<double> seconds(std::int64_t ticks, AVRational time_base) {
    // AV_NOPTS_VALUE is the smallest 64-bit integer, so scaling it would yield a huge negative
    // time instead of "unknown".
    if (ticks == AV_NOPTS_VALUE) {
        return std::nullopt;
    }
    return static_cast<double>(ticks) * av_q2d(time_base);
}

// "HH:MM:SS.fraction", as Matroska's DURATION tag holds it.
std::optional<double> clock_value(std::string_view text) {
    const auto first = text.find(':');
    const auto second = text.find(':', first == std::string_view::npos ? 0 : first + 1);
    if (first == std::string_view::npos || second == std::string_view::npos) {
        return std::nullopt;
    }
    // For "00:01:30.500" the colons are at 2 and 5, giving 0 hours, 1 minute and 30.5 seconds, so
    // 90.5 is returned.
    const auto hours = parse_int(text.substr(0, first));
    const auto minutes = parse_int(text.substr(first + 1, second - first - 1));
    const auto secs = parse_decimal(text.substr(second + 1));
    if (!hours || !minutes || !secs || !std::isfinite(*secs) || *hours < 0 || *minutes < 0 ||
        *secs < 0) {
        return std::nullopt;
    }
    return *hours * 3600.0 + *minutes * 60.0 + *secs;
}

std::optional<double> stated_duration(const AVFormatContext* input, const AVStream* video) {
    // A length guessed from the bit rate can be far off for the files that state none
    // (raw streams, cut recordings); only stated lengths count here.
    if (input->duration_estimation_method == AVFMT_DURATION_FROM_BITRATE) {
        return std::nullopt;
    }
    // The stream's length comes before the container's, which also covers other streams, such as
    // sound that runs on after the picture. The two use different units: the stream's time base
    // here, AV_TIME_BASE ticks below.
    if (video != nullptr && video->duration != AV_NOPTS_VALUE && video->duration > 0) {
        return static_cast<double>(video->duration) * av_q2d(video->time_base);
    }
    if (input->duration != AV_NOPTS_VALUE && input->duration > 0) {
        return static_cast<double>(input->duration) / AV_TIME_BASE;
    }
    return std::nullopt;
}

ColourDescription colour_of(const AVCodecParameters* par) {
    ColourDescription colour;
    // FFmpeg's name functions return null for values they don't know, and a std::string must not
    // be built from null.
    const auto name = [](const char* text) { return text != nullptr ? std::string(text) : ""; };
    if (par->color_primaries != AVCOL_PRI_UNSPECIFIED &&
        par->color_primaries != AVCOL_PRI_RESERVED && par->color_primaries != AVCOL_PRI_RESERVED0) {
        colour.primaries = name(av_color_primaries_name(par->color_primaries));
    }
    if (par->color_trc != AVCOL_TRC_UNSPECIFIED && par->color_trc != AVCOL_TRC_RESERVED &&
        par->color_trc != AVCOL_TRC_RESERVED0) {
        colour.transfer = name(av_color_transfer_name(par->color_trc));
    }
    if (par->color_space != AVCOL_SPC_UNSPECIFIED && par->color_space != AVCOL_SPC_RESERVED) {
        colour.matrix = name(av_color_space_name(par->color_space));
    }
    const auto format = static_cast<AVPixelFormat>(par->format);
    if (const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(format)) {
        // At least three components are required, so grey formats, with or without alpha, don't
        // count as YUV.
        colour.yuv =
            (d->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL)) == 0 && d->nb_components >= 3;
    }
    const bool jpeg_range = format == AV_PIX_FMT_YUVJ420P || format == AV_PIX_FMT_YUVJ422P ||
                            format == AV_PIX_FMT_YUVJ444P || format == AV_PIX_FMT_YUVJ440P ||
                            format == AV_PIX_FMT_YUVJ411P;
    if (par->color_range != AVCOL_RANGE_UNSPECIFIED && !jpeg_range) {
        colour.range = name(av_color_range_name(par->color_range));
    }
    return colour;
}

}  // namespace

// What the header of `input` (and the packets read for its stream info) tells.
InputInfo describe_input(AVFormatContext* input) {
    const AVOutputFormat* matroska = av_guess_format("matroska", nullptr, nullptr);
    InputInfo info;
    info.format_name = input->iformat != nullptr ? input->iformat->name : "";
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        const AVStream* stream = input->streams[i];
        const AVCodecParameters* par = stream->codecpar;
        StreamInfo s;
        s.kind = kind_of(par->codec_type);
        s.codec = avcodec_get_name(par->codec_id);
        // The query can also answer 0 or a negative code for "cannot tell"; only a definite 1
        // counts as fitting.
        s.fits_matroska = matroska != nullptr &&
                          avformat_query_codec(matroska, par->codec_id, FF_COMPLIANCE_NORMAL) == 1;
        const AVCodecDescriptor* descriptor = avcodec_descriptor_get(par->codec_id);
        s.text_subtitle = descriptor != nullptr && (descriptor->props & AV_CODEC_PROP_TEXT_SUB);
        s.default_track = (stream->disposition & AV_DISPOSITION_DEFAULT) != 0;
        if (const AVDictionaryEntry* tag = av_dict_get(stream->metadata, "language", nullptr, 0)) {
            s.language = tag->value;
        }
        // One entry is added for each stream, none skipped, so that video_stream is a valid index
        // into this list as well.
        info.streams.push_back(std::move(s));
    }
    info.video_stream = main_video_stream(input);
    const AVStream* video = info.video_stream >= 0 ? input->streams[info.video_stream] : nullptr;
    if (video != nullptr) {
        info.coded_width = video->codecpar->width;
        info.coded_height = video->codecpar->height;
        info.reordered = video->codecpar->video_delay > 0;
        info.rotation = rotation_of(video);
        info.colour = colour_of(video->codecpar);
    }
    info.duration = stated_duration(input, video);
    info.tags = time_tags(input, video);
    info.capture_rate = capture_rate_tags(input, video);
    // Must follow the assignment of info.tags, which replaces the whole struct and would wipe the
    // duration.
    info.tags.duration_seconds = info.duration;
    return info;
}

// Where the streams of `input` start and end; its stream info must have been read.
MediaTimes describe_times(AVFormatContext* input) {
    MediaTimes times;
    times.file_start = seconds(input->start_time, AVRational{1, AV_TIME_BASE});
    const int index = main_video_stream(input);
    if (index < 0) {
        return times;
    }
    const AVStream* video = input->streams[index];
    times.video_start = seconds(video->start_time, video->time_base);
    const auto duration = seconds(video->duration, video->time_base);
    // A start of 0.04 s and a length of 10 s give an end of 10.04 s. The tag in the other branch
    // is already an end time, so the start is not added to it.
    if (times.video_start && duration) {
        times.video_end = *times.video_start + *duration;
    } else if (const auto written = tag(video->metadata, "DURATION")) {
        // Matroska writes the time at which the stream ends.
        times.video_end = clock_value(*written);
    }
    return times;
}

InputInfo read_input_info(const std::filesystem::path& path) {
    const av::Format input = open_input(path);
    if (header_is_incomplete(input.get())) {
        read_stream_info(input.get(), path);
    }
    return describe_input(input.get());
}

VideoPackets scan_video_packets(AVFormatContext& input, int index) {
    VideoPackets scan;
    const av::Packet packet = av::new_packet();
    std::int64_t first = std::numeric_limits<std::int64_t>::max();
    std::int64_t end = std::numeric_limits<std::int64_t>::min();
    std::int64_t summed = 0;  // raw streams carry no times, only packet durations
    bool timed = false;
    while (av_read_frame(&input, packet.get()) >= 0) {
        if (packet->stream_index == index) {
            const std::int64_t length = std::max<std::int64_t>(packet->duration, 0);
            // The decoding time stands in for a missing presentation time.
            const std::int64_t at = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
            if (at != AV_NOPTS_VALUE) {
                timed = true;
                // Packets come in decoding order, so the last one read need not be the last shown.
                // With times 0, 3, 1, 2 and durations of 1, first is 0 and end is 4, where the
                // last packet alone would give 3.
                first = std::min(first, at);
                end = std::max(end, at + length);
            }
            summed += length;
            // Packets marked for discarding are decoded but not shown. They are left out of this
            // count only; their times and durations still enter the length above.
            if (!(packet->flags & AV_PKT_FLAG_DISCARD)) {
                ++scan.shown;
            }
        }
        // Releases the packet's data before the next read fills it again, and does so for the
        // other streams' packets too.
        av_packet_unref(packet.get());
    }
    const std::int64_t ticks = timed ? end - first : summed;
    if (ticks > 0) {
        scan.seconds = static_cast<double>(ticks) * av_q2d(input.streams[index]->time_base);
    }
    return scan;
}

std::optional<double> video_duration_from_packets(const std::filesystem::path& path) {
    const av::Format input = open_input(path);
    // FFmpeg keeps the packets it reads here and hands them out again, so the scan below still
    // starts with the first one.
    read_stream_info(input.get(), path);  // gives raw streams their frame durations
    const int index = main_video_stream(input.get());
    if (index < 0) {
        return std::nullopt;
    }
    return scan_video_packets(*input, index).seconds;
}

double MediaTimes::video_delay() const {
    if (!file_start || !video_start) {
        return 0.0;
    }
    // With the file starting at -0.02 s and the video at 0 s the delay is 0.02 s. A video start
    // before the file's start is clamped to 0.
    return std::max(0.0, *video_start - *file_start);
}

std::optional<double> MediaTimes::video_end_from_file_start() const {
    if (!video_end) {
        return std::nullopt;
    }
    // An unknown file start counts as 0, so the end is then returned as it stands.
    return *video_end - file_start.value_or(0.0);
}

}  // namespace vt
