#include "text/local_time.hpp"

#include <algorithm>
#include <ctime>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace vt {
namespace {

#if defined(_WIN32)

constexpr std::int64_t SECONDS_PER_DAY = 86'400;

DateTime from_unix_seconds(std::int64_t seconds) {
    std::int64_t days = seconds / SECONDS_PER_DAY;
    std::int64_t rest = seconds % SECONDS_PER_DAY;
    if (rest < 0) {
        rest += SECONDS_PER_DAY;
        --days;
    }
    DateTime dt = civil_from_days(days);
    dt.hour = static_cast<int>(rest / 3600);
    dt.minute = static_cast<int>(rest / 60 % 60);
    dt.second = static_cast<int>(rest % 60);
    return dt;
}

std::int64_t to_unix_seconds(const DateTime& dt) {
    return days_from_civil(dt.year, dt.month, dt.day) * SECONDS_PER_DAY + dt.hour * 3600 +
           dt.minute * 60 + dt.second;
}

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

// Wine, which runs the Windows tests here, exports the time zone conversions of Windows 7
// (the ...Ex calls with year-by-year rules) as stubs that end the process when called. Under
// Wine the older conversion with the zone's current rules is used instead.
bool running_under_wine() {
    static const bool wine = [] {
        HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
        return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
    }();
    return wine;
}

bool zone(DYNAMIC_TIME_ZONE_INFORMATION& tz) {
    return ::GetDynamicTimeZoneInformation(&tz) != TIME_ZONE_ID_INVALID;
}

// Seconds east of UTC of the zone's standard time.
std::int64_t standard_offset(const DYNAMIC_TIME_ZONE_INFORMATION& tz) {
    return -static_cast<std::int64_t>(tz.Bias + tz.StandardBias) * 60;
}

#endif

}  // namespace

std::optional<DateTime> local_from_unix_seconds(std::int64_t seconds) {
#if defined(_WIN32)
    DYNAMIC_TIME_ZONE_INFORMATION tz{};
    if (!zone(tz)) {
        return std::nullopt;
    }
    const DateTime utc = from_unix_seconds(seconds);
    if (utc.year < FIRST_SYSTEMTIME_YEAR || utc.year > LAST_SYSTEMTIME_YEAR) {
        return from_unix_seconds(seconds + standard_offset(tz));
    }
    const SYSTEMTIME utc_time = to_systemtime(utc);
    SYSTEMTIME local{};
    const BOOL converted = running_under_wine()
                               ? ::SystemTimeToTzSpecificLocalTime(nullptr, &utc_time, &local)
                               : ::SystemTimeToTzSpecificLocalTimeEx(&tz, &utc_time, &local);
    if (!converted) {
        return std::nullopt;
    }
    return from_systemtime(local);
#else
    const auto t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    if (::localtime_r(&t, &tm) == nullptr) {
        return std::nullopt;
    }
    DateTime dt;
    dt.year = tm.tm_year + 1900;
    dt.month = tm.tm_mon + 1;
    dt.day = tm.tm_mday;
    dt.hour = tm.tm_hour;
    dt.minute = tm.tm_min;
    dt.second = std::min(tm.tm_sec, 59);  // a leap second reads as :59
    return dt;
#endif
}

std::int64_t unix_seconds_from_local(const DateTime& local) {
#if defined(_WIN32)
    DYNAMIC_TIME_ZONE_INFORMATION tz{};
    if (!zone(tz)) {
        return -1;
    }
    if (local.year < FIRST_SYSTEMTIME_YEAR || local.year > LAST_SYSTEMTIME_YEAR) {
        return to_unix_seconds(local) - standard_offset(tz);
    }
    // The inverse of local_from_unix_seconds, found with that same conversion: start from the
    // zone's standard offset and correct by what the conversion says until it agrees.
    // TzSpecificLocalTimeToSystemTimeEx would do it in one call, but Wine does not have it (see
    // running_under_wine), and with one conversion both directions follow the same rules by
    // construction.
    const std::int64_t wanted = to_unix_seconds(local);
    std::int64_t utc = wanted - standard_offset(tz);
    for (int step = 0; step < 3; ++step) {
        const auto seen = local_from_unix_seconds(utc);
        if (!seen) {
            return -1;
        }
        const std::int64_t off_by = to_unix_seconds(*seen) - wanted;
        if (off_by == 0) {
            break;
        }
        utc -= off_by;
    }
    return utc;
#else
    std::tm tm{};
    tm.tm_year = local.year - 1900;
    tm.tm_mon = local.month - 1;
    tm.tm_mday = local.day;
    tm.tm_hour = local.hour;
    tm.tm_min = local.minute;
    tm.tm_sec = local.second;
    tm.tm_isdst = -1;
    return static_cast<std::int64_t>(std::mktime(&tm));
#endif
}

}  // namespace vt
