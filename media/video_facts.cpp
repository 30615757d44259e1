#include "media/video_facts.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string_view>
#include <system_error>
#include <vector>

#include "base/log.hpp"
#include "media/libav.hpp"
#include "media/media_info_internal.hpp"

namespace vt {

namespace {

bool usable(double rate) {
    return std::isfinite(rate) && rate > 0;
}

}  // namespace

double VideoFacts::rate() const {
    if (usable(slot_rate)) {
        // Every frame's time is a whole slot of this rate: no two can share a slot, and each
        // one stays at its own time.
        return slot_rate;
    }
    // A header's rate written as a fraction of its own (19001/317) is the camera's rate.
    constexpr double HEADER_SNAP = 0.0005;
    const double listed = fastest_part_rate(frames.times).value_or(0.0);
    const double measured = std::max({first_frames_rate, last_frames_rate, listed, indexed_rate});
    const double cap = std::max({base_rate, stated_rate, listed, indexed_rate, last_frames_rate});
    if (usable(measured)) {
        // Times rounded to the millisecond make a run of 59.94 fps read anything from about
        // 59.8 to 60.1 fps over the frames measured: a measure this close to the header's rate
        // is that rate.
        constexpr double ROUNDING = 0.01;
        const double header = near_common_rate(std::max(base_rate, stated_rate), HEADER_SNAP);
        if (usable(header) && std::abs(measured - header) <= header * ROUNDING) {
            return header;
        }
        constexpr double JITTER = 0.005;
        return near_common_rate(usable(cap) ? std::min(measured, cap) : measured, JITTER);
    }
    if (usable(stated_rate)) {
        return near_common_rate(stated_rate, HEADER_SNAP);
    }
    return usable(base_rate) ? near_common_rate(base_rate, HEADER_SNAP) : FALLBACK_FRAME_RATE;
}

std::int64_t VideoFacts::frame_count() const {
    if (!has_video()) {
        return 0;
    }
    if (!frames.times.empty()) {
        return static_cast<std::int64_t>(frames.times.size());
    }
    if (stated_frames > 0) {
        return stated_frames;
    }
    if (const auto seconds = length()) {
        return static_cast<std::int64_t>(std::floor(*seconds * rate() + 0.5));
    }
    return 0;
}

std::optional<double> VideoFacts::length() const {
    if (!has_video()) {
        return std::nullopt;
    }
    if (const auto end = frames.end(); end && *end > frames.times.front()) {
        return *end - frames.times.front();
    }
    std::optional<double> seconds;
    if (times.video_start && times.video_end) {
        seconds = *times.video_end - *times.video_start;
    } else if (input.duration) {
        // The file's length counts from its earliest stream.
        seconds = *input.duration - times.video_delay();
    }
    if (seconds && std::isfinite(*seconds) && *seconds > 0) {
        return seconds;
    }
    return std::nullopt;
}

namespace {

double rate_of(const AVRational rate) {
    const double value = rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 0.0;
    return std::isfinite(value) ? value : 0.0;
}

// Only the main video's packets are read from here on (Matroska's tail excepted, see below);
// the demuxer skips discarded data.
void read_only(AVFormatContext& input, int index, bool every_stream) {
    for (unsigned i = 0; i < input.nb_streams; ++i) {
        input.streams[i]->discard =
            every_stream || static_cast<int>(i) == index ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    }
}

// What the packets read so far say, in the main video's ticks (data_end in seconds).
struct PacketTally {
    std::int64_t first = std::numeric_limits<std::int64_t>::max();
    std::int64_t end = std::numeric_limits<std::int64_t>::min();  // latest end of a packet
    std::int64_t summed = 0;  // raw streams carry no times, only packet durations
    bool timed = false;
    std::int64_t shown = 0;
    double data_end = 0;  // the latest end of any stream's packet, in seconds

