#pragma once
// The wall-clock time of a video's first frame, read from what the file already says about
// itself: a drone's flight log beside it, its metadata, its name and its modification time. Pure
// functions; the reading of the metadata is in media_info.hpp, the choice from a real file in
// capture_time_reader.hpp.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "media/media_info.hpp"
#include "text/datetime.hpp"

namespace vt {

// Where a capture time came from, in the order the sources are tried.
enum class CaptureTimeSource {
    FlightLog,              // the first cue of a drone's flight-log subtitle file beside the video
    QuickTimeCreationDate,  // com.apple.quicktime.creationdate: local time with its UTC offset
    CreationTime,           // the container's or the video stream's creation_time (UTC)
    FileName,               // a date and time written in the file name
    ModificationTime,       // the file's modification time minus the video's duration
};

struct CaptureTime {
    DateTime time;  // naive local date-time, no UTC offset
    CaptureTimeSource source;
    friend bool operator==(const CaptureTime&, const CaptureTime&) = default;
};

// The wall clock written in a QuickTime creation date ("2025-08-07T14:01:00+0800"): the date
// and time as the recording device's clock showed them, so the offset is dropped rather than
// applied (the caption should show the time of the place where the video was made). Nothing
// for text that is not ISO 8601.
std::optional<DateTime> wall_clock_from_quicktime_date(std::string_view text);

// A UTC instant written as ISO 8601 ("2025-08-07T06:01:00.000000Z"; an explicit offset is
// applied, no offset counts as UTC), in microseconds since 1970-01-01 UTC. Nothing for text
// that is not ISO 8601 and for instants before 1971, which are the zero dates (1904, 1970)
// that devices write when their clock was never set.
std::optional<std::int64_t> unix_micros_from_utc_text(std::string_view text);

// The first date and time written in a file name, as cameras, phones and dashcams write them:
// a year 19xx or 20xx, month and day, then hour, minute and second, with the date's fields
// joined by one of "-", "_", "." or nothing (the same each time), the time's by "-", "_", ".",
// ":" or nothing (the same each time), and date and time joined by " ", "_", "T", "-", "." or
// nothing. The year must not follow a digit; digits after the seconds (fractions, counters)
// are ignored. Examples: "VID_20250807_140100.mp4", "2025-08-07 14-01-00.mov",
// "DJI_20250807140100_0001.MP4". Names with impossible values are passed over.
std::optional<DateTime> date_time_in_file_name(std::string_view file_name);

// The capture time from the first source that has one: the QuickTime creation date; the
// container's creation_time, else the video stream's (converted to local time); a date and
// time in `file_name`; the modification time `modified_unix_micros` minus the duration (only
// when both are known and the duration is positive). Nothing when no source has a time.
std::optional<CaptureTime> choose_capture_time(const MediaTags& tags, std::string_view file_name,
                                               std::optional<std::int64_t> modified_unix_micros);

// The same creation time read as the camera's own local clock: the digits written, which
// many action cameras, dashcams and camcorders fill with their local time although the format
// means UTC. Nothing when `tags` hold no creation time choose_capture_time would take (a
// QuickTime creation date comes first and carries its own offset).
std::optional<DateTime> creation_time_as_camera_local(const MediaTags& tags);

// Caption seconds per video second of a clip whose capture-rate tag says it was filmed at
// another rate than it plays (playback rate / capture rate: 30 fps from a 0.5 fps time-lapse
// gives 60); nothing without the tag, the frame rate, or when the two agree within 1 %.
std::optional<double> time_rate_from_tags(const CaptureRateTags& tags);

// The note for a creation time read as the camera's local time.
inline constexpr std::string_view CREATION_TIME_CAMERA_LOCAL_NOTE =
    "来自创建时间（按相机本地时间）";

// The short note shown beside the start-time entry for a time from `source`.
std::string_view capture_time_source_note(CaptureTimeSource source);

// The text for the start-time entry: the time as "%Y-%m-%d %H:%M:%S". A flight log's time is
// followed by its milliseconds (".678") when it has a fraction of a second, or by six digits
// when that fraction is not whole milliseconds, and the entry reads it back to the
// microsecond; the other sources are meant to the second (a modification time less a duration
// has a fraction that means nothing).
std::string capture_time_entry_text(const CaptureTime& found);

// The note shown when no source had a time.
inline constexpr std::string_view CAPTURE_TIME_NONE_NOTE = "未读到拍摄时间，起始时间未改动";

}  // namespace vt
