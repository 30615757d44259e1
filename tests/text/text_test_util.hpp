#pragma once
// Helpers shared by the text tests: a short way to write a date-time, and readable failures.

#include <cstdint>
#include <cstdio>
#include <optional>
#include <ostream>

#include "text/datetime.hpp"

namespace vt {

inline DateTime make_dt(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                        int microsecond = 0, std::optional<int> utc_offset_seconds = std::nullopt) {
    return DateTime{year, month, day, hour, minute, second, microsecond, utc_offset_seconds};
}

// Microseconds from 1970-01-01 on the value's own clock, for ordering values in tests.
inline std::int64_t micros_of(const DateTime& dt) {
    const std::int64_t seconds = days_from_civil(dt.year, dt.month, dt.day) * 86400 +
                                 dt.hour * 3600 + dt.minute * 60 + dt.second;
    return seconds * 1'000'000 + dt.microsecond;
}

// Found by GoogleTest through argument-dependent lookup.
inline void PrintTo(const DateTime& dt, std::ostream* os) {
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%06d", dt.year, dt.month,
                  dt.day, dt.hour, dt.minute, dt.second, dt.microsecond);
    *os << text;
    if (dt.utc_offset_seconds) {
        *os << " offset " << *dt.utc_offset_seconds << " s";
    }
}

}  // namespace vt
