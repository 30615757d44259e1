/*
 * Builds a list of pairs of video position and recorded wall-clock time, then counts how many
 * separate recordings it spans. A flight log beside the video is tried first; without a usable
 * one, the compressed DV or H.264 packets are scanned for the time a camcorder stored in them,
 * with no decoding. Both routes end in make_footage_clock, which sorts and thins the pairs,
 * estimates the pace and counts the jumps. A time that is malformed or does not exist is dropped,
 * so damaged data yields fewer pairs.
 */
#include "media/footage_clock_reader.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <string_view>
#include <utility>

#include "base/files.hpp"
#include "media/flight_log.hpp"
#include "media/libav.hpp"

namespace vt {
namespace {

namespace fs = std::filesystem;

// One BCD byte's value, or -1 when a nibble is not a decimal digit.
int bcd(std::uint8_t byte) {
    const int high = byte >> 4;
    const int low = byte & 0x0f;
    // 0x59 gives 5 * 10 + 9 = 59, while 0x5A gives -1. Callers must reject the -1 before doing
    // arithmetic with it.
    return high > 9 || low > 9 ? -1 : high * 10 + low;
}

bool is_time_of_day(int hour, int minute, int second) {
    return hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59 && second >= 0 && second <= 59;
}

// Builds a DateTime only from fields that pass both range checks, so a -1 left by bcd in the time
// of day ends as nothing. The microsecond keeps its default.
std::optional<DateTime> date_time_of(int year, int month, int day, int hour, int minute,
                                     int second) {
    if (!is_valid_date(year, month, day) || !is_time_of_day(hour, minute, second)) {
        return std::nullopt;
    }
    DateTime dt;
    dt.year = year;
    dt.month = month;
    dt.day = day;
    dt.hour = hour;
    dt.minute = minute;
    dt.second = second;
    return dt;
}

// Puts a wall time on one linear scale, so that two of them can be subtracted across midnight or a
// month's end.
std::int64_t micros_of(const DateTime& dt) {
    return seconds_from_civil(dt) * 1'000'000 + dt.microsecond;
}

// --- DV ---

constexpr std::size_t DIF_BLOCK_BYTES = 80;
constexpr std::size_t DIF_BLOCK_ID_BYTES = 3;
constexpr int DIF_SECTION_VAUX = 2;
constexpr std::size_t DV_PACK_BYTES = 5;
// 3 + 15 * 5 = 78 bytes, so the packs of a block stay inside its 80.
constexpr std::size_t DV_PACKS_PER_VAUX_BLOCK = 15;
constexpr std::uint8_t DV_PACK_RECORDING_DATE = 0x62;
constexpr std::uint8_t DV_PACK_RECORDING_TIME = 0x63;

struct DvDate {
    int year, month, day;
};
struct DvTime {
    int hour, minute, second;
};

// The masks drop the flag bits that share a byte with the digits: a day byte of 0xD5 becomes 0x15,
// which is 15. The caller must provide all five bytes of the pack.
std::optional<DvDate> dv_date(const std::uint8_t* pack) {
    const int day = bcd(pack[2] & 0x3f);
    const int month = bcd(pack[3] & 0x1f);
    const int two_digits = bcd(pack[4]);
    if (day < 0 || month < 0 || two_digits < 0) {
        return std::nullopt;
    }
    // The pack stores two year digits, so 70 is the pivot: 05 becomes 2005 and 98 becomes 1998.
    const int year = two_digits < 70 ? 2000 + two_digits : 1900 + two_digits;
    if (!is_valid_date(year, month, day)) {
        return std::nullopt;
    }
    return DvDate{year, month, day};
}

// Same layout as the date pack, with the smallest unit first: seconds, minutes, then hours. An
// unset field such as 0xFF masks to 0x7F, which is not BCD, and the pack is refused.
std::optional<DvTime> dv_time(const std::uint8_t* pack) {
    const int second = bcd(pack[2] & 0x7f);
    const int minute = bcd(pack[3] & 0x7f);
    const int hour = bcd(pack[4] & 0x3f);
    if (!is_time_of_day(hour, minute, second)) {  // a -1 from bcd fails here too
        return std::nullopt;
    }
    return DvTime{hour, minute, second};
}

// --- H.264 ---

constexpr int NAL_SEI = 6;
constexpr int NAL_SLICE = 1;
constexpr int NAL_IDR_SLICE = 5;
constexpr int SEI_USER_DATA_UNREGISTERED = 5;
constexpr std::uint8_t MDPM_DATE = 0x18;
constexpr std::uint8_t MDPM_TIME = 0x19;
constexpr std::size_t MDPM_ENTRY_BYTES = 5;

// The NAL units of an access unit, without their start codes or length prefixes.
std::vector<std::span<const std::uint8_t>> nal_units(std::span<const std::uint8_t> au,
                                                     int length_size) {
    // The spans point into the caller's buffer and copy nothing, so they must not outlive the
    // packet.
    std::vector<std::span<const std::uint8_t>> units;
    if (length_size > 0) {
        const auto width = static_cast<std::size_t>(length_size);
        std::size_t at = 0;
        // The length check below keeps `at` at or under the size, so this unsigned subtraction
        // cannot wrap.
        while (au.size() - at >= width) {
            std::size_t length = 0;
            for (std::size_t k = 0; k < width; ++k) {
                length = (length << 8) | au[at + k];
            }
            at += width;
            if (length > au.size() - at) {
                break;  // a unit runs past the packet: the rest cannot be trusted
            }
            units.push_back(au.subspan(at, length));
            at += length;
        }
        return units;
    }
    // Annex B: a unit starts after 00 00 01 and ends at the next start code (whose leading
    // zero, from a four-byte 00 00 00 01, is no part of it).
    std::size_t start = std::span<const std::uint8_t>::extent;
    std::size_t i = 0;
    while (i + 3 <= au.size()) {
        if (au[i] == 0 && au[i + 1] == 0 && au[i + 2] == 1) {
            if (start != std::span<const std::uint8_t>::extent) {
                std::size_t end = i;
                // A NAL unit cannot end in a zero byte, so stripping all trailing zeros removes
                // padding and the longer start code's first zero without losing data.
                while (end > start && au[end - 1] == 0) {
                    --end;
                }
                units.push_back(au.subspan(start, end - start));
            }
            i += 3;
            start = i;
        } else {
            ++i;
        }
    }
    // The last unit has no start code after it and runs to the end. Data without any start code
    // gives no units.
    if (start != std::span<const std::uint8_t>::extent && start <= au.size()) {
        units.push_back(au.subspan(start));
    }
    return units;
}

// The unit's bytes after its header byte with every emulation-prevention byte (the 03 of
// 00 00 03) removed.
std::vector<std::uint8_t> unescaped_payload(std::span<const std::uint8_t> unit) {
    // Message sizes inside an SEI count the bytes before escaping, so the walk over messages would
    // go out of step on escaped data.
    std::vector<std::uint8_t> out;
    out.reserve(unit.size());
    int zeros = 0;
    for (std::size_t i = 1; i < unit.size(); ++i) {
        const std::uint8_t b = unit[i];
        if (zeros >= 2 && b == 3) {
            // The count restarts after a dropped byte, so in 00 00 03 00 00 03 both 03 bytes are
            // removed.
            zeros = 0;
            continue;
        }
        zeros = b == 0 ? zeros + 1 : 0;
        out.push_back(b);
    }
    return out;
}

// Reads the date and time from a list of five-byte entries, each a tag and four data bytes. The
// date is split over two entries: century, year and month in one, the day with the time in the
// other. For example, 20 11 07 after the first tag's skipped byte and 15 14 30 05 in the second
// give 2011-07-15 14:30:05.
std::optional<DateTime> mdpm_in_payload(std::span<const std::uint8_t> p) {
    constexpr std::size_t HEAD = sizeof MDPM_UUID + 4 + 1;  // UUID, "MDPM", entry count
    if (p.size() < HEAD || std::memcmp(p.data(), MDPM_UUID, sizeof MDPM_UUID) != 0 ||
        std::memcmp(p.data() + sizeof MDPM_UUID, "MDPM", 4) != 0) {
        return std::nullopt;
    }
    const std::size_t count = p[HEAD - 1];
    // The stored count is capped by the entries that fit, so a count too large for the payload
    // cannot lead past its end.
    const std::size_t entries = std::min(count, (p.size() - HEAD) / MDPM_ENTRY_BYTES);
    int century = -1, year = -1, month = -1, day = -1, hour = -1, minute = -1, second = -1;
    bool have_date = false;
    bool have_time = false;
    for (std::size_t e = 0; e < entries; ++e) {
        const std::uint8_t* entry = p.data() + HEAD + e * MDPM_ENTRY_BYTES;
        if (entry[0] == MDPM_DATE && !have_date) {
            century = bcd(entry[2]);
            year = bcd(entry[3]);
            month = bcd(entry[4]);
            have_date = true;
        } else if (entry[0] == MDPM_TIME && !have_time) {
            day = bcd(entry[1]);
            hour = bcd(entry[2]);
            minute = bcd(entry[3]);
            second = bcd(entry[4]);
            have_time = true;
        }
    }
    // Century and year need their own check because they are combined: century 20 with an
    // unreadable year of -1 would make 1999, a year that looks real.
    if (!have_date || !have_time || century < 0 || year < 0) {
        return std::nullopt;
    }
    return date_time_of(century * 100 + year, month, day, hour, minute, second);
}

// The MDPM time among the messages of one SEI payload (after emulation prevention).
std::optional<DateTime> mdpm_in_sei(std::span<const std::uint8_t> sei) {
    std::size_t at = 0;
    // Each message: its type and size as runs of 0xFF plus a last byte; the trailing bits
    // (0x80) end the unit.
    while (at < sei.size() && sei[at] != 0x80) {
        // The bytes FF 10 stand for 255 + 16 = 271.
        std::size_t type = 0;
        while (at < sei.size() && sei[at] == 0xff) {
            type += 255;
            ++at;
        }
        if (at >= sei.size()) {
            return std::nullopt;
        }
        type += sei[at++];
        std::size_t size = 0;
        while (at < sei.size() && sei[at] == 0xff) {
            size += 255;
            ++at;
        }
        if (at >= sei.size()) {
            return std::nullopt;
        }
        size += sei[at++];
        // Compared with what is left, not added to `at`, so a huge size cannot overflow. A message
        // running past the end stops the search.
        if (size > sei.size() - at) {
            return std::nullopt;
        }
        if (type == SEI_USER_DATA_UNREGISTERED) {
            if (auto dt = mdpm_in_payload(sei.subspan(at, size))) {
                return dt;
            }
        }
        at += size;
    }
    return std::nullopt;
}

// --- the packet pass ---

// A file whose first this many video packets carry no recording time carries none.
constexpr int PACKETS_BEFORE_GIVING_UP = 50;

enum class PacketClock { None, Dv, Mdpm };

// Reads packets in file order and pairs each stored time with its packet's timestamp. Nothing is
// returned for an unreadable file, another codec, no time found, or a stop request; the caller
// cannot tell these apart.
std::optional<FootageClock> packet_clock(const fs::path& video, const std::atomic<bool>* stop) {
    av::Format input;
    // A file FFmpeg cannot read is the video facts' to report, not this reader's.
    if (av::open_file(video, input) < 0) {
        return std::nullopt;
    }
    // The headers name the codec and hold an MP4 or Matroska track's avcC; probing the
    // streams further would read seconds of an MPEG-TS file that carries no clock.
    const int index = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index < 0) {
        return std::nullopt;
    }
    const AVCodecParameters* codec = input->streams[index]->codecpar;
    const PacketClock kind = codec->codec_id == AV_CODEC_ID_DVVIDEO ? PacketClock::Dv
                             : codec->codec_id == AV_CODEC_ID_H264  ? PacketClock::Mdpm
                                                                    : PacketClock::None;
    if (kind == PacketClock::None) {
        return std::nullopt;
    }
    int length_size = 0;  // Annex B unless the track's avcC says otherwise
    if (kind == PacketClock::Mdpm && codec->extradata_size >= 7 && codec->extradata[0] == 1) {
        // The low two bits of avcC's fifth byte hold the prefix width less one, so 0xFF gives 3 +
        // 1 = 4.
        length_size = (codec->extradata[4] & 3) + 1;
        if (length_size == 3) {
            return std::nullopt;  // not a size H.264 allows
        }
    }
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        if (static_cast<int>(i) != index) {
            // The demuxer can then drop audio and other streams' packets instead of returning
            // them.
            input->streams[i]->discard = AVDISCARD_ALL;
        }
    }
    const AVStream* stream = input->streams[index];
    // Timestamps stay in ticks until the loop ends, when the time base and the earliest timestamp
    // are both settled.
    std::vector<std::pair<std::int64_t, DateTime>> read;  // (pts in ticks, wall)
    std::int64_t first_pts = INT64_MAX;
    int packets = 0;
    const av::Packet packet = av::new_packet();
    while (av_read_frame(input.get(), packet.get()) >= 0) {
        if (packet->stream_index == index && !(packet->flags & AV_PKT_FLAG_DISCARD)) {
            ++packets;
            const std::int64_t at = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
            const std::span<const std::uint8_t> data(packet->data,
                                                     static_cast<std::size_t>(packet->size));
            if (at != AV_NOPTS_VALUE) {
                // Taken over all timed packets, with or without a clock, so second 0 is the
                // video's start. With B-frames packets come in decoding order, so the first one
                // read need not have the lowest timestamp.
                first_pts = std::min(first_pts, at);
                auto wall = kind == PacketClock::Dv ? dv_recording_time(data)
                                                    : mdpm_recording_time(data, length_size);
                if (wall) {
                    read.emplace_back(at, *wall);
                }
            }
        }
        // Releases the packet's data before the next read. The spans made from it are finished
        // with by now, and the times found were copied.
        av_packet_unref(packet.get());
        // The limit applies only until a first time is found; after that the pass runs to the end
        // of the file. The stop flag is checked after each packet and also discards what was read
        // so far.
        if ((read.empty() && packets >= PACKETS_BEFORE_GIVING_UP) ||
            (stop != nullptr && stop->load(std::memory_order_relaxed))) {
            return std::nullopt;
        }
    }
    if (read.empty()) {
        return std::nullopt;
    }
    // Read after the packets: the DV demuxer sets the stream's time base with its first one.
    const double tick = av_q2d(stream->time_base);
    std::vector<ClockSample> samples;
    samples.reserve(read.size());
    for (const auto& [at, wall] : read) {
        samples.push_back({static_cast<double>(at - first_pts) * tick, wall});
    }
    return make_footage_clock(
        kind == PacketClock::Dv ? FootageClockSource::Dv : FootageClockSource::Avchd,
        std::move(samples));
}

