#pragma once
// The computer's time zone: between local wall-clock time and seconds since 1970 UTC.

#include <cstdint>
#include <optional>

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

}  // namespace vt