    // Adds `packet`; true when it is one of the main video's.
    bool add(const AVFormatContext& input, int index, const AVPacket& packet) {
        const std::int64_t at = packet.pts != AV_NOPTS_VALUE ? packet.pts : packet.dts;
        const std::int64_t length = std::max<std::int64_t>(packet.duration, 0);
        if (packet.stream_index < 0 ||
            static_cast<unsigned>(packet.stream_index) >= input.nb_streams) {
            return false;
        }
        if (at != AV_NOPTS_VALUE) {
            const AVRational base = input.streams[packet.stream_index]->time_base;
            data_end = std::max(data_end, static_cast<double>(at + length) * av_q2d(base));
        }
        if (packet.stream_index != index) {
            return false;
        }
        if (at != AV_NOPTS_VALUE) {
            timed = true;
            first = std::min(first, at);
            end = std::max(end, at + length);
        }
        summed += length;
        if (!(packet.flags & AV_PKT_FLAG_DISCARD)) {
            ++shown;
        }
        return true;
    }

    // Reads every packet from the read position to the end of the file.
    void read_to_end(AVFormatContext& input, int index) {
        const av::Packet packet = av::new_packet();
        while (av_read_frame(&input, packet.get()) >= 0) {
            add(input, index, *packet);
            av_packet_unref(packet.get());
        }
    }

