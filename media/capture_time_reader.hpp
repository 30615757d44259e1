#pragma once
// The capture time of a real video file, chosen (see capture_time.hpp) from a drone's flight
// log beside it, its metadata, its name and its modification time.

#include <filesystem>
#include <optional>
#include <string>

#include "media/capture_time.hpp"

namespace vt {

// The result of looking for a video's capture time.
struct CaptureTimeReading {
    std::optional<CaptureTime> found;
    // Empty when the metadata was read; otherwise why not (the file could not be read as
    // media), for the error log. The file name and the modification time are still tried then,
    // but without a duration the latter cannot be used.
    std::string metadata_problem;
    // The flight log beside the video (see flight_log.hpp), when there is one; empty otherwise.
    std::filesystem::path flight_log;
    // Empty when there is no flight log or it gave the time; otherwise why it did not (it
    // cannot be read, or its first cue holds no date and time), for the error log. The other
    // sources are tried then.
    std::string flight_log_problem;
    // When the time is the container's creation time: the same read as the camera's local
    // clock (creation_time_as_camera_local), for "按相机本地时间".
    std::optional<DateTime> camera_local;
    // Caption seconds per video second from the clip's capture-rate tag (time_rate_from_tags),
    // read with the same metadata.
    std::optional<double> time_rate;
    // The video's frame rate, from the same metadata; nothing unknown.
    std::optional<double> frame_rate;
};

// Takes the start of `video`'s flight log when one beside it gives one; otherwise reads
// `video`'s metadata (its headers only, in milliseconds) and chooses the capture time from its
// tags, the file's name and its modification time. Never throws except std::bad_alloc.
CaptureTimeReading read_capture_time(const std::filesystem::path& video);

// The note for the entry: the source's note (for a flight log followed by the log's file
// name), or CAPTURE_TIME_NONE_NOTE.
std::string capture_time_note(const CaptureTimeReading& reading);

}  // namespace vt
