/*
 * Gathers the possible sources of a recording time (tags, file name, modification time) and leaves
 * the choice to choose_capture_time. A source that cannot be read is passed on empty, so one
 * failure does not keep the others from being tried.
 */
#include "media/capture_time_reader.hpp"

#include <chrono>
#include <cstdint>
#include <system_error>

#include "base/paths.hpp"
#include "media/media_info.hpp"

namespace vt {
namespace {

namespace fs = std::filesystem;

std::optional<std::int64_t> modified_unix_micros(const fs::path& file) {
    std::error_code ec;
    const auto written = fs::last_write_time(file, ec);
    if (ec) {
        return std::nullopt;
    }
    // The epoch of file_clock differs between implementations, so the time is moved to the system
    // clock, which counts from 1970, before the microseconds are taken.
    const auto system = std::chrono::file_clock::to_sys(written);
    return std::chrono::duration_cast<std::chrono::microseconds>(system.time_since_epoch()).count();
}

}  // namespace

CaptureTimeReading read_capture_time(const fs::path& video) {
    CaptureTimeReading reading;
    MediaTags tags;
    try {
        tags = read_input_info(video).tags;
    } catch (const InputReadError& e) {
        reading.metadata_problem = e.what();
    }
    reading.found =
        choose_capture_time(tags, path_to_utf8(video.filename()), modified_unix_micros(video));
    return reading;
}

std::string capture_time_note(const CaptureTimeReading& reading) {
    return std::string(reading.found ? capture_time_source_note(reading.found->source)
                                     : CAPTURE_TIME_NONE_NOTE);
}

}  // namespace vt