    std::optional<double> seconds(AVRational time_base) const {
        const std::int64_t ticks = timed ? end - first : summed;
        if (ticks <= 0) {
            return std::nullopt;
        }
        return static_cast<double>(ticks) * av_q2d(time_base);
    }
};

// The first shown frames' rate, from their times (nothing when they carry none): the mean of
// the steady intervals (those within half the median of it), so that times rounded to the
// millisecond (a 60 fps run reads 16 and 17 ms) average to the rate while a pause among them
// does not lower it.
double first_frames_rate(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    std::vector<double> gaps;
    for (std::size_t i = 1; i < times.size(); ++i) {
        if (times[i] > times[i - 1]) {
            gaps.push_back(times[i] - times[i - 1]);
        }
    }
    if (gaps.empty()) {
        return 0.0;
    }
    std::vector<double> sorted = gaps;
    const auto middle = sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2);
    std::nth_element(sorted.begin(), middle, sorted.end());
    const double median = *middle;
    double sum = 0;
    int steady = 0;
    for (const double gap : gaps) {
        if (gap >= median / 2 && gap <= median * 1.5) {
            sum += gap;
            ++steady;
        }
    }
    return steady > 0 && sum > 0 ? steady / sum : 1.0 / median;
}

// Frames whose times tell the first frames' rate: half a second or so, a small share of any
// file.
constexpr int FIRST_FRAMES = 16;

// The start of the main video, from the packets the stream info has read already (and a few
// more): the frames a trim hides before the first shown one, and the rate the first shown
// frames come at. Hidden frames come first in decoding order; with B-frames a few are decoded
// just after the first shown one, so a short run past it is read too.
void read_start(AVFormatContext& input, int index, VideoFacts& facts, PacketTally& tally) {
    const double tick = av_q2d(input.streams[index]->time_base);
    std::int64_t earliest_hidden = std::numeric_limits<std::int64_t>::max();
    std::vector<std::int64_t> shown;
    bool untimed = false;
    const av::Packet packet = av::new_packet();
    while (static_cast<int>(shown.size()) < FIRST_FRAMES &&
           av_read_frame(&input, packet.get()) >= 0) {
        if (tally.add(input, index, *packet)) {
            const std::int64_t at = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
            if (packet->flags & AV_PKT_FLAG_DISCARD) {
                ++facts.frames.hidden_frames;
                if (at != AV_NOPTS_VALUE) {
                    earliest_hidden = std::min(earliest_hidden, at);
                }
            } else if (at != AV_NOPTS_VALUE) {
                shown.push_back(at);
            } else {
                untimed = true;
                shown.push_back(0);
            }
        }
        av_packet_unref(packet.get());
    }
    if (shown.empty()) {
        return;
    }
    std::sort(shown.begin(), shown.end());
    if (facts.frames.hidden_frames > 0 &&
        earliest_hidden != std::numeric_limits<std::int64_t>::max()) {
        facts.frames.hidden_seconds =
            std::max(0.0, static_cast<double>(shown.front() - earliest_hidden) * tick);
    }
    if (!untimed) {
        std::vector<double> times;
        for (const std::int64_t at : shown) {
            times.push_back(static_cast<double>(at) * tick);
        }
        facts.first_frames_rate = first_frames_rate(std::move(times));
    }
}

// What the MP4/MOV index promises, and every sample's time in it: the frames it lists outside
// the hidden part, whether the file holds their data (a file cut short keeps the index at its
// front but loses the samples past the cut), whether a trim hides frames, the first frames'
// rate and the fastest part. The index's times are decoding times, which run in step with the
// shown ones.
// Returns where the data the file holds ends on the video's time line, when it is cut short.
std::optional<double> read_index(AVFormatContext& input, int index,
                                 const std::filesystem::path& path, VideoFacts& facts) {
    AVStream* video = input.streams[index];
    std::error_code ec;
    const auto file_size = static_cast<std::int64_t>(std::filesystem::file_size(path, ec));
    const int entries = avformat_index_get_entries_count(video);
    if (ec || entries <= 0) {
        return std::nullopt;
    }
    const double tick = av_q2d(video->time_base);
    std::vector<double> times;
    times.reserve(static_cast<std::size_t>(entries));
    FilePromise& promise = facts.frames.promise;
    std::int64_t present = 0;
    double present_end = -std::numeric_limits<double>::infinity();
    for (int i = 0; i < entries; ++i) {
        const AVIndexEntry* entry = avformat_index_get_entry(video, i);
        if (entry == nullptr) {
            continue;
        }
        const bool held = entry->pos + entry->size <= file_size;
        promise.cut_short = promise.cut_short || !held;
        if (held) {
            present_end = std::max(present_end, static_cast<double>(entry->timestamp) * tick);
        }
        const double at = static_cast<double>(entry->timestamp) * tick;
        if (entry->flags & AVINDEX_DISCARD_FRAME) {
            ++facts.frames.hidden_frames;
        } else {
            ++promise.frames;
            present += held ? 1 : 0;
            times.push_back(at);
        }
    }
    std::sort(times.begin(), times.end());
    facts.indexed_rate = fastest_part_rate(times).value_or(0.0);
    if (!times.empty()) {
        facts.first_frames_rate = first_frames_rate(std::vector<double>(
            times.begin(),
            times.begin() + std::min<std::ptrdiff_t>(FIRST_FRAMES, std::ssize(times))));
    }
    if (!promise.cut_short) {
        return std::nullopt;
    }
    facts.frames_present = present;
    return std::isfinite(present_end) ? std::optional<double>(present_end) : std::nullopt;
}

// The packets from shortly before `stated_end` (where the headers say the video ends, or
// later) to the end of the file, into `tally`, and the end of the main video's last shown
// frame from them, in seconds on its time line. Headers can be wrong about it: an MP4 with
// B-frames states the span of its decoding times, which ends short of a last frame shown after
// a pause. A last frame whose packet states no duration lasts `interval` seconds. Nothing when
// the file cannot seek there. Leaves the read position at the end of the file.
std::optional<double> read_tail(AVFormatContext& input, int index, double stated_end,
                                double interval, PacketTally& tally, double& tail_rate) {
    if (input.pb == nullptr || !(input.pb->seekable & AVIO_SEEKABLE_NORMAL)) {
        return std::nullopt;
    }
    AVStream* video = input.streams[index];
    // The frame shown last is among the last few decoded (the decoder's reorder depth): a
    // short tail holds it. Only packets are read, so the seek may land on any frame; where the
    // format seeks to keyframes only, the tail starts at the one before.
    // A dozen frames' time first; further back when fewer than TAIL_FRAMES came.
    constexpr std::int64_t TAIL_FRAMES = 8;
    const double tails[] = {12 * interval, 2, 10};
    for (const double tail : tails) {
        const double from = std::max(0.0, stated_end - tail);
        const auto target = static_cast<std::int64_t>(from / av_q2d(video->time_base));
        if (av_seek_frame(&input, index, target, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY) < 0 &&
            av_seek_frame(&input, index, target, AVSEEK_FLAG_BACKWARD) < 0) {
            return std::nullopt;
        }
        std::int64_t last = std::numeric_limits<std::int64_t>::min();  // the latest frame's time
        std::int64_t last_length = 0;
        std::int64_t frames = 0;
        std::vector<std::int64_t> shown;
        const av::Packet packet = av::new_packet();
        while (av_read_frame(&input, packet.get()) >= 0) {
            if (tally.add(input, index, *packet) && !(packet->flags & AV_PKT_FLAG_DISCARD)) {
                ++frames;
                const std::int64_t at = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
                if (at != AV_NOPTS_VALUE) {
                    shown.push_back(at);
                }
                if (at != AV_NOPTS_VALUE && at >= last) {
                    last = at;
                    last_length = std::max<std::int64_t>(packet->duration, 0);
                }
            }
            av_packet_unref(packet.get());
        }
        if (last == std::numeric_limits<std::int64_t>::min()) {
            if (from <= 0) {
                return std::nullopt;
            }
            continue;
        }
        if (frames < TAIL_FRAMES && from > 0) {
            continue;  // too few frames to be sure the last shown one was among them
        }
        const double tick = av_q2d(video->time_base);
        std::sort(shown.begin(), shown.end());
        std::vector<double> times;
        times.reserve(shown.size());
        for (const std::int64_t at : shown) {
            times.push_back(static_cast<double>(at) * tick);
        }
        tail_rate = fastest_part_rate(times).value_or(0.0);
        return static_cast<double>(last) * tick +
               (last_length > 0 ? static_cast<double>(last_length) * tick : interval);
    }
    return std::nullopt;
}

// Back to the start of the file, for a second pass over its packets.
bool rewind(AVFormatContext& input, int index) {
    if (av_seek_frame(&input, index, std::numeric_limits<std::int64_t>::min(),
                      AVSEEK_FLAG_BACKWARD) >= 0) {
        return true;
    }
    return avformat_seek_file(&input, -1, std::numeric_limits<std::int64_t>::min(), 0, 0,
                              AVSEEK_FLAG_BYTE) >= 0;
}

// Reads the facts from one opening of the file.
VideoFacts facts_of_file(const std::filesystem::path& path, FrameListing listing) {
    const av::Format input = open_input(path);
    read_stream_info(input.get(), path);
    VideoFacts facts;
    facts.input = describe_input(input.get());
    facts.times = describe_times(input.get());
    if (!facts.has_video()) {
        return facts;
    }
    const int index = facts.input.video_stream;
    AVStream* video = input->streams[index];
    // The average rate, as the burn-in's decoder reports it; the rate of the time base's grid
    // when the file states no average.
    facts.base_rate = rate_of(video->r_frame_rate);
    facts.stated_rate = rate_of(video->avg_frame_rate);
    if (facts.stated_rate <= 0) {
        facts.stated_rate = facts.base_rate;
    }
    facts.stated_frames = std::max<std::int64_t>(0, video->nb_frames);

    const std::string_view format = input->iformat->name;
    const bool mp4_family = format.rfind("mov", 0) == 0;
    const bool matroska = format.rfind("matroska", 0) == 0;
    const bool avi = format == "avi";
    const bool stated_length = facts.length().has_value();
    if (avi && video->time_base.num > 0 && video->time_base.den > 0) {
        // AVI's time base is its frame slot (scale over rate), not a clock finer than frames.
        const double slot = 1.0 / av_q2d(video->time_base);
        constexpr double FASTEST_SLOTS = 240;
        if (std::isfinite(slot) && slot <= FASTEST_SLOTS) {
            facts.slot_rate = slot;
        }
    }

    PacketTally tally;
    read_only(*input, index, false);
    std::optional<double> present_end;
    if (mp4_family) {
        // The index holds every sample's time: no packet need be read for the start, unless
        // a trim hides some (how long the hidden part shows is in the packets' own times).
        present_end = read_index(*input, index, path, facts);
        if (facts.frames.hidden_frames > 0) {
            facts.frames.hidden_frames = 0;
            read_start(*input, index, facts, tally);
        }
    } else {
        read_start(*input, index, facts, tally);
    }

    if (listing == FrameListing::HeadersAndPacketLength && !stated_length) {
        // No length stated: the packets are the only measure, read to the end from here.
        tally.read_to_end(*input, index);
        facts.packet_length = tally.seconds(video->time_base);
    } else {
        // Where the video ends, measured from its last packets; the headers only tell where to
        // look: the video stream's stated end, or the file's when that is later (a stream that
        // states too little), or, for a file cut short, where the index's data ends. Matroska's
        // stated length covers every stream, so there the others' ends are read too.
        std::optional<double> stated_end = facts.times.video_end;
        if (input->duration != AV_NOPTS_VALUE && input->duration > 0) {
            const double file_end = facts.times.file_start.value_or(0) +
                                    static_cast<double>(input->duration) / AV_TIME_BASE;
            stated_end = std::max(stated_end.value_or(file_end), file_end);
        }
        if (present_end) {
            stated_end = present_end;
        }
        bool tail_read = false;
        if (stated_end) {
            read_only(*input, index, matroska);
            if (const auto end = read_tail(*input, index, *stated_end, 1.0 / facts.rate(), tally,
                                           facts.last_frames_rate)) {
                facts.times.video_end = end;
                tail_read = true;
            }
        }
        const bool promises = matroska ? input->duration > 0 : avi && video->nb_frames > 0;
        if (!tail_read && promises) {
            // A file that cannot seek to its end (a Matroska file cut before its cues) is read
            // on to it, to learn where its data stops.
            read_only(*input, index, matroska);
            tally.read_to_end(*input, index);
            if (tally.timed) {
                facts.times.video_end = static_cast<double>(tally.end) * av_q2d(video->time_base);
            }
        }
    }

    FilePromise& promise = facts.frames.promise;
    promise.seconds_present = tally.data_end;
    if (avi) {
        take_avi_header_promise(promise, path, video->nb_frames, tally.timed ? tally.end : 0);
    } else if (matroska && input->duration != AV_NOPTS_VALUE && input->duration > 0) {
        promise.seconds = static_cast<double>(input->duration) / AV_TIME_BASE;
        constexpr double ROUNDING_SECONDS = 0.1;
        promise.cut_short =
            tally.data_end + 1.0 / facts.rate() + ROUNDING_SECONDS < promise.seconds;
    }
    if (promise.cut_short && !mp4_family && listing == FrameListing::HeadersAndPacketLength &&
        rewind(*input, index)) {
        // The frames the file still holds, for the soft-subtitle job's message.
        PacketTally whole;
        read_only(*input, index, false);
        whole.read_to_end(*input, index);
        facts.frames_present = whole.shown;
    }
    return facts;
}

}  // namespace

VideoFacts read_video_facts(const std::filesystem::path& path, FrameListing listing) {
    VideoFacts facts = facts_of_file(path, listing);
    if (listing == FrameListing::EveryFrame && facts.has_video()) {
        try {
            facts.frames = read_video_frame_list(path);
        } catch (const InputReadError& e) {
            // The header's facts serve; frame times then come from the decoder.
            log_err("read_video_facts: " + std::string(e.what()));
        }
        if (const auto end = facts.frames.end()) {
            facts.times.video_end = end;
        }
    }
    return facts;
}

}  // namespace vt
