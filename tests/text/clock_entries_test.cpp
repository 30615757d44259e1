/*
 * Table-driven tests of the text entries for a clock offset, a time rate, a true time and a start
 * time. Each test walks an array of rows, names the row with SCOPED_TRACE and compares the
 * reader's result with the expected value, where std::nullopt means the text is refused. Where a
 * writer exists, its text is fed back to the matching reader, so a change to one side must keep
 * the other in step.
 */
#include "text/clock_entries.hpp"

#include "text/time_format.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace vt {
namespace {

// Offsets are counted in microseconds. S is 64 bits wide so that the products built on it are too:
// an hour is already 3,600,000,000, more than a 32-bit int holds.
constexpr std::int64_t S = 1'000'000;
constexpr std::int64_t H = 3600 * S;
constexpr std::int64_t D = 24 * H;

// A sign before the day count covers a clock part that has no sign of its own: "-1 08:00:00" is
// minus 32 hours, while "-1 天 +01:00:00" is minus 23. Blank text is a valid zero, not a refusal. A
// lone number is hours, but once a colon appears the minutes need two digits, so "8:5" is refused.
TEST(ClockOffset, ReadsTheFormsUsersType) {
    struct Case {
        const char* text;
        std::optional<std::int64_t> expected;
    } cases[] = {
        {"", 0},
        {"  ", 0},
        {"0", 0},
        {"+1 天 -08:00:00", D - 8 * H},
        {"+1天-08:00:00", D - 8 * H},
        {"-08:00:00", -8 * H},
        {"−08：00：00", -8 * H},  // the minus sign and full-width colons
        {"+8:30", 8 * H + 30 * 60 * S},
        {"+1 天", D},
        {"-2d", -2 * D},
        {"-1 08:00:00", -(D + 8 * H)},  // the runner's form: the sign for the whole
        {"1 天 00:00:01", D + S},
        {"-1 天 +01:00:00", -D + H},
        {"\u3000-00:00:30\u3000", -30 * S},  // ideographic spaces around it
        {"+8", 8 * H},
        {"+36500 天", 36'500 * D},
        {"+36501 天", std::nullopt},
        {"08:60:00", std::nullopt},
        {"08:00:60", std::nullopt},
        {"8:5", std::nullopt},
        {"+1 天 x", std::nullopt},
        {"--08:00:00", std::nullopt},
        {"-08:00:00 extra", std::nullopt},
        {"abc", std::nullopt},
        {"1.5", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parse_clock_offset(c.text), c.expected);
    }
}

// Days and clock are written with the same sign, so the text can differ from what was typed: "+1 天
// -08:00:00" is 16 hours and comes out as "+16:00:00".
TEST(ClockOffset, TextReadsBack) {
    struct Case {
        std::int64_t micros;
        const char* text;
    } cases[] = {
        {0, "0"},
        {-8 * H, "-08:00:00"},
        {D, "+1 天"},
        {D - 8 * H, "+16:00:00"},
        {-(D + 8 * H), "-1 天 -08:00:00"},
        {3 * D + 5 * H + 4 * 60 * S + 3 * S, "+3 天 +05:04:03"},
        {-S, "-00:00:01"},
        {S / 2, "0"},  // whole seconds only
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(clock_offset_text(c.micros), c.text);
        // The division drops the part of a second that the text cannot carry: 500,000 / 1,000,000
        // * 1,000,000 is 0, which is what "0" reads as.
        EXPECT_EQ(parse_clock_offset(c.text), c.micros / S * S);
    }
}

TEST(TimeRate, ReadsFactorsAndFrameIntervals) {
    struct Case {
        const char* text;
        std::optional<double> factor;          // nothing: not read
        // The default lets the factor rows and the refused rows leave this field out.
        std::optional<double> per_frame = {};  // seconds a frame
    } cases[] = {
        {"", 1.0},
        {"1", 1.0},
        {" 60 ", 60.0},
        {"0.125", 0.125},
        {"1/8", 0.125},
        {"60x", 60.0},
        {"60 倍", 60.0},
        {"90×", 90.0},
        {"每帧 2 秒", std::nullopt, 2.0},
        {"每帧0.5秒", std::nullopt, 0.5},
        {"0", std::nullopt},
        {"-2", std::nullopt},
        {"1/0", std::nullopt},
        {"2000000", std::nullopt},
        {"每帧 0 秒", std::nullopt},
        {"每帧 秒", std::nullopt},
        {"fast", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto rate = parse_time_rate(c.text);
        // The frame-interval rows also have an empty factor, so this test must come first;
        // otherwise they would end up in the branch that expects a refusal.
        if (c.per_frame) {
            // ASSERT rather than EXPECT, because the lines below dereference the result. A failure
            // here ends the whole test, later rows included.
            ASSERT_TRUE(rate);
            EXPECT_EQ(rate->seconds_per_frame, c.per_frame);
            // At 30 frames a second each video second holds 30 frames' worth of time.
            EXPECT_DOUBLE_EQ(rate->per_second(30.0), *c.per_frame * 30.0);
        } else if (c.factor) {
            ASSERT_TRUE(rate);
            EXPECT_FALSE(rate->seconds_per_frame);
            EXPECT_DOUBLE_EQ(rate->per_second(30.0), *c.factor);
        } else {
            EXPECT_FALSE(rate);
        }
    }
}

// The note turns the factor into a fraction: above 1 it is one over the factor, below 1 the
// reciprocal goes under the line (1 / 0.125 = 8, so 1/8), and at exactly 1 it is empty.
TEST(TimeRate, TextAndNote) {
    struct Case {
        double factor;
        const char* text;
        const char* note;
    } cases[] = {
        {60.0, "60", "延时摄影 1/60"},
        {0.125, "0.125", "慢动作 1/8 速"},
        {1.0, "1", ""},
        {1.5, "1.5", "延时摄影 1/1.5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(time_rate_text(c.factor), c.text);
        EXPECT_EQ(time_rate_note(c.factor), c.note);
        EXPECT_DOUBLE_EQ(parse_time_rate(time_rate_text(c.factor))->factor, c.factor);
    }
}

TEST(TrueTime, ATimeOfDayKeepsTheDateOnShow) {
    // The half second is there on purpose: "12:00:00" must take only the date from this value and
    // leave its microseconds at 0.
    const DateTime on_show{2025, 8, 7, 14, 1, 3, 500'000, std::nullopt};
    struct Case {
        const char* text;
        std::optional<DateTime> expected;
    } cases[] = {
        {"12:00:00", DateTime{2025, 8, 7, 12, 0, 0, 0, std::nullopt}},
        {" 12:00 ", DateTime{2025, 8, 7, 12, 0, 0, 0, std::nullopt}},
        {"23:59:59.25", DateTime{2025, 8, 7, 23, 59, 59, 250'000, std::nullopt}},
        {"2024-01-02 03:04:05", DateTime{2024, 1, 2, 3, 4, 5, 0, std::nullopt}},
        {"25:00:00", std::nullopt},
        {"noon", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(read_true_time(c.text, on_show, "%Y-%m-%d %H:%M:%S"), c.expected);
    }
}

TEST(TrueTime, StartEntryTextReadsBackExactly) {
    const DateTime cases[] = {
        {2025, 8, 7, 11, 59, 56, 500'000, std::nullopt},
        {2025, 8, 7, 11, 59, 56, 0, std::nullopt},
        {2025, 8, 7, 11, 59, 56, 123'456, std::nullopt},
    };
    for (const DateTime& dt : cases) {
        const std::string text = start_entry_text(dt);
        SCOPED_TRACE(text);
        // The pattern has neither date nor fraction, yet both must come back, so the reader may
        // not depend on the display pattern alone.
        EXPECT_EQ(read_start_time(text, "%H:%M:%S"), dt);
    }
    EXPECT_EQ(start_entry_text(cases[0]), "2025-08-07 11:59:56.500");
}

}  // namespace
}  // namespace vt
