#include "media/video_frames.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <string_view>
#include <utility>

#include "base/paths.hpp"
#include "media/libav.hpp"
#include "media/media_info.hpp"

namespace vt {

std::optional<double> VideoFrameList::end() const {
    if (times.empty()) {
        return std::nullopt;
    }
    if (durations.back() > 0) {
        return times.back() + durations.back();
    }
    const auto rate = typical_rate();
    return times.back() + (rate ? 1.0 / *rate : 0.0);
}

std::optional<double> VideoFrameList::typical_rate() const {
    std::vector<double> gaps;
    gaps.reserve(times.size());
    for (std::size_t i = 1; i < times.size(); ++i) {
        if (times[i] > times[i - 1]) {
            gaps.push_back(times[i] - times[i - 1]);
        }
    }
    if (gaps.empty()) {
        return std::nullopt;
    }
    const auto middle = gaps.begin() + static_cast<std::ptrdiff_t>(gaps.size() / 2);
    std::nth_element(gaps.begin(), middle, gaps.end());
    return 1.0 / *middle;
}

namespace {

constexpr double COMMON_RATES[] = {
    10, 12,  12.5, 15, 24000.0 / 1001, 24, 25, 30000.0 / 1001, 30, 48, 50, 60000.0 / 1001, 60,
    90, 100, 120,  240};

}  // namespace

double near_common_rate(double rate, double tolerance) {
    double nearest = rate;
    double distance = std::abs(rate) * tolerance;
    for (const double common : COMMON_RATES) {
        if (std::abs(common - rate) <= distance) {
            distance = std::abs(common - rate);
            nearest = common;
        }
    }
    return nearest;
}

void take_avi_header_promise(FilePromise& promise, const std::filesystem::path& path,
                             std::int64_t header_frames, std::int64_t last_slot) {
    std::error_code ec;
    const auto file_size = std::filesystem::file_size(path, ec);
    constexpr std::int64_t CHUNK_HEADER_BYTES = 8;
    if (!ec && header_frames > 0 &&
        static_cast<std::uint64_t>(header_frames) * CHUNK_HEADER_BYTES <= file_size) {
        promise.frames = header_frames;
        promise.cut_short = last_slot + 1 < header_frames;
    }
}

std::optional<double> fastest_part_rate(const std::vector<double>& times) {
    // A run this long is a part of the video a viewer sees (a second at 24 fps); shorter
    // clips count as one run.
    constexpr std::size_t RUN_INTERVALS = 24;
    if (times.size() < 2) {
        return std::nullopt;
    }
    const std::size_t run = std::min(RUN_INTERVALS, times.size() - 1);
    // A run with a frame out of step (two frames a millisecond apart among frames 40 ms apart)
    // is not a faster part: runs whose shortest interval is under half their typical one are
    // passed over while any other run is there.
    double fastest = 0;
    double fastest_uneven = 0;
    std::vector<double> gaps(run);
    for (std::size_t i = 0; i + run < times.size(); ++i) {
        const double span = times[i + run] - times[i];
        if (!(span > 0)) {
            continue;
        }
        for (std::size_t k = 0; k < run; ++k) {
            gaps[k] = times[i + k + 1] - times[i + k];
        }
        const auto middle = gaps.begin() + static_cast<std::ptrdiff_t>(run / 2);
        std::nth_element(gaps.begin(), middle, gaps.end());
        const double typical = *middle;
        const double shortest = *std::min_element(gaps.begin(), gaps.end());
        const double rate = static_cast<double>(run) / span;
        if (shortest < typical / 2) {
            fastest_uneven = std::max(fastest_uneven, rate);
        } else {
            fastest = std::max(fastest, rate);
        }
    }
    if (!(fastest > 0)) {
        fastest = fastest_uneven;
    }
    // Times rounded by the container (Matroska keeps milliseconds) or jittering a little make a
    // run look a shade faster than the rate it was recorded at.
    constexpr double JITTER = 1.005;
    double snapped = fastest;
    for (const double common : COMMON_RATES) {
        if (common <= fastest && fastest <= common * JITTER) {
            snapped = common;
        }
    }
    return snapped;
}

VideoFrameList read_video_frame_list(const std::filesystem::path& path) {
    av::Format input;
    if (const int rc = av::open_file(path, input); rc < 0) {
        throw InputReadError(path_to_utf8(path) + ": " + av::error_text(rc));
    }
    VideoFrameList list;
    const int index = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index < 0) {
        return list;
    }
    AVStream* video = input->streams[index];
    const std::string_view format = input->iformat->name;
    const bool mp4_family = format.rfind("mov", 0) == 0;
    const bool matroska = format.rfind("matroska", 0) == 0;
    const bool avi = format == "avi";
    // Only the video's packets are wanted, except in Matroska, whose stated length covers
    // every stream: there the others' ends are needed too. The demuxer skips discarded data.
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        if (static_cast<int>(i) != index && !matroska) {
            input->streams[i]->discard = AVDISCARD_ALL;
        }
    }
    std::vector<std::pair<std::int64_t, std::int64_t>> shown;  // (pts, duration) in ticks
    std::int64_t earliest_hidden = INT64_MAX;
    std::int64_t video_packets = 0;
    std::int64_t video_end_ticks = INT64_MIN;
    double data_end = 0;  // seconds, any stream
    bool untimed = false;
    const av::Packet packet = av::new_packet();
    while (av_read_frame(input.get(), packet.get()) >= 0) {
        const std::int64_t at = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
        const std::int64_t length = std::max<std::int64_t>(packet->duration, 0);
        if (at != AV_NOPTS_VALUE && packet->stream_index >= 0 &&
            static_cast<unsigned>(packet->stream_index) < input->nb_streams) {
            const AVRational base = input->streams[packet->stream_index]->time_base;
            data_end = std::max(data_end, static_cast<double>(at + length) * av_q2d(base));
        }
        if (packet->stream_index == index) {
            ++video_packets;
            if (at == AV_NOPTS_VALUE) {
                untimed = true;
            } else {
                video_end_ticks = std::max(video_end_ticks, at + length);
                if (packet->flags & AV_PKT_FLAG_DISCARD) {
                    ++list.hidden_frames;
                    earliest_hidden = std::min(earliest_hidden, at);
                } else {
                    shown.emplace_back(at, length);
                }
            }
        }
        av_packet_unref(packet.get());
    }
    // Read after the packets: some demuxers (DV) set the stream's time base with its first
    // packet.
    const double tick = av_q2d(video->time_base);
    if (!untimed) {
        std::sort(shown.begin(), shown.end());
        list.times.reserve(shown.size());
        list.durations.reserve(shown.size());
        for (const auto& [at, length] : shown) {
            list.times.push_back(static_cast<double>(at) * tick);
            list.durations.push_back(static_cast<double>(length) * tick);
        }
        if (list.hidden_frames > 0 && !shown.empty()) {
            list.hidden_seconds =
                std::max(0.0, static_cast<double>(shown.front().first - earliest_hidden) * tick);
        }
    }

    FilePromise& promise = list.promise;
    promise.seconds_present = data_end;
    if (mp4_family) {
        // Every sample is in the index, hidden ones too; the packets read are compared with
        // all of them, so a trim's edge frame, which the index and the packets may class
        // differently, cannot look like a missing one.
        const int entries = avformat_index_get_entries_count(video);
        for (int i = 0; i < entries; ++i) {
            const AVIndexEntry* entry = avformat_index_get_entry(video, i);
            if (entry != nullptr && !(entry->flags & AVINDEX_DISCARD_FRAME)) {
                ++promise.frames;
            }
        }
        promise.cut_short = video_packets < entries;
    } else if (avi) {
        take_avi_header_promise(promise, path, video->nb_frames,
                                video_end_ticks == INT64_MIN ? 0 : video_end_ticks);
    } else if (matroska && input->duration != AV_NOPTS_VALUE && input->duration > 0) {
        promise.seconds = static_cast<double>(input->duration) / AV_TIME_BASE;
        constexpr double ROUNDING_SECONDS = 0.1;
        const double frame = 1.0 / list.typical_rate().value_or(25.0);
        promise.cut_short = data_end + frame + ROUNDING_SECONDS < promise.seconds;
    }
    return list;
}

