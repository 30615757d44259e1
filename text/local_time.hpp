#pragma once
// The computer's time zone: between local wall-clock time and seconds since 1970 UTC.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "text/datetime.hpp"

namespace vt {

// The local wall-clock date-time at `seconds` since 1970-01-01 00:00:00 UTC (no offset stored),
// by the computer's zone rules: on POSIX systems the TZ variable and the zone database as the
// C library reads them; on Windows the system's time-zone settings with their rules for each
// year (the C runtime's localtime fails before 1970, the Windows API does not). Before 1601,
// where Windows keeps no rules, its standard offset is used. Nothing when the instant cannot be
// converted. Thread-safe.
std::optional<DateTime> local_from_unix_seconds(std::int64_t seconds);

// Seconds since 1970 UTC of the local wall-clock time `local` (its offset and microseconds are
// ignored), as the C library's mktime reads it with daylight saving time left for it to decide.
// -1 when the zone rules cannot place it, as mktime answers. Thread-safe.
std::int64_t unix_seconds_from_local(const DateTime& local);

// The date-time names of the user's locale (LC_TIME), in its own encoding: weekdays from Sunday,
// months from January, full and abbreviated, and the morning and afternoon markers. Empty texts
// where the system offers none: on Windows the program reads no locale names.
struct LocaleTimeNames {
    std::array<std::string, 7> weekdays;
    std::array<std::string, 7> short_weekdays;
    std::array<std::string, 12> months;
    std::array<std::string, 12> short_months;
    std::string am;
    std::string pm;
};
LocaleTimeNames locale_time_names();

}  // namespace vt
