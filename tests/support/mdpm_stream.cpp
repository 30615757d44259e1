/*
 * Makes H.264 test footage with recording dates by splicing bytes into packets that are already
 * encoded. make_mts has a plain clip made, passes it through insert_mdpm and lets the ffmpeg
 * program mux the result; insert_mdpm asks the caller's function for a date per timed packet and
 * places the unit from mdpm_sei_unit ahead of the first slice. DV takes a separate path, a single
 * ffmpeg run. A step that fails reports to GoogleTest and returns false.
 */
#include "tests/support/mdpm_stream.hpp"

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

#include "base/paths.hpp"
#include "tests/support/test_support.hpp"

namespace vt::test {
namespace {

// Keeps the last two decimal digits, tens in the high four bits: 59 becomes 0x59. Higher digits
// fall away, so a year has to come in as two halves, 2009 as 0x20 0x09.
std::uint8_t to_bcd(int value) {
    return static_cast<std::uint8_t>(((value / 10) % 10) << 4 | (value % 10));
}

struct InputCloser {
    void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
// avformat_free_context does not close the file behind pb, so that goes first; pb is still null
// when the failure came before avio_open.
struct OutputCloser {
    void operator()(AVFormatContext* c) const {
        if (c != nullptr && c->pb != nullptr) {
            avio_closep(&c->pb);
        }
        avformat_free_context(c);
    }
};
struct PacketFreer {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
using Packet = std::unique_ptr<AVPacket, PacketFreer>;

// Where the first slice's start code begins (its leading zero too, for a four-byte one), or
// the packet's end when it holds no slice.
std::size_t first_slice_at(const std::uint8_t* data, std::size_t size) {
    for (std::size_t i = 0; i + 3 < size; ++i) {
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) {
            // The low five bits are the NAL unit type: 1 is a slice of a non-IDR picture, 5 of an
            // IDR one. 0x67, a sequence parameter set, gives 7 and is passed over.
            const int type = data[i + 3] & 0x1f;
            if (type == 1 || type == 5) {
                // In 00 00 00 01 65 the match is at 1 and the result 0, so an insertion does not
                // split the four-byte start code.
                return i > 0 && data[i - 1] == 0 ? i - 1 : i;
            }
        }
    }
    return size;
}

}  // namespace

std::vector<std::uint8_t> mdpm_sei_unit(const DateTime& wall,
                                        const std::vector<std::vector<std::uint8_t>>& extra) {
    static const std::uint8_t UUID[16] = {0x17, 0xee, 0x8c, 0x60, 0xf8, 0x4d, 0x11, 0xd9,
                                          0x8c, 0xd6, 0x08, 0x00, 0x20, 0x0c, 0x9a, 0x66};
    std::vector<std::uint8_t> message(UUID, UUID + 16);
    for (const char c : std::string("MDPM")) {
        message.push_back(static_cast<std::uint8_t>(c));
    }
    // Counts the date and time entries too. It is a single byte, so `extra` may hold at most 253
    // entries.
    message.push_back(static_cast<std::uint8_t>(extra.size() + 2));
    for (const auto& entry : extra) {
        message.insert(message.end(), entry.begin(), entry.end());
    }
    const std::uint8_t date[] = {0x18, 0xff, to_bcd(wall.year / 100), to_bcd(wall.year % 100),
                                 to_bcd(wall.month)};
    const std::uint8_t time[] = {0x19, to_bcd(wall.day), to_bcd(wall.hour), to_bcd(wall.minute),
                                 to_bcd(wall.second)};
    message.insert(message.end(), date, date + 5);
    message.insert(message.end(), time, time + 5);

    std::vector<std::uint8_t> rbsp;
    rbsp.push_back(5);  // user_data_unregistered
    std::size_t size = message.size();
    // An SEI size is a run of 255 bytes plus a last byte below 255, written even when it is 0: 300
    // gives 255, 45 and 255 gives 255, 0.
    while (size >= 255) {
        rbsp.push_back(255);
        size -= 255;
    }
    rbsp.push_back(static_cast<std::uint8_t>(size));
    rbsp.insert(rbsp.end(), message.begin(), message.end());
    rbsp.push_back(0x80);  // rbsp_trailing_bits

    std::vector<std::uint8_t> unit = {0, 0, 0, 1, 0x06};
    int zeros = 0;
    for (const std::uint8_t b : rbsp) {
        // At midnight on the 4th the time entry 19 04 00 00 00 goes out as 19 04 00 00 03 00. The
        // count restarts after the inserted 3, and the byte that follows counts again if it is
        // zero.
        if (zeros == 2 && b <= 3) {
            unit.push_back(3);
            zeros = 0;
        }
        unit.push_back(b);
        zeros = b == 0 ? zeros + 1 : 0;
    }
    return unit;
}

bool insert_mdpm(const std::filesystem::path& in, const std::filesystem::path& out,
                 const std::function<std::optional<DateTime>(double)>& wall_at,
                 const std::vector<std::vector<std::uint8_t>>& extra) {
    AVFormatContext* raw_in = nullptr;
    // The prefix makes FFmpeg take the rest as a local path, even where a colon in it would look
    // like a protocol name.
    const std::string in_name = "file:" + path_to_utf8(in);
    if (avformat_open_input(&raw_in, in_name.c_str(), nullptr, nullptr) < 0) {
        ADD_FAILURE() << "cannot open " << in_name;
        return false;
    }
    std::unique_ptr<AVFormatContext, InputCloser> input(raw_in);
    if (avformat_find_stream_info(input.get(), nullptr) < 0) {
        ADD_FAILURE() << "cannot read the streams of " << in_name;
        return false;
    }
    const int index = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index < 0 || input->streams[index]->codecpar->codec_id != AV_CODEC_ID_H264) {
        ADD_FAILURE() << in_name << " has no H.264 video";
        return false;
    }
    const AVStream* source = input->streams[index];

