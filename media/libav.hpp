#pragma once
// Owning handles for FFmpeg's library objects and the opening of a media file, shared by every
// reader of media files in the program. Included by sources that link FFmpeg's libraries.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
}

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>

#include "base/paths.hpp"

namespace vt::av {

// FFmpeg's English text for an error code.
inline std::string error_text(int code) {
    char buffer[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, buffer, sizeof buffer);
    return buffer;
}

// How often this process opened a media file through FFmpeg's libraries (open_file), and the
// bytes it read from it, summed as each opening is closed (its AVIOContext counts what it
// read, seeks and re-reads included). For benchmarks and tests: how often a job opens its
// input and how much of it it reads.
struct FileReads {
    std::uint64_t opens = 0;
    std::uint64_t bytes = 0;
};

namespace detail {
// Keyed by the name FFmpeg is given ("file:" and the UTF-8 path).
inline std::mutex file_reads_mutex;
inline std::map<std::string, FileReads> file_reads;
inline std::string file_name_of(const std::filesystem::path& path) {
    // FFmpeg reads file names as UTF-8 on every system (on Windows it widens them itself).
    return "file:" + path_to_utf8(path);
}
}  // namespace detail

// What this process has read from `path` so far.
inline FileReads reads_of(const std::filesystem::path& path) {
    std::lock_guard lock(detail::file_reads_mutex);
    const auto found = detail::file_reads.find(detail::file_name_of(path));
    return found != detail::file_reads.end() ? found->second : FileReads{};
}

struct FormatCloser {
    void operator()(AVFormatContext* c) const {
        if (c != nullptr && c->pb != nullptr && c->pb->bytes_read > 0 && c->url != nullptr) {
            std::lock_guard lock(detail::file_reads_mutex);
            detail::file_reads[c->url].bytes += static_cast<std::uint64_t>(c->pb->bytes_read);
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

// Frame threads for a decoder of pictures of `width` x `height`: one a core, at most eight. Each
// thread holds pictures of its own (25 MB each at 4K in 10 bits, about 40 MB a thread in all),
// so above 1440p three threads, which keep a decoder ahead of the encoder at that size, within
// the program's memory budget.
inline int decoder_threads(int width, int height) {
    constexpr unsigned MOST = 8;
    constexpr unsigned MOST_LARGE = 3;
    constexpr std::int64_t LARGE_PIXELS = 2560 * 1440;
    const unsigned cores = std::clamp(std::thread::hardware_concurrency(), 1u, MOST);
    const bool large = static_cast<std::int64_t>(width) * height > LARGE_PIXELS;
    return static_cast<int>(large ? std::min(cores, MOST_LARGE) : cores);
}

// Opens the file `path` and reads its header into `format`; FFmpeg's error code (< 0) when it
// cannot. The name goes through FFmpeg's file protocol, so a file called "http:x.mp4" or
// "concat:a|b" is read as the file it is, never as an address or a list.
inline int open_file(const std::filesystem::path& path, Format& format) {
    const std::string name = detail::file_name_of(path);
    {
        std::lock_guard lock(detail::file_reads_mutex);
        ++detail::file_reads[name].opens;
    }
    AVFormatContext* raw = nullptr;
    const int rc = avformat_open_input(&raw, name.c_str(), nullptr, nullptr);
    format.reset(rc < 0 ? nullptr : raw);
    return rc;
}

}  // namespace vt::av
