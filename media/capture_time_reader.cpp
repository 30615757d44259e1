/*
 * Picks a capture time for a video by trying the flight log beside it first and its own metadata,
 * name and modification time second. A log that yields a start ends the search before the video is
 * opened. Otherwise the tags, or empty defaults if reading them failed, go into
 * choose_capture_time. Each failure is kept as text in the result, so a caller still gets whatever
 * the remaining sources gave.
 */
#include "media/capture_time_reader.hpp"

#include <chrono>
#include <cstdint>
#include <system_error>

#include "base/paths.hpp"
#include "media/flight_log.hpp"
#include "media/media_info.hpp"

namespace vt {
namespace {

namespace fs = std::filesystem;

// An unreadable modification time becomes nothing through the error_code overload, so the tags and
// the name can still be used.
std::optional<std::int64_t> modified_unix_micros(const fs::path& file) {
    std::error_code ec;
    const auto written = fs::last_write_time(file, ec);
    if (ec) {
        return std::nullopt;
    }
    // file_clock has its own epoch, so the value must be moved to system time before it is counted
    // from 1970.
    const auto system = std::chrono::file_clock::to_sys(written);
    return std::chrono::duration_cast<std::chrono::microseconds>(system.time_since_epoch()).count();
}

}  // namespace

CaptureTimeReading read_capture_time(const fs::path& video) {
    CaptureTimeReading reading;
    if (auto log = flight_log_beside(video)) {
        reading.flight_log = *log;
        const FlightLogStart from_log = read_flight_log(*log);
        if (from_log.start) {
            reading.found = CaptureTime{*from_log.start, CaptureTimeSource::FlightLog};
            // The rates, metadata_problem and camera_local keep their defaults on this path.
            return reading;
        }
        reading.flight_log_problem = path_to_utf8(*log) + ": " + from_log.problem;
    }
    // Declared outside the try so that a failed read leaves defaults for the calls below.
    MediaTags tags;
    CaptureRateTags rate_tags;
    try {
        const InputInfo info = read_input_info(video);
        tags = info.tags;
        rate_tags = info.capture_rate;
    } catch (const InputReadError& e) {
        reading.metadata_problem = e.what();
    }
    reading.found =
        choose_capture_time(tags, path_to_utf8(video.filename()), modified_unix_micros(video));
    if (reading.found && reading.found->source == CaptureTimeSource::CreationTime) {
        reading.camera_local = creation_time_as_camera_local(tags);
    }
    reading.time_rate = time_rate_from_tags(rate_tags);
    reading.frame_rate = rate_tags.frame_rate;
    return reading;
}

std::string capture_time_note(const CaptureTimeReading& reading) {
    if (reading.found && reading.found->source == CaptureTimeSource::FlightLog) {
        return std::string(capture_time_source_note(CaptureTimeSource::FlightLog)) + " " +
               path_to_utf8(reading.flight_log.filename());
    }
    return std::string(reading.found ? capture_time_source_note(reading.found->source)
                                     : CAPTURE_TIME_NONE_NOTE);
}

}  // namespace vt
