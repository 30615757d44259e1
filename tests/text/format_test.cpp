// Writing date-times through patterns, and the pattern tests (date shown, date/time split).

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "text/time_format.hpp"
#include "text_test_util.hpp"

namespace vt {
namespace {

// Runs the pattern writer and the two helpers that inspect a pattern against tables of
// hand-written results. The two instants here are fixed, so nothing depends on the clock, and each
// is written through many patterns. The writer is tried in a form that returns a string, one that
// appends, and one that appends and reports failure by its result. The inspectors take only the
// pattern: one asks whether it names a whole date, the other cuts it in two where its time part
// starts.
const DateTime AFTERNOON = make_dt(2025, 8, 7, 14, 1, 0);  // a Thursday
// One-digit fields and 123 microseconds make missing zero padding show: %f has to give 000123, not
// 123.
const DateTime EARLY = make_dt(2009, 1, 5, 3, 4, 5, 123);

TEST(FormatTest, WritesPatterns) {
    struct Case {
        DateTime dt;
        std::string pattern;
        std::string expected;
    };
    const Case cases[] = {
        {AFTERNOON, "%Y-%m-%d %H:%M:%S", "2025-08-07 14:01:00"},
        {AFTERNOON, "%Y年%m月%d日 %H:%M:%S", "2025年08月07日 14:01:00"},
        {AFTERNOON, "%Y%m%d_%H%M%S%f", "20250807_140100000000"},
        {EARLY, "%H:%M:%S.%f", "03:04:05.000123"},
        {EARLY, "%y/%m/%d", "09/01/05"},
        {make_dt(33, 2, 3), "%Y %y", "0033 33"},
        // 12-hour clock: midnight and noon are 12.
        {EARLY, "%I:%M %p", "03:04 AM"},
        {AFTERNOON, "%I:%M %p", "02:01 PM"},
        {make_dt(2025, 8, 7, 0, 30), "%I %p", "12 AM"},
        {make_dt(2025, 8, 7, 12, 30), "%I %p", "12 PM"},
        {AFTERNOON, "100%% %%Y", "100% %Y"},
        {AFTERNOON, "no directives", "no directives"},
        {AFTERNOON, "", ""},
        // Handed to the C library (the tests run in the "C" locale).
        {AFTERNOON, "%j %a %A %b %e", "219 Thu Thursday Aug  7"},
        {AFTERNOON, "%G-W%V-%u %w", "2025-W32-4 4"},
        {AFTERNOON, "%T|%R", "14:01:00|14:01"},
        {EARLY, "%-m/%-d %-H", "1/5 3"},
        {AFTERNOON, "%Ey %OH", "25 14"},
        {AFTERNOON, "%Q", "%Q"},
        // A '%' before a CJK character is no directive.
        {AFTERNOON, "%年%Y", "%年2025"},
        // Offsets come from the value, never from the machine's zone.
        {AFTERNOON, "[%z][%Z]", "[][]"},
        {make_dt(2025, 8, 7, 14, 1, 0, 0, 28'800), "%z %Z", "+0800 UTC+08:00"},
        {make_dt(2025, 8, 7, 14, 1, 0, 0, -19'800), "%z %Z", "-0530 UTC-05:30"},
        {make_dt(2025, 8, 7, 14, 1, 0, 0, 0), "%z %Z", "+0000 UTC"},
    };
    // EXPECT_EQ records a failure and goes on, so one bad row does not hide the rows after it.
    for (const Case& c : cases) {
        SCOPED_TRACE("pattern \"" + c.pattern + "\" at " + testing::PrintToString(c.dt));
        EXPECT_EQ(format_datetime(c.dt, c.pattern), c.expected);
    }
}

// The writer refuses a '%' with nothing after it, and a flag, modifier or width with no conversion
// character behind it. %600Y is complete but is refused for its width.
TEST(FormatTest, RejectsUnwritablePatterns) {
    for (const std::string pattern : {"%Y-%m-%d %", "%", "abc%-", "%Y%E", "%H:%M:%S%10", "%600Y"}) {
        SCOPED_TRACE(pattern);
        EXPECT_THROW(format_datetime(AFTERNOON, pattern), FormatError);
        // Text already in the string shows whether a failed call leaves anything behind. In
        // "%Y-%m-%d %" the bad '%' comes last, so a writer that appended as it went would leave
        // "kept2025-08-07 ".
        std::string out = "kept";
        EXPECT_THROW(append_formatted(out, AFTERNOON, pattern), FormatError);
        EXPECT_EQ(out, "kept");
        EXPECT_FALSE(try_append_formatted(out, AFTERNOON, pattern));
        EXPECT_EQ(out, "kept");
    }
}

// A directive with flags or a width that writes text the parser cannot read back with it is
// found (the first one); plain directives and the flags that read back are not.
TEST(FormatTest, UnreadableDirectivesAreFound) {
    struct Case {
        const char* pattern;
        std::optional<std::string> unreadable;
    };
    const Case cases[] = {
        {"%Y-%m-%d %H:%M:%S", std::nullopt},
        {"%I:%M:%S %p", std::nullopt},
        {"%I:%M %5p", std::nullopt},   // spaces before the marker read back
        {"%I %#p %^P", std::nullopt},  // case flags read back
        {"%-d/%_m %^b %05d %3j", std::nullopt},
        {"%I:%M %05p", "%05p"},  // "000PM"
        {"%I %010P", "%010P"},
        {"%Y-%m-%d %010A", "%010A"},   // "00Thursday"
        {"%H %H %05p", std::nullopt},  // unreadable anyway: %H twice
        {"%12T", "%12T"},              // a composite read through its expansion, unpadded
        {"%05S %_z", "%_z"},
        {"%", std::nullopt},  // unwritable: the formatter's own refusal
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(unreadable_directive(c.pattern), c.unreadable);
        if (c.unreadable) {
            // Indeed written, and not read back.
            const std::string written = format_datetime(AFTERNOON, *c.unreadable);
            const auto read = parse_strict(written, *c.unreadable);
            EXPECT_TRUE(!read || format_datetime(*read, *c.unreadable) != written) << written;
        }
    }
}

TEST(FormatTest, AppendsAfterExistingText) {
    std::string out = "at ";
    append_formatted(out, AFTERNOON, "%H:%M");
    EXPECT_EQ(out, "at 14:01");
}

// The format entry's pattern: white space of any kind trimmed from both ends (never inside),
// the fallback for an entry with nothing else.
TEST(FormatTest, EntryPatternTrimsEveryKindOfSpaceElseFallsBack) {
    const struct {
        const char* typed;
        const char* expected;
    } cases[] = {
        {"%H:%M:%S", "%H:%M:%S"},
        {"  %H:%M:%S.%f \t", "%H:%M:%S.%f"},
        {"\u3000%Y年%m月%d日\u00a0", "%Y年%m月%d日"},  // ideographic and no-break spaces
        {" %Y %m ", "%Y %m"},
        {"", "%Y-%m-%d %H:%M:%S"},
        {" \u3000\n", "%Y-%m-%d %H:%M:%S"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(entry_pattern(c.typed, DEFAULT_TIME_FORMAT), c.expected);
    }
    EXPECT_EQ(entry_pattern(" ", "%H"), "%H");
}

// All three parts are needed, in any order, and the year may be %Y or %y.
TEST(FormatTest, FormatHasDateNeedsYearMonthAndDay) {
    struct Case {
        std::string fmt;
        bool expected;
    };
    const Case cases[] = {
        {"", false},
        {"%H:%M:%S", false},
        {"%Y-%m-%d %H:%M:%S", true},
        {"%y/%m/%d", true},
        {"%Y-%M-%d", false},  // minutes, not month
        {"%Y-%m", false},
        {"%m-%d %H", false},
        {"%d.%m.%Y", true},
        {"%Y年%m月%d日", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fmt);
        EXPECT_EQ(format_has_date(c.fmt), c.expected);
    }
}

// The two halves joined give the pattern back, so no character is lost. White space and a literal
// T before the first time directive go with the time half, while other literals such as '.' or 日
// stay with the date.
TEST(FormatTest, SplitsPatternBeforeItsTimePart) {
    struct Case {
        std::string fmt;
        std::string date;
        std::string time;
    };
    const Case cases[] = {
        {"", "", ""},
        {"%Y-%m-%d %H:%M:%S", "%Y-%m-%d", " %H:%M:%S"},
        {"%Y-%m-%dT%H:%M:%S", "%Y-%m-%d", "T%H:%M:%S"},
        {"%Y-%m-%d  T %H", "%Y-%m-%d", "  T %H"},
        {"%Y年%m月%d日 %p%I点", "%Y年%m月%d日", " %p%I点"},
        {"%Y-%m-%d %M", "%Y-%m-%d", " %M"},
        {"%Y-%m-%d %S", "%Y-%m-%d", " %S"},
        {"%Y-%m-%d.%f", "%Y-%m-%d.", "%f"},
        {"%Y-%m-%d %P", "%Y-%m-%d", " %P"},
        {"%Y-%m-%d", "%Y-%m-%d", ""},
        {"%H:%M:%S %Y-%m-%d", "", "%H:%M:%S %Y-%m-%d"},
        {" %H:%M", "", " %H:%M"},
        // An escaped percent sign is no directive.
        {"%%H %Y-%m-%d", "%%H %Y-%m-%d", ""},
        {"%Y %%%H", "%Y %%", "%H"},
        // The split never takes the T of a "%T" directive, which would leave a lone '%'.
        {"%Y%m%d%T %H", "%Y%m%d%T", " %H"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fmt);
        const auto [date, time] = split_fmt_date_time(c.fmt);
        EXPECT_EQ(date, c.date);
        EXPECT_EQ(time, c.time);
        // The start is a byte offset, not a character count: %Y年%m月%d日 gives 15 in UTF-8. Without
        // a time part it equals the pattern's length, as 8 does for %Y-%m-%d.
        EXPECT_EQ(time_part_start(c.fmt), c.date.size());
    }
}

TEST(FormatTest, ChineseWeekdayNames) {
    const char* const names[] = {"星期一", "星期二", "星期三", "星期四",
                                 "星期五", "星期六", "星期日"};
    // The list starts at Monday, so i = 3 gives 7 August, a Thursday, and 星期四.
    for (int i = 0; i < 7; ++i) {
        const DateTime dt = make_dt(2025, 8, 4 + i);  // Monday 4 August to Sunday 10 August
        SCOPED_TRACE(testing::PrintToString(dt));
        EXPECT_EQ(weekday_cn(dt), names[i]);
    }
    EXPECT_EQ(weekday_cn(make_dt(2024, 12, 31)), "星期二");  // across a year end
}

}  // namespace
}  // namespace vt
