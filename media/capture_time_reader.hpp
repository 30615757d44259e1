#pragma once
// The capture time of a real video file, chosen (see capture_time.hpp) from its metadata, its
// name and its modification time.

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
};

// Reads `video`'s metadata (its headers only, in milliseconds) and chooses the capture time
// from its tags, the file's name and its modification time. Never throws except
// std::bad_alloc.
CaptureTimeReading read_capture_time(const std::filesystem::path& video);

// The note for the entry: the source's note, or CAPTURE_TIME_NONE_NOTE.
std::string capture_time_note(const CaptureTimeReading& reading);

}  // namespace vt
