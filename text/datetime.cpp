/*
 * Converts between calendar fields and plain counts of days, seconds or microseconds from
 * 1970-01-01, so that date arithmetic becomes integer arithmetic. days_from_civil and
 * civil_from_days undo each other and carry the calendar rules; the second and microsecond
 * conversions add the time of day on top. Moving a date-time means converting to a count, adding
 * and converting back. The computer's time zone enters only through local_from_unix_seconds.
 */
#include "text/datetime.hpp"

#include <algorithm>
#include <chrono>

#include "base/numbers.hpp"
#include "text/local_time.hpp"

namespace vt {
namespace {

constexpr std::int64_t MICROS_PER_SECOND = 1'000'000;
constexpr std::int64_t SECONDS_PER_DAY = 86'400;

// Instants are counted in microseconds from 1970-01-01 00:00:00 of the value's own clock (local
// or fixed offset); a day is always 86400 s, as for a naive date-time.
std::int64_t to_micros(const DateTime& dt) {
    return seconds_from_civil(dt) * MICROS_PER_SECOND + dt.microsecond;
}

DateTime from_micros(std::int64_t micros) {
    // The split has to round down, not toward zero: -1 must become second -1 with 999999 left
    // over, as a negative microsecond is not a valid field.
    const auto [seconds, rest] = floor_divide(micros, MICROS_PER_SECOND);
    DateTime dt = civil_from_seconds(seconds);
    dt.microsecond = static_cast<int>(rest);
    return dt;
}

}  // namespace

bool is_leap_year(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int days_in_month(int year, int month) {
    static constexpr int DAYS[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) {
        return 0;
    }
    return month == 2 && is_leap_year(year) ? 29 : DAYS[month - 1];
}

bool is_valid_date(int year, int month, int day) {
    // A month outside 1-12 has 0 days, so no day passes and the month needs no test of its own.
    return year >= 1 && year <= 9999 && day >= 1 && day <= days_in_month(year, month);
}

// Howard Hinnant's days_from_civil: proleptic Gregorian, eras of 400 years.
std::int64_t days_from_civil(int year, int month, int day) {
    // Years run from March, which puts the leap day last; January and February count with the year
    // before.
    const std::int64_t y = static_cast<std::int64_t>(year) - (month <= 2 ? 1 : 0);
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;                          // [0, 399]
    const std::int64_t mp = (month + 9) % 12;                        // March = 0
    // (153 * mp + 2) / 5 is the number of days before the month: 0 for March, 31 for April, 61 for
    // May.
    const std::int64_t doy = (153 * mp + 2) / 5 + day - 1;           // [0, 365]
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;  // [0, 146096]
    // 1970-01-01 has y = 1969, era 4, yoe 369, doy 306 and doe 135080; 4 * 146097 + 135080 =
    // 719468, so the result is 0.
    return era * 146097 + doe - 719468;
}

DateTime civil_from_seconds(std::int64_t seconds) {
    const auto [days, rest] = floor_divide(seconds, SECONDS_PER_DAY);
    DateTime dt = civil_from_days(days);
    dt.hour = static_cast<int>(rest / 3600);
    dt.minute = static_cast<int>(rest / 60 % 60);
    dt.second = static_cast<int>(rest % 60);
    return dt;
}

std::int64_t seconds_from_civil(const DateTime& dt) {
    return days_from_civil(dt.year, dt.month, dt.day) * SECONDS_PER_DAY + dt.hour * 3600 +
           dt.minute * 60 + dt.second;
}

DateTime civil_from_days(std::int64_t days) {
    const std::int64_t z = days + 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    // Takes the leap days out before dividing by 365. The last term matters only on the era's
    // final day: 146096 gives 145999 / 365 = 399, where 146000 would give 400.
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    DateTime dt;
    dt.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    dt.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    dt.year = static_cast<int>(yoe + era * 400 + (dt.month <= 2 ? 1 : 0));
    return dt;
}

DateTime local_time_from_unix_micros(std::int64_t unix_micros) {
    std::int64_t seconds = unix_micros / MICROS_PER_SECOND;
    std::int64_t fraction = unix_micros % MICROS_PER_SECOND;
    // Division truncates toward zero, so -1 leaves second 0 and fraction -1; this turns them into
    // second -1 and fraction 999999.
    if (fraction < 0) {
        fraction += MICROS_PER_SECOND;
        --seconds;
    }
    auto dt = local_from_unix_seconds(seconds);
    if (!dt) {
        return from_micros(unix_micros);  // no zone information: UTC is the best we have
    }
    dt->microsecond = static_cast<int>(fraction);
    return *dt;
}

DateTime now_local() {
    const auto now = std::chrono::system_clock::now();
    return local_time_from_unix_micros(
        std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count());
}

DateTime add_microseconds(const DateTime& dt, std::int64_t micros) {
    static const std::int64_t MIN = to_micros(DateTime{1, 1, 1, 0, 0, 0, 0, {}});
    static const std::int64_t MAX = to_micros(DateTime{9999, 12, 31, 23, 59, 59, 999999, {}});
    // Both ends stay far inside int64, so clamping the step first keeps the sum from overflowing.
    const std::int64_t step = std::clamp(micros, MIN - MAX, MAX - MIN);
    DateTime moved = from_micros(std::clamp(to_micros(dt) + step, MIN, MAX));
    // The count carries no offset, so from_micros returns none and it must be copied back.
    moved.utc_offset_seconds = dt.utc_offset_seconds;
    return moved;
}

int iso_weekday(const DateTime& dt) {
    // 1970-01-01 was a Thursday (ISO 4).
    const std::int64_t days = days_from_civil(dt.year, dt.month, dt.day);
    // Day 0 gives 3 + 1 = 4. The second % 7 serves negative days: -4 leaves -1, then 6, hence
    // Sunday (7).
    return static_cast<int>(((days + 3) % 7 + 7) % 7) + 1;
}

int iso_weekday_of_day(std::int64_t days) {
    return static_cast<int>(((days + 3) % 7 + 7) % 7) + 1;  // 1970-01-01 was a Thursday
}

std::int64_t iso_week1_monday(int year) {
    const std::int64_t jan4 = days_from_civil(year, 1, 4);
    // Can fall in the previous year: 4 January 2020 was a Saturday (6), so five days back gives
    // 2019-12-30.
    return jan4 - (iso_weekday_of_day(jan4) - 1);
}

}  // namespace vt
