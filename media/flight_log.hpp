#pragma once
// The flight log a drone writes beside its video: a SubRip subtitle file with the same name
// (DJI_0001.MP4 and DJI_0001.SRT), one cue per frame or per second, each cue's text holding the
// date and time of that moment as the aircraft's clock showed it, among the camera's settings
// and the position. The shapes the cue text takes differ by model:
//
//   <font size="28">FrameCnt: 1, DiffTime: 33ms          (Mini 2, Air 2S, Mavic 3, FPV)
//   2023-01-02 03:04:05.678
//   [iso : 100] [shutter : 1/1000.0] [fnum : 2.8] ... </font>
//
//   FrameCnt : 1, DiffTime : 33ms                         (Mavic 2)
//   2019-03-23 14:58:51,271,122                           (milliseconds, microseconds)
//
//   HOME(149.0251,-20.2532) 2017.08.05 14:11:51           (Phantom 4, Mavic Pro: whole seconds)
//   GPS(149.0251,-20.2533,16) BAROMETER:1.9
//
// Some models (Spark, Mavic Air) write no date at all; such a log gives no start time.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/datetime.hpp"

namespace vt {

// The result of reading a flight log: the wall-clock time of the video's first frame, or why
// the text gives none.
struct FlightLogStart {
    std::optional<DateTime> start;  // naive local date-time, to the microsecond the log gives
    std::string problem;            // empty when `start` is set
};

// Reads the first cue of flight-log text (UTF-8, with or without a byte-order mark, lines ended
// by LF or CRLF): its timing line and the first date and time in its text. The start is that
// date and time moved back by the cue's own start offset, so a log whose first cue begins
// after 0 still gives the time of the video's first frame. Pure; never throws except
// std::bad_alloc.
FlightLogStart read_flight_log_text(std::string_view text);

// One cue of a flight log: when it starts on the video's time line, and the first date and
// time its text holds (nothing when it holds none, or one that does not exist).
struct FlightLogCue {
    std::int64_t start_ms = 0;
    std::optional<DateTime> wall;
};

// Every cue of flight-log text (as read_flight_log_text takes it), in the order written: each
// timing line starts a cue, whose text runs to the next blank line. Pure; never throws except
// std::bad_alloc.
std::vector<FlightLogCue> flight_log_cues(std::string_view text);

// The flight log beside `video`: the same path with the extension ".SRT" or ".srt" (in that
// order), when such a regular file exists. Nothing otherwise.
std::optional<std::filesystem::path> flight_log_beside(const std::filesystem::path& video);

// Reads the beginning of the file `log` (the first cue is near the top; a long flight's log
// runs to tens of megabytes and is not read whole) with read_flight_log_text. A file that
// cannot be opened gives its reason as the problem.
FlightLogStart read_flight_log(const std::filesystem::path& log);

}  // namespace vt