    // Every packet first: the times count from the first shown frame, which with B-frames is
    // not the first packet.
    std::vector<Packet> packets;
    std::int64_t first_pts = INT64_MAX;
    for (;;) {
        Packet p(av_packet_alloc());
        if (av_read_frame(input.get(), p.get()) < 0) {
            break;
        }
        if (p->stream_index != index) {
            continue;
        }
        if (p->pts != AV_NOPTS_VALUE) {
            first_pts = std::min(first_pts, p->pts);
        }
        packets.push_back(std::move(p));
    }

    AVFormatContext* raw_out = nullptr;
    const std::string out_name = "file:" + path_to_utf8(out);
    // Drops the dot, ".nut" to "nut". substr(1) throws on an empty string, so `out` needs an
    // extension.
    const std::string out_ext = path_to_utf8(out.extension()).substr(1);
    if (avformat_alloc_output_context2(&raw_out, nullptr, out_ext.c_str(), out_name.c_str()) < 0) {
        ADD_FAILURE() << "no muxer for " << out_name;
        return false;
    }
    std::unique_ptr<AVFormatContext, OutputCloser> output(raw_out);
    AVStream* target = avformat_new_stream(output.get(), nullptr);
    if (target == nullptr || avcodec_parameters_copy(target->codecpar, source->codecpar) < 0) {
        ADD_FAILURE() << "cannot add the video to " << out_name;
        return false;
    }
    // The tag belongs to the source container; 0 lets the muxer pick one that it accepts.
    target->codecpar->codec_tag = 0;
    // Only a request: avformat_write_header may choose another time base, which is why each packet
    // is rescaled before writing.
    target->time_base = source->time_base;
    target->avg_frame_rate = source->avg_frame_rate;
    target->r_frame_rate = source->r_frame_rate;
    if (avio_open(&output->pb, out_name.c_str(), AVIO_FLAG_WRITE) < 0 ||
        avformat_write_header(output.get(), nullptr) < 0) {
        ADD_FAILURE() << "cannot start " << out_name;
        return false;
    }
    const double tick = av_q2d(source->time_base);
    for (const Packet& p : packets) {
        std::vector<std::uint8_t> data(p->data, p->data + p->size);
        if (p->pts != AV_NOPTS_VALUE) {
            // With a tick of 1/90000, a pts of 129600 and a first_pts of 126000, the function is
            // asked for 0.04 s.
            if (const auto wall = wall_at(static_cast<double>(p->pts - first_pts) * tick)) {
                const auto sei = mdpm_sei_unit(*wall, extra);
                const auto at =
                    static_cast<std::ptrdiff_t>(first_slice_at(data.data(), data.size()));
                data.insert(data.begin() + at, sei.begin(), sei.end());
            }
        }
        // A fresh packet has room for the longer data and FFmpeg's padding, but no times or flags,
        // so these are carried over by hand.
        Packet copy(av_packet_alloc());
        if (av_new_packet(copy.get(), static_cast<int>(data.size())) < 0) {
            ADD_FAILURE() << "out of memory";
            return false;
        }
        std::copy(data.begin(), data.end(), copy->data);
        copy->pts = p->pts;
        copy->dts = p->dts;
        copy->duration = p->duration;
        copy->flags = p->flags;
        copy->stream_index = 0;
        av_packet_rescale_ts(copy.get(), source->time_base, target->time_base);
        // Takes over the packet's data and leaves `copy` blank, so the deleter frees only the
        // empty packet.
        if (av_interleaved_write_frame(output.get(), copy.get()) < 0) {
            ADD_FAILURE() << "cannot write " << out_name;
            return false;
        }
    }
    // Writes out packets still held for interleaving, so it must run before `output` is released.
    if (av_write_trailer(output.get()) < 0) {
        ADD_FAILURE() << "cannot finish " << out_name;
        return false;
    }
    return true;
}

bool make_mts(const std::filesystem::path& out, const ClipRecipe& recipe,
              const std::function<std::optional<DateTime>(double)>& wall_at,
              const std::vector<std::vector<std::uint8_t>>& extra) {
    std::filesystem::path plain = out;
    plain.replace_extension(".plain.ts");
    std::filesystem::path marked = out;
    marked.replace_extension(".marked.nut");
    const bool made =
        make_clip(plain, recipe) && insert_mdpm(plain, marked, wall_at, extra) &&
        run_program({"ffmpeg", "-v", "error", "-y", "-i", path_to_utf8(marked), "-c", "copy", "-f",
                     "mpegts", "-mpegts_m2ts_mode", "1", path_to_utf8(out)}) == 0;
    // The error code keeps remove from throwing; a step that never ran simply left no file.
    std::error_code ec;
    std::filesystem::remove(plain, ec);
    std::filesystem::remove(marked, ec);
    if (!made) {
        ADD_FAILURE() << "cannot make " << path_to_utf8(out);
    }
    return made;
}

bool make_dv(const std::filesystem::path& out, const std::string& target,
             const std::string& creation, double seconds) {
    // Any target but "ntsc-dv" gets the PAL picture size and rate.
    const bool ntsc = target == "ntsc-dv";
    const bool made =
        run_program({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                     std::string("testsrc2=size=") + (ntsc ? "720x480" : "720x576") +
                         ":rate=" + (ntsc ? "30000/1001" : "25"),
                     "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000", "-t",
                     std::to_string(seconds), "-metadata", "creation_time=" + creation, "-target",
                     target, path_to_utf8(out)}) == 0;
    if (!made) {
        ADD_FAILURE() << "cannot make " << path_to_utf8(out);
    }
    return made;
}

}  // namespace vt::test
