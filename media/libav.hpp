#pragma once
// Owning handles for FFmpeg's library objects and the opening of a media file, shared by every
// reader of media files in the program. Included by sources that link FFmpeg's libraries.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
}

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <new>
#include <string>

#include "base/paths.hpp"

namespace vt::av {

// FFmpeg's English text for an error code.
inline std::string error_text(int code) {
    char buffer[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, buffer, sizeof buffer);
    return buffer;
}

// Bytes read from media files through FFmpeg's libraries by this process, summed as each file
// is closed (its AVIOContext counts what it read, seeks and re-reads included), and the files
// opened with open_file. For benchmarks and tests: how much of an input a job reads, and how
// often it opens it.
inline std::atomic<std::uint64_t> input_bytes_read{0};
inline std::atomic<std::uint64_t> inputs_opened{0};

struct FormatCloser {
    void operator()(AVFormatContext* c) const {
        if (c != nullptr && c->pb != nullptr && c->pb->bytes_read > 0) {
            input_bytes_read += static_cast<std::uint64_t>(c->pb->bytes_read);
        }
        avformat_close_input(&c);
    }
};
struct CodecCloser {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFreer {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFreer {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
using Format = std::unique_ptr<AVFormatContext, FormatCloser>;
using Codec = std::unique_ptr<AVCodecContext, CodecCloser>;
using Frame = std::unique_ptr<AVFrame, FrameFreer>;
using Packet = std::unique_ptr<AVPacket, PacketFreer>;

inline Frame new_frame() {
    Frame f(av_frame_alloc());
    if (!f) {
        throw std::bad_alloc();
    }
    return f;
}

inline Packet new_packet() {
    Packet p(av_packet_alloc());
    if (!p) {
        throw std::bad_alloc();
    }
    return p;
}

// Opens the file `path` and reads its header into `format`; FFmpeg's error code (< 0) when it
// cannot. The name goes through FFmpeg's file protocol, so a file called "http:x.mp4" or
// "concat:a|b" is read as the file it is, never as an address or a list.
inline int open_file(const std::filesystem::path& path, Format& format) {
    // FFmpeg reads file names as UTF-8 on every system (on Windows it widens them itself).
    const std::string name = "file:" + path_to_utf8(path);
    ++inputs_opened;
    AVFormatContext* raw = nullptr;
    const int rc = avformat_open_input(&raw, name.c_str(), nullptr, nullptr);
    format.reset(rc < 0 ? nullptr : raw);
    return rc;
}

}  // namespace vt::av
