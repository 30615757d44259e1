/*
 * Checks the calendar conversions, microsecond stepping, weekday numbers and local clock reading
 * that text/datetime.hpp offers. Most tests compare with fixed dates, and the table-driven ones
 * name the failing case through SCOPED_TRACE. The walk over the centuries instead carries its own
 * date forward, and the clock test brackets the reading between two others. The tests share no
 * state.
 */
#include "text/datetime.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <ctime>
#include <limits>

#include "text_test_util.hpp"

namespace vt {
namespace {

TEST(DateTimeTest, CivilDaysRoundTripAndStepOneDayAtATime) {
    // Walks every day from 1583 to 2401 (Gregorian century rules, leap days, year ends) and
    // checks that the two conversions agree with each other and with the month lengths.
    DateTime expected = make_dt(1583, 1, 1);
    std::int64_t days = days_from_civil(1583, 1, 1);
    // The day number and the expected date advance separately, the one by adding 1 and the other
    // by carrying through months and years, so an error in either conversion shows as a mismatch.
    while (expected.year < 2401) {
        const DateTime got = civil_from_days(days);
        // ASSERT ends the walk at the first mismatch, which could otherwise repeat for most of the
        // roughly 299,000 days.
        ASSERT_EQ(got, expected) << "day " << days;
        ASSERT_EQ(days_from_civil(got.year, got.month, got.day), days);
        ++days;
        // From 31 December the day becomes 32 and the month 13, so both carries run and give 1
        // January of the next year.
        if (++expected.day > days_in_month(expected.year, expected.month)) {
            expected.day = 1;
            if (++expected.month > 12) {
                expected.month = 1;
                ++expected.year;
            }
        }
    }
    // Fixed points, since the walk would still pass if both conversions were off by the same
    // number of days. For 1 March 2000: 30 * 365 + 7 leap days + 31 + 29 = 11017.
    EXPECT_EQ(days_from_civil(1970, 1, 1), 0);
    EXPECT_EQ(days_from_civil(2000, 3, 1), 11017);
}

TEST(DateTimeTest, LeapYearsAndMonthLengths) {
    EXPECT_EQ(days_in_month(2024, 2), 29);
    EXPECT_EQ(days_in_month(2025, 2), 28);
    // 1900 divides by 100 but not by 400, so it is no leap year; 2000 divides by 400 and is one.
    EXPECT_EQ(days_in_month(1900, 2), 28);
    EXPECT_EQ(days_in_month(2000, 2), 29);
    EXPECT_EQ(days_in_month(2025, 4), 30);
    // A month out of range has length 0, so no day fits in it.
    EXPECT_EQ(days_in_month(2025, 13), 0);
    EXPECT_FALSE(is_valid_date(2025, 2, 29));
    // Valid years run from 1 to 9999, the same limits that add_microseconds clamps to below.
    EXPECT_FALSE(is_valid_date(0, 1, 1));
    EXPECT_FALSE(is_valid_date(10000, 1, 1));
    EXPECT_TRUE(is_valid_date(9999, 12, 31));
}

TEST(DateTimeTest, AddMicrosecondsCarriesThroughTheCalendar) {
    constexpr std::int64_t SECOND = 1'000'000;
    // A day is 86,400,000,000 microseconds, too many for 32 bits, hence the 64-bit constants.
    constexpr std::int64_t DAY = 86'400 * SECOND;
    struct Case {
        DateTime start;
        std::int64_t micros;
        DateTime expected;
    };
    // Covers carries in both directions, including 28 February in leap and common years. The 366
    // days from 7 August 2025 pass no leap day, so they end on 8 August 2026. The largest 64-bit
    // step is about 292,000 years, so it has to be clamped without the sum overflowing on the way.
    const Case cases[] = {
        {make_dt(2025, 8, 7, 14, 1, 0), 33'333, make_dt(2025, 8, 7, 14, 1, 0, 33'333)},
        {make_dt(2025, 8, 7, 23, 59, 59, 999'999), 1, make_dt(2025, 8, 8)},
        {make_dt(2024, 2, 28, 23, 59, 59), SECOND, make_dt(2024, 2, 29)},
        {make_dt(2025, 2, 28, 23, 59, 59), SECOND, make_dt(2025, 3, 1)},
        {make_dt(2100, 2, 28, 12), DAY, make_dt(2100, 3, 1, 12)},
        {make_dt(2000, 2, 28, 12), DAY, make_dt(2000, 2, 29, 12)},
        {make_dt(2025, 12, 31, 23, 59, 59, 500'000), SECOND / 2, make_dt(2026, 1, 1)},
        {make_dt(2025, 1, 1), -1, make_dt(2024, 12, 31, 23, 59, 59, 999'999)},
        {make_dt(2025, 3, 1, 0, 0, 30), -DAY, make_dt(2025, 2, 28, 0, 0, 30)},
        {make_dt(2025, 8, 7, 14, 1, 0), 3 * 3600 * SECOND + 59 * 60 * SECOND,
         make_dt(2025, 8, 7, 18, 0, 0)},
        {make_dt(2025, 8, 7), 366 * DAY, make_dt(2026, 8, 8)},
        // The clock keeps its UTC offset.
        {make_dt(2025, 8, 7, 23, 0, 0, 0, 28'800), 3600 * SECOND,
         make_dt(2025, 8, 8, 0, 0, 0, 0, 28'800)},
        // Far outside any video: clamped to the representable years, without overflow.
        {make_dt(9999, 12, 31, 23, 0), DAY, make_dt(9999, 12, 31, 23, 59, 59, 999'999)},
        {make_dt(2025, 8, 7), std::numeric_limits<std::int64_t>::max(),
         make_dt(9999, 12, 31, 23, 59, 59, 999'999)},
        {make_dt(2025, 8, 7), std::numeric_limits<std::int64_t>::min(), make_dt(1, 1, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.start) + " + " + std::to_string(c.micros) + " us");
        EXPECT_EQ(add_microseconds(c.start, c.micros), c.expected);
    }
}

TEST(DateTimeTest, IsoWeekday) {
    struct Case {
        DateTime dt;
        int expected;
    };
    // Monday is 1 and Sunday 7. The dates lie on both sides of 1970, where day 0 is a Thursday (4)
    // and the day before it a Wednesday (3), and reach both ends of the year range.
    const Case cases[] = {
        {make_dt(2025, 8, 4), 1},  {make_dt(2025, 8, 7), 4},   {make_dt(2025, 8, 10), 7},
        {make_dt(1970, 1, 1), 4},  {make_dt(1969, 12, 31), 3}, {make_dt(2000, 1, 1), 6},
        {make_dt(2024, 2, 29), 4}, {make_dt(1, 1, 1), 1},      {make_dt(9999, 12, 31), 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.dt));
        EXPECT_EQ(iso_weekday(c.dt), c.expected);
    }
}

TEST(DateTimeTest, NowLocalMatchesTheCLibraryClock) {
    // Read the bounds from the same clock as now_local(): std::time() on Linux reads a coarse
    // clock that can lag a few milliseconds behind, so near a second's turn it still gives the
    // second before.
    const auto unix_now = [] {
        return std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    };
    const std::time_t before = unix_now();
    // Read between the two bounds, so the test holds even if the second turns while it runs.
    const DateTime now = now_local();
    const std::time_t after = unix_now();
    std::tm tm_before{};
    std::tm tm_after{};
#ifdef _WIN32
    ASSERT_EQ(localtime_s(&tm_before, &before), 0);
    ASSERT_EQ(localtime_s(&tm_after, &after), 0);
#else
    ASSERT_NE(localtime_r(&before, &tm_before), nullptr);
    ASSERT_NE(localtime_r(&after, &tm_after), nullptr);
#endif
    const auto seconds_of = [](const std::tm& tm) {
        // tm_year counts from 1900 and tm_mon from 0, so August 2025 arrives as 125 and 7.
        return micros_of(make_dt(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                                 tm.tm_min, tm.tm_sec)) /
               1'000'000;
    };
    // Both sides are whole seconds of local time: a reading of 14:01:00.7 has to count as
    // 14:01:00, or it would exceed an upper bound taken in the same second.
    EXPECT_GE(micros_of(now) / 1'000'000, seconds_of(tm_before));
    EXPECT_LE(micros_of(now) / 1'000'000, seconds_of(tm_after));
    EXPECT_FALSE(now.utc_offset_seconds.has_value());
    EXPECT_TRUE(is_valid_date(now.year, now.month, now.day));
}

}  // namespace
}  // namespace vt
