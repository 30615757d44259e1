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

// The current local date-time, to the microsecond, from the machine's clock and time zone.
// Thread-safe.
DateTime now_local();

// The local date-time of the computer's time zone (the TZ variable and the system's zone rules,
// as the C library reads them) at `unix_micros` since 1970 UTC. Microseconds are kept; no offset
// is stored. Thread-safe.
DateTime local_time_from_unix_micros(std::int64_t unix_micros);

// `dt` moved by `micros` microseconds (negative goes back), with calendar carry. Years leave
// 1-9999 only for instants far beyond any video's length; they are clamped to that range.
DateTime add_microseconds(const DateTime& dt, std::int64_t micros);

// ISO weekday: Monday = 1 ... Sunday = 7.
int iso_weekday(const DateTime& dt);

// Proleptic Gregorian calendar helpers.
bool is_leap_year(int year);
// Days of `month` (1-12) in `year`; 0 for a month outside 1-12.
int days_in_month(int year, int month);
// True for a day that exists, with the year in 1-9999.
bool is_valid_date(int year, int month, int day);
// Days from 1970-01-01 to the given date (negative before it). Month 1-12; the day may run past
// the month's end, counting on into the next.
std::int64_t days_from_civil(int year, int month, int day);
// The date `days` days after 1970-01-01; the time fields are zero and there is no offset.
DateTime civil_from_days(std::int64_t days);
// The naive date-time `seconds` seconds after 1970-01-01 00:00:00 (days of 86400 s), no
// microseconds and no offset; and back, the microseconds and offset not counted.
DateTime civil_from_seconds(std::int64_t seconds);
std::int64_t seconds_from_civil(const DateTime& dt);
// ISO weekday (Monday = 1 ... Sunday = 7) of the day `days` days after 1970-01-01.
int iso_weekday_of_day(std::int64_t days);
// Days from 1970-01-01 to the Monday of ISO week 1 of `year`, the week that holds 4 January.
std::int64_t iso_week1_monday(int year);

}  // namespace vt
