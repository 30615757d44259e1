// The computer's time zone on Windows: the system's time-zone settings with their rules for
// each year, through the Windows API (the C runtime's localtime fails before 1970).
#include <windows.h>

#include "base/files.hpp"
#include "text/local_time.hpp"

namespace vt {
namespace {

// The years a SYSTEMTIME holds.
constexpr int FIRST_SYSTEMTIME_YEAR = 1601;
constexpr int LAST_SYSTEMTIME_YEAR = 30827;

SYSTEMTIME to_systemtime(const DateTime& dt) {
    SYSTEMTIME st{};
    st.wYear = static_cast<WORD>(dt.year);
    st.wMonth = static_cast<WORD>(dt.month);
    st.wDay = static_cast<WORD>(dt.day);
    st.wHour = static_cast<WORD>(dt.hour);
    st.wMinute = static_cast<WORD>(dt.minute);
    st.wSecond = static_cast<WORD>(dt.second);
    return st;
}

DateTime from_systemtime(const SYSTEMTIME& st) {
    DateTime dt;
    dt.year = st.wYear;
    dt.month = st.wMonth;
    dt.day = st.wDay;
    dt.hour = st.wHour;
    dt.minute = st.wMinute;
    dt.second = st.wSecond;
    return dt;
}

bool zone(DYNAMIC_TIME_ZONE_INFORMATION& tz) {
    return ::GetDynamicTimeZoneInformation(&tz) != TIME_ZONE_ID_INVALID;
}

// Seconds east of UTC of the zone's standard time.
std::int64_t standard_offset(const DYNAMIC_TIME_ZONE_INFORMATION& tz) {
    return -static_cast<std::int64_t>(tz.Bias + tz.StandardBias) * 60;
}

}  // namespace

std::optional<DateTime> local_from_unix_seconds(std::int64_t seconds) {
    DYNAMIC_TIME_ZONE_INFORMATION tz{};
    if (!zone(tz)) {
        return std::nullopt;
    }
    const DateTime utc = civil_from_seconds(seconds);
    if (utc.year < FIRST_SYSTEMTIME_YEAR || utc.year > LAST_SYSTEMTIME_YEAR) {
        return civil_from_seconds(seconds + standard_offset(tz));
    }
    const SYSTEMTIME utc_time = to_systemtime(utc);
    SYSTEMTIME local{};
    // Wine, which runs the Windows tests here, exports the time zone conversions of Windows 7
    // (the ...Ex calls with year-by-year rules) as stubs that end the process when called.
    // Under Wine the older conversion with the zone's current rules is used instead.
    const BOOL converted = running_under_wine()
                               ? ::SystemTimeToTzSpecificLocalTime(nullptr, &utc_time, &local)
                               : ::SystemTimeToTzSpecificLocalTimeEx(&tz, &utc_time, &local);
    if (!converted) {
        return std::nullopt;
    }
    return from_systemtime(local);
}

std::int64_t unix_seconds_from_local(const DateTime& local) {
    DYNAMIC_TIME_ZONE_INFORMATION tz{};
    if (!zone(tz)) {
        return -1;
    }
    if (local.year < FIRST_SYSTEMTIME_YEAR || local.year > LAST_SYSTEMTIME_YEAR) {
        return seconds_from_civil(local) - standard_offset(tz);
    }
    // The inverse of local_from_unix_seconds, found with that same conversion: start from the
    // zone's standard offset and correct by what the conversion says until it agrees.
    // TzSpecificLocalTimeToSystemTimeEx would do it in one call, but Wine does not have it (see
    // running_under_wine), and with one conversion both directions follow the same rules by
    // construction.
    const std::int64_t wanted = seconds_from_civil(local);
    std::int64_t utc = wanted - standard_offset(tz);
    for (int step = 0; step < 3; ++step) {
        const auto seen = local_from_unix_seconds(utc);
        if (!seen) {
            return -1;
        }
        const std::int64_t off_by = seconds_from_civil(*seen) - wanted;
        if (off_by == 0) {
            break;
        }
        utc -= off_by;
    }
    return utc;
}

LocaleTimeNames locale_time_names() {
    return {};
}

}  // namespace vt
