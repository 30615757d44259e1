// Every directive the formatter writes is read back: a fixed instant written through a pattern
// and parsed with the same pattern gives the instant again.

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <string>
#include <vector>

#include "text/time_format.hpp"
#include "text_test_util.hpp"

namespace vt {
namespace {

// A Thursday afternoon; a morning in a leap year; the last day of a year whose ISO week belongs
// to the next year; the first day of a year that sits in ISO week 53 of the one before.
const DateTime INSTANTS[] = {
    make_dt(2025, 8, 7, 14, 1, 9, 250'000),
    make_dt(2024, 2, 29, 0, 5, 59, 7),
    make_dt(2024, 12, 30, 12, 0, 0),
    make_dt(2027, 1, 1, 23, 59, 58, 999'999),
};

// What a pattern fixes of the instant; the rest takes the parser's defaults.
enum Reads { DATE_TIME, DATE_TIME_MICRO };

struct RoundTrip {
    std::string pattern;
    Reads reads = DATE_TIME;
};

// One row per directive (with the others it needs to name a whole instant), and its flags,
// widths and modifiers.
const RoundTrip ROUND_TRIPS[] = {
    {"%Y-%m-%d %H:%M:%S"},
    {"%Y-%m-%d %H:%M:%S.%f", DATE_TIME_MICRO},
    {"%y-%m-%d %H:%M:%S"},
    {"%C%y%m%d %H%M%S"},
    {"%Y-%m-%d %H:%M:%S %z"},
    {"%Y-%m-%d %H:%M:%S %Z"},
    {"%Y-%m-%d %H:%M:%S %a"},
    {"%A, %Y-%m-%d %H:%M:%S"},
    {"%d %b %Y %H:%M:%S"},
    {"%d %B %Y %H:%M:%S"},
    {"%h %e %Y %T"},
    {"%D %T"},
    {"%F %R:%S"},
    {"%c"},
    {"%x %X"},
    {"%F %r"},
    {"%F %I:%M:%S %p"},
    {"%F %l:%M:%S %P"},
    {"%F %k:%M:%S"},
    {"%Y %j %T"},
    {"%G-W%V-%u %T"},
    {"%G %V %a %T"},
    {"%C%g W%V %w %T"},
    {"%Y %U %a %T"},
    {"%Y %U %w %T"},
    {"%Y %W %u %T"},
    {"%Y %W %A %T"},
    {"%s"},
    {"%s.%f", DATE_TIME_MICRO},
    {"%F%n%T"},
    {"%F%t%T"},
    {"%F %% %T"},
    {"%Y年%m月%d日 %H:%M:%S"},
    {"%年%Y-%m-%d %T"},
    {"%-m/%-d/%Y %-H:%-M:%-S"},
    {"%_m/%_d/%Y %_H:%_M:%_S"},
    {"%Y-%0e %0k:%M:%S %m"},
    {"%^a %^b %d %Y %T"},
    {"%#b %#A %d %Y %T"},
    {"%10Y-%4m-%3d %T"},
    {"%_10Y-%_4m-%d %T"},
    {"%-5Y-%-3m-%0-3d %-4H:%_-02M:%S"},
    {"%10A %F %T"},
    {"%Ey-%Om-%Od %OH:%OM:%OS %EC"},
    {"%EY-%m-%d %T"},
    {"%Ec"},
    {"%Ex %EX"},
    {"%Oe %b %Y %Ol:%M:%S %p"},
};

DateTime expected_for(const DateTime& dt, Reads reads) {
    DateTime out = dt;
    if (reads != DATE_TIME_MICRO) {
        out.microsecond = 0;
    }
    return out;
}

TEST(RoundTripTest, EveryDirectiveReadsBackWhatItWrote) {
    for (const RoundTrip& row : ROUND_TRIPS) {
        for (const DateTime& dt : INSTANTS) {
            const std::string text = format_datetime(dt, row.pattern);
            SCOPED_TRACE("\"" + row.pattern + "\" wrote \"" + text + "\" for " +
                         testing::PrintToString(dt));
            EXPECT_EQ(parse_strict(text, row.pattern), expected_for(dt, row.reads));
        }
    }
}

// Captions do not depend on the user's LC_TIME locale: under Simplified Chinese every pattern
// writes what it writes in the "C" locale (as on Windows, whatever its language), and reads
// back. The parser also reads the locale's own names ("四", "8月", "上午").
TEST(RoundTripTest, EveryDirectiveWritesAndReadsTheSameInTheChineseLocale) {
    std::vector<std::string> in_c;
    for (const RoundTrip& row : ROUND_TRIPS) {
        in_c.push_back(format_datetime(INSTANTS[0], row.pattern));
    }
    const std::string before = std::setlocale(LC_TIME, nullptr);
#ifdef _WIN32
    // Windows names its locales differently and ships them with the system.
    const char* chinese = nullptr;
    for (const char* name : {"zh-CN", "Chinese_China.936", "chinese"}) {
        if (std::setlocale(LC_TIME, name) != nullptr) {
            chinese = name;
            break;
        }
    }
    ASSERT_NE(chinese, nullptr) << "no Simplified Chinese locale";
#else
    setenv("LOCPATH", TEST_LOCALE_DIR, 1);
    ASSERT_NE(std::setlocale(LC_TIME, "zh_CN.UTF-8"), nullptr)
        << "the zh_CN.UTF-8 locale is missing from " << TEST_LOCALE_DIR;
#endif
    std::size_t i = 0;
    for (const RoundTrip& row : ROUND_TRIPS) {
        EXPECT_EQ(format_datetime(INSTANTS[0], row.pattern), in_c[i++]) << row.pattern;
        for (const DateTime& instant : INSTANTS) {
            const std::string text = format_datetime(instant, row.pattern);
            SCOPED_TRACE("\"" + row.pattern + "\" wrote \"" + text + "\"");
            EXPECT_EQ(parse_strict(text, row.pattern), expected_for(instant, row.reads));
        }
    }
#ifndef _WIN32
    // The names of the C library's locale: glibc gives them in UTF-8; Windows' C runtime gives
    // them in the locale's ANSI code page, which the parser does not read.
    const struct {
        std::string text;
        std::string pattern;
    } locale_names[] = {
        {"2025-08-07 四 14:01:09", "%Y-%m-%d %a %H:%M:%S"},
        {"2025 8月 07 14:01:09", "%Y %b %d %H:%M:%S"},
        {"2025-08-07 下午 02:01:09", "%Y-%m-%d %p %I:%M:%S"},
    };
    for (const auto& c : locale_names) {
        EXPECT_EQ(parse_strict(c.text, c.pattern), make_dt(2025, 8, 7, 14, 1, 9)) << c.text;
    }
#endif
    std::setlocale(LC_TIME, before.c_str());
}

// Offsets come back as they were written, and a value without one reads back without one.
// The C library writes %C and %G without padding before the year 1000.
TEST(RoundTripTest, YearsBeforeOneThousandReadBack) {
    for (const DateTime& dt : {make_dt(72, 1, 5, 0, 0, 0), make_dt(999, 12, 31, 23, 0, 0)}) {
        for (const std::string pattern : {"%C%y-%m-%d %T", "%G-W%V-%u %T"}) {
            const std::string text = format_datetime(dt, pattern);
            SCOPED_TRACE("\"" + pattern + "\" wrote \"" + text + "\"");
            EXPECT_EQ(parse_strict(text, pattern), dt);
        }
    }
}

TEST(RoundTripTest, OffsetsReadBack) {
    const int offsets[] = {0, 28'800, -19'800, 20'700, -43'200};
    for (const std::string pattern : {"%F %T %z", "%F %T %Z", "%F %T%z", "%F %T [%Z]"}) {
        for (const int offset : offsets) {
            DateTime dt = make_dt(2025, 8, 7, 14, 1, 9);
            dt.utc_offset_seconds = offset;
            const std::string text = format_datetime(dt, pattern);
            SCOPED_TRACE("\"" + pattern + "\" wrote \"" + text + "\"");
            EXPECT_EQ(parse_strict(text, pattern), dt);
        }
        const DateTime naive = make_dt(2025, 8, 7, 14, 1, 9);
        EXPECT_EQ(parse_strict(format_datetime(naive, pattern), pattern), naive) << pattern;
    }
}

// The weekday names the program itself writes into captions are read wherever a weekday name
// stands, as are the short forms with 周.
TEST(RoundTripTest, ChineseWeekdayNamesRead) {
    for (const DateTime& dt : INSTANTS) {
        const std::string name(weekday_cn(dt));
        for (const std::string pattern : {"%Y-%m-%d %A %H:%M:%S", "%a %Y-%m-%d %H:%M:%S"}) {
            std::string text = format_datetime(dt, pattern);
            const std::string english =
                format_datetime(dt, pattern.find("%A") != std::string::npos ? "%A" : "%a");
            text.replace(text.find(english), english.size(), name);
            SCOPED_TRACE("\"" + text + "\" with \"" + pattern + "\"");
            EXPECT_EQ(parse_strict(text, pattern), expected_for(dt, DATE_TIME));
            const std::string short_form = "周" + name.substr(std::string("星期").size());
            text.replace(text.find(name), name.size(), short_form);
            EXPECT_EQ(parse_strict(text, pattern), expected_for(dt, DATE_TIME)) << text;
        }
    }
}

// The start-time entry holds its own pattern's text; it is read through that pattern rather
// than falling back to the current time.
TEST(RoundTripTest, StartTimeInThePatternsOwnFormReadsBack) {
    for (const RoundTrip& row : ROUND_TRIPS) {
        const DateTime dt = INSTANTS[0];
        const std::string text = format_datetime(dt, row.pattern);
        SCOPED_TRACE("\"" + text + "\" with \"" + row.pattern + "\"");
        EXPECT_EQ(try_parse_datetime("  " + text + " ", row.pattern), expected_for(dt, row.reads));
    }
}

TEST(PatternParseTest, StrictWhereTheTextDisagrees) {
    struct Case {
        std::string text;
        std::string pattern;
    };
    const Case cases[] = {
        // Two directives for the same value must agree.
        {"2025-08-07 8", "%Y-%m-%d %e"},
        {"2025 24", "%Y %y"},
        {"14 03 PM", "%H %I %p"},
        {"14:00 AM", "%H:%M %p"},
        {"2025-08-07 218", "%Y-%m-%d %j"},
        {"Thu 5", "%a %u"},
        // Out of range or not a name.
        {"2025 367", "%Y %j"},
        {"2025 366", "%Y %j"},
        {"2025-W53-1", "%G-W%V-%u"},
        {"2025 Thx", "%Y %a"},
        {"2025 Augustus", "%Y %B"},
        {"2025 8", "%Y %w"},
        {"+2400", "%z"},
        {"UTC+08:60", "%Z"},
        // Directives the formatter does not write, and a directive given twice.
        {"2025 Q", "%Y %Q"},
        {"7 7", "%d %e %d"},
        {"14:01:00 14", "%T %H"},
        // A wide field holding more digits than any number has is out of range, not an overflow.
        {std::string(40, '5') + " 08-07", "%40Y %m-%d"},
        {"2025-08-" + std::string(25, '9'), "%Y-%m-%25d"},
        // The C library writes the machine's zone for a zone with a width or flags.
        {"   UTC", "%6Z"},
        {"+0800", "%-z"},
        // It leaves a modifier it does not allow on a conversion as it stands.
        {"2025-08-07", "%OY-%m-%d"},
        {"2025-08-07", "%Y-%m-%Ed"},
        {"2025-08-07 +0800", "%F %Ez"},
        // Week numbers: %U and %W count within the year, and a calendar year read with an
        // ISO week must be the day's own.
        {"2023 00", "%Y %U"},
        {"2025 W01 1", "%Y W%V %u"},
        {"2025 2025-W01-1", "%Y %G-W%V-%u"},
        {"      1754575269", "%16s"},
        {"    % 2025", "%5% %Y"},
        // Nor does it know %f, which it then leaves as it stands.
        {"14:01:09.25", "%H:%M:%S.%2f"},
        {"14:01:09.%2f", "%H:%M:%S.%2f"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("\"" + c.text + "\" with \"" + c.pattern + "\"");
        EXPECT_EQ(parse_strict(c.text, c.pattern), std::nullopt);
    }
    // The same wide field padded with zeros, as the formatter writes it, reads.
    EXPECT_EQ(parse_strict(std::string(36, '0') + "2025 08-07", "%40Y %m-%d"),
              make_dt(2025, 8, 7, 0, 0, 0));
    // Seconds since 1970 and the calendar fields read with them must name the same moment.
    const DateTime moment = make_dt(2025, 8, 7, 14, 1, 9);
    const std::string seconds = format_datetime(moment, "%s");
    EXPECT_EQ(parse_strict(seconds + " 2025-08-07", "%s %F"), moment);
    EXPECT_EQ(parse_strict("2025" + seconds + "08", "%Y%s%m"), moment);
    for (const std::string other : {"2024-08-07", "2025-09-07", "2025-08-08"}) {
        SCOPED_TRACE(other);
        EXPECT_EQ(parse_strict(seconds + " " + other, "%s %F"), std::nullopt);
    }
    EXPECT_EQ(parse_strict(seconds + " 15", "%s %H"), std::nullopt);
    // The widest field is written and read back; one digit more is neither.
    const DateTime date = make_dt(2025, 8, 7, 0, 0, 0);
    for (const char* field : {"Y", "B"}) {
        SCOPED_TRACE(field);
        const std::string widest =
            std::string("%") + std::to_string(MAX_DIRECTIVE_WIDTH) + field + " %m-%d";
        const std::string wider =
            std::string("%") + std::to_string(MAX_DIRECTIVE_WIDTH + 1) + field + " %m-%d";
        const std::string written = format_datetime(date, widest);
        EXPECT_EQ(written.size(), static_cast<std::size_t>(MAX_DIRECTIVE_WIDTH) + 6);
        EXPECT_TRUE(parse_strict(written, widest).has_value());
        std::string out;
        EXPECT_FALSE(try_append_formatted(out, date, wider));
        EXPECT_EQ(parse_strict(" " + written, wider), std::nullopt);
    }
}

}  // namespace
}  // namespace vt