HiddenStart read_hidden_start(const std::filesystem::path& path) {
    av::Format input;
    if (const int rc = av::open_file(path, input); rc < 0) {
        throw InputReadError(path_to_utf8(path) + ": " + av::error_text(rc));
    }
    HiddenStart hidden;
    const int index = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index < 0) {
        return hidden;
    }
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        if (static_cast<int>(i) != index) {
            input->streams[i]->discard = AVDISCARD_ALL;
        }
    }
    // Hidden frames come first in decoding order; with B-frames a few are decoded just after
    // the first shown one, so a short run past it is read too.
    constexpr int PACKETS_PAST_FIRST_SHOWN = 16;
    std::int64_t earliest_hidden = INT64_MAX;
    std::int64_t first_shown = INT64_MAX;
    int past = 0;
    const av::Packet packet = av::new_packet();
    while (past <= PACKETS_PAST_FIRST_SHOWN && av_read_frame(input.get(), packet.get()) >= 0) {
        if (packet->stream_index == index) {
            const std::int64_t at = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
            if (packet->flags & AV_PKT_FLAG_DISCARD) {
                ++hidden.frames;
                if (at != AV_NOPTS_VALUE) {
                    earliest_hidden = std::min(earliest_hidden, at);
                }
            } else {
                if (at != AV_NOPTS_VALUE) {
                    first_shown = std::min(first_shown, at);
                }
                ++past;
            }
        }
        av_packet_unref(packet.get());
    }
    const double tick = av_q2d(input->streams[index]->time_base);  // after the packets, as above
    if (hidden.frames > 0 && earliest_hidden != INT64_MAX && first_shown != INT64_MAX) {
        hidden.seconds = std::max(0.0, static_cast<double>(first_shown - earliest_hidden) * tick);
    }
    return hidden;
}

