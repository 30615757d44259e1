// Strict pattern parsing, ISO 8601 reading and the start-time reader that chains them.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "text/time_format.hpp"
#include "text_test_util.hpp"

namespace vt {
namespace {

// A row shared by the strict parser's test and the start-time reader's test. An empty expected
// value means the text is refused, which only the strict parser can report.
struct ParseCase {
    std::string text;
    std::string pattern;
    std::optional<DateTime> expected;
};

// The strict parser must use up the whole text and the whole pattern, and the fields together must
// name a real date. Anything else gives std::nullopt, never a partly filled or rolled-over value:
// 29 February 2025 is refused rather than read as 1 March.
TEST(ParseStrictTest, ReadsLikeStrptime) {
    const std::nullopt_t FAILS = std::nullopt;
    // The rows without separators pin down how digits are shared out. A field takes as many digits
    // as it can and gives some back when the rest would not fit: for "123" with "%H%M%S", hour 12
    // and minute 3 leave nothing for the seconds, so the result is 1, 2, 3. In "2025831" the month
    // cannot be 83, so it is 8 and the day 31. In "1311" no split works, since 13 is no month and
    // month 1 with day 31 leaves a digit over.
    const ParseCase cases[] = {
        {"2025-08-07 14:01:00", "%Y-%m-%d %H:%M:%S", make_dt(2025, 8, 7, 14, 1, 0)},
        {"2025-8-7 4:1:0", "%Y-%m-%d %H:%M:%S", make_dt(2025, 8, 7, 4, 1, 0)},
        {"2025年08月07日 14:01:00", "%Y年%m月%d日 %H:%M:%S", make_dt(2025, 8, 7, 14, 1, 0)},
        // Missing fields take 1900-01-01 00:00:00.
        {"14:01:00", "%H:%M:%S", make_dt(1900, 1, 1, 14, 1, 0)},
        {"2025-08-07", "%Y-%m-%d", make_dt(2025, 8, 7)},
        {"no fields", "NO FIELDS", make_dt(1900, 1, 1)},
        // %Y takes exactly four digits, %y two (69-99 are the 1900s).
        {"025-08-07", "%Y-%m-%d", FAILS},
        {"20250-08-07", "%Y-%m-%d", FAILS},
        {"25-08-07", "%y-%m-%d", make_dt(2025, 8, 7)},
        {"68-01-01", "%y-%m-%d", make_dt(2068, 1, 1)},
        {"69-01-01", "%y-%m-%d", make_dt(1969, 1, 1)},
        {"5-01-01", "%y-%m-%d", FAILS},
        // Ranges, and dates that do not exist.
        {"2025-13-01", "%Y-%m-%d", FAILS},
        {"2025-00-10", "%Y-%m-%d", FAILS},
        {"2025-01-00", "%Y-%m-%d", FAILS},
        {"2025-02-29", "%Y-%m-%d", FAILS},
        {"2024-02-29", "%Y-%m-%d", make_dt(2024, 2, 29)},
        {"2025-04-31", "%Y-%m-%d", FAILS},
        {"0000-01-01", "%Y-%m-%d", FAILS},
        {"24:00:00", "%H:%M:%S", FAILS},
        {"23:60:00", "%H:%M:%S", FAILS},
        {"23:59:60", "%H:%M:%S", FAILS},
        {"02-29", "%m-%d", FAILS},  // the default year 1900 is no leap year
        // %f: one to six digits, a fraction of a second.
        {"1:2:3.5", "%H:%M:%S.%f", make_dt(1900, 1, 1, 1, 2, 3, 500'000)},
        {"14:01:00.000001", "%H:%M:%S.%f", make_dt(1900, 1, 1, 14, 1, 0, 1)},
        {"14:01:00.123456", "%H:%M:%S.%f", make_dt(1900, 1, 1, 14, 1, 0, 123'456)},
        {"14:01:00.1234567", "%H:%M:%S.%f", FAILS},
        {"14:01:00.", "%H:%M:%S.%f", FAILS},
        // %I with %p; without %p the hour is a morning hour.
        {"12:30 am", "%I:%M %p", make_dt(1900, 1, 1, 0, 30)},
        {"12:30 PM", "%I:%M %p", make_dt(1900, 1, 1, 12, 30)},
        {"01:30 pM", "%I:%M %p", make_dt(1900, 1, 1, 13, 30)},
        {"PM 1:30", "%p %I:%M", make_dt(1900, 1, 1, 13, 30)},
        {"12:30", "%I:%M", make_dt(1900, 1, 1, 0, 30)},
        {"13:30 PM", "%I:%M %p", FAILS},
        {"1:30 XM", "%I:%M %p", FAILS},
        // Literals match without regard to case; the whole text must match.
        {"2025-08-07t14:01:00", "%Y-%m-%dT%H:%M:%S", make_dt(2025, 8, 7, 14, 1, 0)},
        {"DATE 2025", "date %Y", make_dt(2025, 1, 1)},
        {"2025-08-07 14:01:00x", "%Y-%m-%d %H:%M:%S", FAILS},
        {"2025-08-07 14:01", "%Y-%m-%d %H:%M:%S", FAILS},
        {"2025/08/07", "%Y-%m-%d", FAILS},
        {"", "%H", FAILS},
        {"100% 2025", "100%% %Y", make_dt(2025, 1, 1)},
        // A run of white space in the pattern takes one or more white-space characters.
        {"2025-08-07   14:01:00", "%Y-%m-%d %H:%M:%S", make_dt(2025, 8, 7, 14, 1, 0)},
        {"2025-08-07\t14:01:00", "%Y-%m-%d  %H:%M:%S", make_dt(2025, 8, 7, 14, 1, 0)},
        {"2025-08-07\u300014:01:00", "%Y-%m-%d %H:%M:%S", make_dt(2025, 8, 7, 14, 1, 0)},
        {"2025-08-0714:01:00", "%Y-%m-%d %H:%M:%S", FAILS},
        // Adjacent variable-width fields find the split that matches the whole text.
        {"20250807_140100", "%Y%m%d_%H%M%S", make_dt(2025, 8, 7, 14, 1, 0)},
        {"20250807_140100250", "%Y%m%d_%H%M%S%f", make_dt(2025, 8, 7, 14, 1, 0, 250'000)},
        {"20250807 140100", "%Y%m%d %H%M%S", make_dt(2025, 8, 7, 14, 1, 0)},
        {"123", "%H%M%S", make_dt(1900, 1, 1, 1, 2, 3)},
        {"2359", "%H%M", make_dt(1900, 1, 1, 23, 59)},
        {"235", "%H%M", make_dt(1900, 1, 1, 23, 5)},
        {"111", "%m%d", make_dt(1900, 11, 1)},
        {"1311", "%m%d", FAILS},
        {"1412", "%H%f", make_dt(1900, 1, 1, 14, 0, 0, 120'000)},
        {"2025831", "%Y%m%d", make_dt(2025, 8, 31)},
        {"20251231", "%Y%m%d", make_dt(2025, 12, 31)},
        // A weekday name is read and leaves the date as the other fields give it.
        {"2025 Thu", "%Y %a", make_dt(2025, 1, 1)},
        // Patterns the reader does not take.
        {"2025 %", "%Y %", FAILS},
        {"7 7", "%d %d", FAILS},
    };
    for (const ParseCase& c : cases) {
        // The quotes make empty text, and spaces at either end, visible in a failure message.
        SCOPED_TRACE("\"" + c.text + "\" with \"" + c.pattern + "\"");
        EXPECT_EQ(parse_strict(c.text, c.pattern), c.expected);
    }
}

// Date and clock each come with separators throughout or with none: "2025-0807" and "T14:0100" are
// refused. The zone may differ from the clock in this, as "14:01:00+0800" shows. Nothing is
// trimmed here, so a leading space is enough to refuse the text; the start-time reader trims
// before it gets this far.
TEST(ParseIsoTest, ReadsIso8601Forms) {
    const std::nullopt_t FAILS = std::nullopt;
    struct Case {
        std::string text;
        std::optional<DateTime> expected;
    };
    // Fraction digits after the sixth are cut, not rounded: ",123456789" gives 123,456
    // microseconds, where rounding would give 123,457. Offsets are kept in seconds with their
    // sign, so "-05:30" is -(5 * 3600 + 30 * 60) = -19,800, and "Z" is an offset of 0, which is
    // not the same as having none. In week dates, week 1 is the one holding 4 January, so
    // 2025-W01-1 falls on 30 December 2024, and a week without a day means its Monday. Week 53 is
    // taken only in a year that has one: 2026 does, 2025 does not.
    const Case cases[] = {
        {"2025-08-07", make_dt(2025, 8, 7)},
        {"20250807", make_dt(2025, 8, 7)},
        {"2025-08-07T14:01:00", make_dt(2025, 8, 7, 14, 1, 0)},
        {"2025-08-07 14:01", make_dt(2025, 8, 7, 14, 1)},
        {"2025-08-07t14", make_dt(2025, 8, 7, 14)},
        {"20250807T140100", make_dt(2025, 8, 7, 14, 1, 0)},
        {"20250807T1401", make_dt(2025, 8, 7, 14, 1)},
        {"2025-08-07T14:01:00.5", make_dt(2025, 8, 7, 14, 1, 0, 500'000)},
        {"2025-08-07T14:01:00,123456789", make_dt(2025, 8, 7, 14, 1, 0, 123'456)},
        {"20250807T140100.25Z", make_dt(2025, 8, 7, 14, 1, 0, 250'000, 0)},
        {"2025-08-07T14:01:00+08:00", make_dt(2025, 8, 7, 14, 1, 0, 0, 28'800)},
        {"2025-08-07T14:01:00+0800", make_dt(2025, 8, 7, 14, 1, 0, 0, 28'800)},
        {"2025-08-07T14:01+08", make_dt(2025, 8, 7, 14, 1, 0, 0, 28'800)},
        {"2025-08-07T14:01:00-05:30", make_dt(2025, 8, 7, 14, 1, 0, 0, -19'800)},
        {"2025-08-07T14:01:00+08:00:30", make_dt(2025, 8, 7, 14, 1, 0, 0, 28'830)},
        {"2025-08-07T14:01:00Z", make_dt(2025, 8, 7, 14, 1, 0, 0, 0)},
        // Week dates.
        {"2025-W32-4", make_dt(2025, 8, 7)},
        {"2025W324", make_dt(2025, 8, 7)},
        {"2025-W32", make_dt(2025, 8, 4)},
        {"2025-W01-1", make_dt(2024, 12, 30)},
        {"2026-W53-1", make_dt(2026, 12, 28)},
        {"2025-W53-1", FAILS},
        {"2025-W00-1", FAILS},
        {"2025-W32-8", FAILS},
        // Not ISO 8601, or no real instant.
        {"", FAILS},
        {"garbage", FAILS},
        {"2025-08", FAILS},
        {"2025-0807", FAILS},
        {"2025-02-30", FAILS},
        {"2025-08-07T", FAILS},
        {"2025-08-07T24:00", FAILS},
        {"2025-08-07T14:01:60", FAILS},
        {"2025-08-07T14:0100", FAILS},
        {"2025-08-07T1401:00", FAILS},
        {"2025-08-07T14:01:00.", FAILS},
        {"2025-08-07Z", FAILS},
        {"2025-08-07x14:01", FAILS},
        {"2025-08-07T14:01:00+24:00", FAILS},
        {"2025-08-07T14:01:00+08:60", FAILS},
        {"2025-08-07T14:01:00 +08:00", FAILS},
        {" 2025-08-07", FAILS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("\"" + c.text + "\"");
        EXPECT_EQ(parse_iso8601(c.text), c.expected);
    }
}

// A reader that refuses the text just passes it on to the next one, so the order decides what
// ambiguous text means. Moving the common patterns ahead of the display pattern would silently
// swap day and month for a user whose pattern puts the day first.
TEST(TryParseDateTimeTest, TriesDisplayPatternThenCommonPatternsThenIso) {
    // Every row here must be readable, because this reader has no refusal to compare with. A lone
    // time gets the strict parser's default date, 1 January 1900, not today. Text with a zone
    // keeps its own clock reading: "14:01:00+08:00" stays 14:01 with an offset of 28,800 seconds
    // and is not converted to local time.
    const ParseCase cases[] = {
        {"2025-08-07 14:01:00", "%Y年%m月%d日 %H:%M:%S", make_dt(2025, 8, 7, 14, 1, 0)},
        {"2025年08月07日 14:01:00", "%Y年%m月%d日 %H:%M:%S", make_dt(2025, 8, 7, 14, 1, 0)},
        // A pattern not among COMMON_TIME_FORMATS reads its own form.
        {"07/08/2025 14h01", "%d/%m/%Y %Hh%M", make_dt(2025, 8, 7, 14, 1)},
        // The display pattern comes first: day and month swapped against the common form.
        {"2025-07-08 14:01:00", "%Y-%d-%m %H:%M:%S", make_dt(2025, 8, 7, 14, 1, 0)},
        {"2025-07-08 14:01:00", "", make_dt(2025, 7, 8, 14, 1, 0)},
        // Both the text and the pattern are trimmed.
        {" \t2025-07-08 14:01:00\u3000", "  %Y-%d-%m %H:%M:%S ", make_dt(2025, 8, 7, 14, 1, 0)},
        // The common patterns.
        {"2025-08-07 14:01:00.5", "", make_dt(2025, 8, 7, 14, 1, 0, 500'000)},
        {"2025/08/07 14:01:00", "", make_dt(2025, 8, 7, 14, 1, 0)},
        {"2025/08/07 14:01:00.25", "", make_dt(2025, 8, 7, 14, 1, 0, 250'000)},
        {"2025.08.07 14:01:00", "", make_dt(2025, 8, 7, 14, 1, 0)},
        {"20250807_140100", "", make_dt(2025, 8, 7, 14, 1, 0)},
        {"20250807_140100123456", "", make_dt(2025, 8, 7, 14, 1, 0, 123'456)},
        {"20250807 140100", "", make_dt(2025, 8, 7, 14, 1, 0)},
        {"2025-08-07", "", make_dt(2025, 8, 7)},
        {"14:01:00", "%Y-%m-%d %H:%M:%S", make_dt(1900, 1, 1, 14, 1, 0)},
        {"14:01:00.75", "", make_dt(1900, 1, 1, 14, 1, 0, 750'000)},
        {"2025年8月7日 14:01:00.5", "", make_dt(2025, 8, 7, 14, 1, 0, 500'000)},
        // Then ISO 8601, which keeps the UTC offset.
        {"2025-08-07T14:01:00+08:00", "%Y-%m-%d %H:%M:%S",
         make_dt(2025, 8, 7, 14, 1, 0, 0, 28'800)},
        {"20250807T140100", "", make_dt(2025, 8, 7, 14, 1, 0)},
        {"2025-08-07 14:01", "", make_dt(2025, 8, 7, 14, 1)},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE("\"" + c.text + "\" with \"" + c.pattern + "\"");
        // The reader returns a plain DateTime; comparing it with the optional succeeds only when
        // the optional holds an equal value.
        EXPECT_EQ(try_parse_datetime(c.text, c.pattern), c.expected);
    }
}

// With unreadable text the result depends on the moment of the call, so it cannot be compared with
// a fixed value. The test takes the clock before and after and requires the result to lie between
// the two.
TEST(TryParseDateTimeTest, UnreadableTextGivesTheCurrentTime) {
    // The last two texts have the shape of a date but name none, so they must fall through every
    // reader instead of being clamped or carried into the next month. The loop variable is a
    // std::string because the trace message below joins it to a literal with +.
    for (const std::string text : {"", "   ", "garbage", "2025-13-45 99:99:99", "2025-02-30"}) {
        SCOPED_TRACE("\"" + text + "\"");
        // The three calls must stay in this order, or the readings no longer enclose the result.
        const DateTime before = now_local();
        const DateTime got = try_parse_datetime(text, "%Y-%m-%d %H:%M:%S");
        const DateTime after = now_local();
        // Both bounds allow equality, since two readings close together can give the same
        // microsecond count.
        EXPECT_GE(micros_of(got), micros_of(before));
        EXPECT_LE(micros_of(got), micros_of(after));
        // The fallback is a plain local time without an offset, like text that names no zone.
        EXPECT_FALSE(got.utc_offset_seconds.has_value());
    }
}

}  // namespace
}  // namespace vt
