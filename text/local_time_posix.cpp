// The computer's time zone on POSIX systems: the TZ variable and the zone database, as the C
// library reads them.
#include <langinfo.h>

#include <algorithm>
#include <ctime>

#include "text/local_time.hpp"

namespace vt {
namespace {

// Copies the text at once, because a later nl_langinfo or setlocale call may overwrite the buffer
// it points to.
std::string locale_name(nl_item item) {
    const char* text = nl_langinfo(item);
    return text != nullptr ? std::string(text) : std::string();
}

}  // namespace

std::optional<DateTime> local_from_unix_seconds(std::int64_t seconds) {
    const auto t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    // Fills the caller's own tm rather than localtime's shared static one; it returns null when
    // the year does not fit an int.
    if (::localtime_r(&t, &tm) == nullptr) {
        return std::nullopt;
    }
    DateTime dt;
    // tm counts years from 1900 and months from 0, so August 2025 arrives as 125 and 7.
    dt.year = tm.tm_year + 1900;
    dt.month = tm.tm_mon + 1;
    dt.day = tm.tm_mday;
    dt.hour = tm.tm_hour;
    dt.minute = tm.tm_min;
    dt.second = std::min(tm.tm_sec, 59);  // a leap second reads as :59
    return dt;
}

std::int64_t unix_seconds_from_local(const DateTime& local) {
    std::tm tm{};
    tm.tm_year = local.year - 1900;
    tm.tm_mon = local.month - 1;
    tm.tm_mday = local.day;
    tm.tm_hour = local.hour;
    tm.tm_min = local.minute;
    tm.tm_sec = local.second;
    // A negative value makes mktime work out daylight saving itself; 0 would read a summer time as
    // standard time, typically an hour off.
    tm.tm_isdst = -1;
    return static_cast<std::int64_t>(std::mktime(&tm));
}

LocaleTimeNames locale_time_names() {
    LocaleTimeNames names;
    for (int w = 0; w < 7; ++w) {
        // Relies on DAY_1 (Sunday) to DAY_7 being consecutive values, as the other three name runs
        // must be.
        names.weekdays[w] = locale_name(static_cast<nl_item>(DAY_1 + w));
        names.short_weekdays[w] = locale_name(static_cast<nl_item>(ABDAY_1 + w));
    }
    for (int m = 0; m < 12; ++m) {
        names.months[m] = locale_name(static_cast<nl_item>(MON_1 + m));
        names.short_months[m] = locale_name(static_cast<nl_item>(ABMON_1 + m));
    }
    names.am = locale_name(AM_STR);
    names.pm = locale_name(PM_STR);
    return names;
}

}  // namespace vt
