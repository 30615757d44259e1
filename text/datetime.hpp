#pragma once
// A calendar date-time with microsecond resolution and an optional UTC offset.

#include <cstdint>
#include <optional>

namespace vt {

// A naive local date-time (or, when `utc_offset_seconds` is set, one with a fixed UTC offset,
// as read from ISO 8601 text). Fields hold normalised values: month 1-12, day 1-31 (valid for
// the month), hour 0-23, minute 0-59, second 0-59, microsecond 0-999999, year 1-9999.
struct DateTime {
    int year = 1900;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int microsecond = 0;
    std::optional<int> utc_offset_seconds;

    friend bool operator==(const DateTime&, const DateTime&) = default;
};

// The current local date-time, to the microsecond.
DateTime now_local();

// `dt` moved by `micros` microseconds (negative goes back), with calendar carry. Years leave
// 1-9999 only for instants far beyond any video's length; they are clamped to that range.
DateTime add_microseconds(const DateTime& dt, std::int64_t micros);

// ISO weekday: Monday = 1 ... Sunday = 7.
int iso_weekday(const DateTime& dt);

}  // namespace vt