// A whole flight log is read for its cues; one larger than this is not a drone's.
constexpr std::uintmax_t LONGEST_FLIGHT_LOG_BYTES = 256u * 1024 * 1024;

std::optional<FootageClock> flight_log_clock(const fs::path& log) {
    std::error_code ec;
    const auto size = fs::file_size(log, ec);
    if (ec || size > LONGEST_FLIGHT_LOG_BYTES) {
        return std::nullopt;
    }
    const FilePtr file = open_file(log, "rb");
    if (!file) {
        return std::nullopt;
    }
    std::string text(static_cast<std::size_t>(size), '\0');
    // Shrinks to what was actually read, so a short read leaves no zero bytes at the end.
    text.resize(std::fread(text.data(), 1, text.size(), file.get()));
    auto samples = flight_log_samples(text);
    if (samples.empty()) {
        return std::nullopt;
    }
    return make_footage_clock(FootageClockSource::FlightLog, std::move(samples));
}

}  // namespace

// Walks the frame in 80-byte blocks and takes the first valid date and the first valid time, which
// may sit in different blocks. A bad pack leaves its value unset, so a later copy in the frame can
// still fill it. A partial block at the end is ignored.
std::optional<DateTime> dv_recording_time(std::span<const std::uint8_t> frame) {
    std::optional<DvDate> date;
    std::optional<DvTime> time;
    for (std::size_t block = 0; block + DIF_BLOCK_BYTES <= frame.size() && !(date && time);
         block += DIF_BLOCK_BYTES) {
        // The top three bits of a block's first byte are its section type: 0x56 >> 5 is 2, a VAUX
        // block.
        if ((frame[block] >> 5) != DIF_SECTION_VAUX) {
            continue;
        }
        for (std::size_t p = 0; p < DV_PACKS_PER_VAUX_BLOCK; ++p) {
            const std::uint8_t* pack =
                frame.data() + block + DIF_BLOCK_ID_BYTES + p * DV_PACK_BYTES;
            if (pack[0] == DV_PACK_RECORDING_DATE && !date) {
                date = dv_date(pack);
            } else if (pack[0] == DV_PACK_RECORDING_TIME && !time) {
                time = dv_time(pack);
            }
        }
    }
    if (!date || !time) {
        return std::nullopt;
    }
    return date_time_of(date->year, date->month, date->day, time->hour, time->minute, time->second);
}