bool is_unfinished_mp4(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    in.seekg(0, std::ios::end);
    const auto file_size = static_cast<std::uint64_t>(in.tellg());
    std::uint64_t at = 0;
    bool file_type = false;
    bool index = false;
    while (at + 8 <= file_size) {
        in.seekg(static_cast<std::streamoff>(at));
        std::array<unsigned char, 16> head{};
        if (!in.read(reinterpret_cast<char*>(head.data()), 8)) {
            return false;
        }
        std::uint64_t size = (std::uint64_t{head[0]} << 24) | (std::uint64_t{head[1]} << 16) |
                             (std::uint64_t{head[2]} << 8) | head[3];
        const std::string_view type(reinterpret_cast<const char*>(head.data()) + 4, 4);
        if (at == 0 && type != "ftyp") {
            return false;  // not of the MP4 family
        }
        if (size == 1) {  // a 64-bit size follows the type
            if (!in.read(reinterpret_cast<char*>(head.data()) + 8, 8)) {
                return false;
            }
            size = 0;
            for (int i = 8; i < 16; ++i) {
                size = (size << 8) | head[static_cast<std::size_t>(i)];
            }
        } else if (size == 0) {
            size = file_size - at;  // the box runs to the end of the file
        }
        if (size < 8) {
            return false;  // not a box structure this reader understands
        }
        file_type = file_type || type == "ftyp";
        index = index || type == "moov";
        if (at + size > file_size) {
            return file_type;  // the file stops inside a box: it was cut or is still written
        }
        at += size;
    }
    return file_type && !index;
}

}  // namespace vt