std::optional<DateTime> mdpm_recording_time(std::span<const std::uint8_t> access_unit,
                                            int nal_length_size) {
    // Zero selects Annex B; 1, 2 and 4 are the prefix widths H.264 allows.
    if (nal_length_size < 0 || nal_length_size > 4 || nal_length_size == 3) {
        return std::nullopt;
    }
    for (const auto unit : nal_units(access_unit, nal_length_size)) {
        // Two adjoining start codes or a zero length prefix give an empty unit, which has no
        // header byte to read.
        if (unit.empty()) {
            continue;
        }
        const int type = unit[0] & 0x1f;
        if (type == NAL_SLICE || type == NAL_IDR_SLICE) {
            break;  // SEI comes before the picture's slices
        }
        if (type == NAL_SEI) {
            if (auto dt = mdpm_in_sei(unescaped_payload(unit))) {
                return dt;
            }
        }
    }
    return std::nullopt;
}

// Turns raw samples in any order into a clock. Its samples end up strictly increasing in video
// time, and neighbours always differ in wall time. An empty list comes back with no samples and
// the default recording count.
FootageClock make_footage_clock(FootageClockSource source, std::vector<ClockSample> samples) {
    FootageClock clock;
    clock.source = source;
    std::stable_sort(samples.begin(), samples.end(), [](const auto& a, const auto& b) {
        return a.video_seconds < b.video_seconds;
    });
    for (const ClockSample& s : samples) {
        // A clock of whole seconds repeats its value over many frames, and only the first frame of
        // each second is kept. Dropping equal video times also keeps the divisions below from
        // dividing by zero.
        if (!clock.samples.empty() && (s.video_seconds == clock.samples.back().video_seconds ||
                                       s.wall == clock.samples.back().wall)) {
            continue;
        }
        clock.samples.push_back(s);
    }
    if (clock.samples.empty()) {
        return clock;
    }
    const bool whole_seconds = std::all_of(clock.samples.begin(), clock.samples.end(),
                                           [](const auto& s) { return s.wall.microsecond == 0; });
    // A whole-second clock can be off by up to a second between two samples, so it gets 1.5
    // seconds of slack; one with fractions gets 0.7.
    const double tolerance = (whole_seconds ? 1.0 : 0.2) + 0.5;
    std::vector<double> paces;
    for (std::size_t i = 1; i < clock.samples.size(); ++i) {
        const double dt = clock.samples[i].video_seconds - clock.samples[i - 1].video_seconds;
        const double walled = static_cast<double>(micros_of(clock.samples[i].wall) -
                                                  micros_of(clock.samples[i - 1].wall)) /
                              1e6;
        paces.push_back(walled / dt);
    }
    // Wall seconds per video second, as the median of the steps. Footage slowed four times steps 1
    // wall second in 4 video seconds, a pace of 0.25, and a few long breaks between recordings do
    // not shift it. With fewer than two samples, or a median that is zero or negative, it stays 1.
    double pace = 1.0;
    if (!paces.empty()) {
        const auto middle = paces.begin() + static_cast<std::ptrdiff_t>(paces.size() / 2);
        std::nth_element(paces.begin(), middle, paces.end());
        if (*middle > 0 && std::isfinite(*middle)) {
            pace = *middle;
        }
    }
    clock.recordings = 1;
    // The steps are computed again because nth_element has reordered `paces`.
    for (std::size_t i = 1; i < clock.samples.size(); ++i) {
        const double dt = clock.samples[i].video_seconds - clock.samples[i - 1].video_seconds;
        const double walled = static_cast<double>(micros_of(clock.samples[i].wall) -
                                                  micros_of(clock.samples[i - 1].wall)) /
                              1e6;
        // At pace 1, a step of 2 wall seconds in 1 video second is off by 1 and passes under 1.5,
        // while an hour's jump starts a new recording. The absolute value makes a clock set
        // backwards count as well.
        if (std::abs(walled - pace * dt) > tolerance) {
            ++clock.recordings;
        }
    }
    return clock;
}

// Cues without a real date are skipped, and a cue at 1500 ms becomes second 1.5.
std::vector<ClockSample> flight_log_samples(std::string_view text) {
    std::vector<ClockSample> samples;
    for (const FlightLogCue& cue : flight_log_cues(text)) {
        if (cue.wall) {
            samples.push_back({static_cast<double>(cue.start_ms) / 1000.0, *cue.wall});
        }
    }
    return samples;
}

// A log that is too large, cannot be opened or holds no dated cue falls through to the packets.
// `stop` may be null and is consulted only in the packet pass.
std::optional<FootageClock> read_footage_clock(const fs::path& video,
                                               const std::atomic<bool>* stop) {
    if (const auto log = flight_log_beside(video)) {
        if (auto clock = flight_log_clock(*log)) {
            return clock;
        }
    }
    return packet_clock(video, stop);
}

std::string footage_clock_note(const FootageClock& clock) {
    const char* from =
        clock.source == FootageClockSource::FlightLog ? "飞行记录逐条时间" : "摄像机逐帧时间";
    return std::string(from) + "：" + std::to_string(clock.recordings) + " 段录制";
}

}  // namespace vt
