/*
 * Checks how a recording time is parsed and chosen, using strings and numbers alone, with no
 * clips. File names, UTC texts and QuickTime dates each go through their own parser, and
 * choose_capture_time then picks one result from tags, name and modification time. Results are
 * compared as text through one helper, with "none" for no time. Tests whose outcome could depend
 * on the computer's zone set it first.
 */
#include "media/capture_time.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/time_zone.hpp"
#include "text/time_format.hpp"

namespace vt {
namespace {

// The fraction is part of the text, so a lost or rounded microsecond fails the comparison too.
constexpr std::string_view SHOWN = "%Y-%m-%d %H:%M:%S.%f";

std::string shown(const std::optional<DateTime>& dt) {
    return dt ? format_datetime(*dt, SHOWN) : "none";
}

TEST(CaptureTime, DateTimeInFileName) {
    struct Case {
        std::string name;
        std::string expected;
    };
    // A digit before the year rules a match out, but digits after the seconds do not: in 140100123
    // the trailing 123 is ignored and the fraction stays zero. Date and time may also run
    // together, as in 20250807140100.
    const std::vector<Case> cases = {
        {"VID_20250807_140100.mp4", "2025-08-07 14:01:00.000000"},
        {"20250807_140100.mp4", "2025-08-07 14:01:00.000000"},
        {"2025-08-07 14-01-00.mov", "2025-08-07 14:01:00.000000"},
        {"IMG-2025.08.07_14.01.00.MOV", "2025-08-07 14:01:00.000000"},
        {"clip 2025-08-07T14:01:00.mkv", "2025-08-07 14:01:00.000000"},
        {"DJI_20250807140100_0001_D.MP4", "2025-08-07 14:01:00.000000"},
        {"PXL_20250807_140100123.mp4", "2025-08-07 14:01:00.000000"},
        {"行车记录 1999-12-31 23-59-59.avi", "1999-12-31 23:59:59.000000"},
        // An impossible date-time is passed over for a later one.
        {"20251399_000000 then 20250807_140100.mp4", "2025-08-07 14:01:00.000000"},
        {"holiday.mp4", "none"},
        {"2025-08-07.mp4", "none"},           // a date alone is not a start time
        {"20251307_140100.mp4", "none"},      // month 13
        {"2025-02-29 10-00-00.mp4", "none"},  // not a leap year
        {"20250807_250100.mp4", "none"},      // hour 25
        {"120250807_140100.mp4", "none"},     // the year must not follow a digit
        {"2025-08_07 14-01-00.mp4", "none"},  // the date's separators differ
        {"2025-08-07 14-01:00.mp4", "none"},  // the time's separators differ
        {"21250807_140100.mp4", "none"},      // only years 19xx and 20xx
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(shown(date_time_in_file_name(c.name)), c.expected);
    }
}

TEST(CaptureTime, UtcTextInTheComputersTimeZone) {
    struct Case {
        std::string tz;
        std::string utc_text;
        std::string expected;
    };
    // The offset can change the date: 20:01 UTC plus 8 h is 04:01 the next day. The two EST5EDT
    // rows differ only in season, UTC-4 in August and UTC-5 in January. An offset within the text
    // is applied as well: 14:01+08:00 is 06:01 UTC.
    const std::vector<Case> cases = {
        {"CST-8", "2025-08-07T06:01:00.000000Z", "2025-08-07 14:01:00.000000"},
        {"CST-8", "2025-08-07T20:01:00.250000Z", "2025-08-08 04:01:00.250000"},
        {"IST-5:30", "2025-08-07T06:01:00Z", "2025-08-07 11:31:00.000000"},
        {"EST5EDT,M3.2.0,M11.1.0", "2025-08-07T06:01:00Z", "2025-08-07 02:01:00.000000"},
        {"EST5EDT,M3.2.0,M11.1.0", "2025-01-07T06:01:00Z", "2025-01-07 01:01:00.000000"},
        {"UTC0", "2025-08-07T14:01:00+08:00", "2025-08-07 06:01:00.000000"},
        {"UTC0", "2025-08-07 06:01:00", "2025-08-07 06:01:00.000000"},
        // The zero dates of devices whose clock was never set.
        {"CST-8", "1970-01-01T00:00:00.000000Z", "none"},
        {"CST-8", "1904-01-01T00:00:00.000000Z", "none"},
        {"CST-8", "not a time", "none"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tz + " " + c.utc_text);
        test::ScopedTimeZone zone(c.tz);
        // Two steps: the text becomes an instant in microseconds since 1970, and only an instant
        // that was accepted is turned into local time.
        const auto micros = unix_micros_from_utc_text(c.utc_text);
        EXPECT_EQ(
            shown(micros ? std::optional(local_time_from_unix_micros(*micros)) : std::nullopt),
            c.expected);
    }
}

TEST(CaptureTime, InstantsBeforeTheEpochRoundDown) {
    test::ScopedTimeZone zone("UTC0");
    // Division that cuts toward zero would leave second 0 and a fraction of -1. Rounding down
    // gives second -1 plus 999999 microseconds, the last microsecond of 1969.
    EXPECT_EQ(shown(local_time_from_unix_micros(-1)), "1969-12-31 23:59:59.999999");
    // A whole negative second has no remainder and must not be moved back one more.
    EXPECT_EQ(shown(local_time_from_unix_micros(-1'000'000)), "1969-12-31 23:59:59.000000");
}

TEST(CaptureTime, QuickTimeDateKeepsTheRecordingClock) {
    // The computer's zone must not matter: the device's own clock is what the caption shows.
    test::ScopedTimeZone zone("EST5EDT,M3.2.0,M11.1.0");
    struct Case {
        std::string text;
        std::string expected;
    };
    // The first two rows are 15 hours apart as instants, yet both must give 14:01, since the
    // offset is read past and not applied.
    const std::vector<Case> cases = {
        {"2025-08-07T14:01:00+0800", "2025-08-07 14:01:00.000000"},
        {"2025-08-07T14:01:00-0700", "2025-08-07 14:01:00.000000"},
        {"2025-08-07T14:01:00.5+05:30", "2025-08-07 14:01:00.500000"},
        {"2025-08-07T14:01:00Z", "2025-08-07 14:01:00.000000"},
        {"yesterday", "none"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto dt = wall_clock_from_quicktime_date(c.text);
        EXPECT_EQ(shown(dt), c.expected);
        if (dt) {
            // The offset is not handed on either, so later code cannot shift the time by it.
            EXPECT_FALSE(dt->utc_offset_seconds.has_value());
        }
    }
}

TEST(CaptureTime, FirstSourceWithATimeWins) {
    test::ScopedTimeZone zone("CST-8");
    // This is 18:00:30 in CST-8. Less a 30 s duration it gives the 18:00:00 expected of the
    // modification-time case.
    const auto modified = unix_micros_from_utc_text("2025-08-07T10:00:30Z");
    ASSERT_TRUE(modified);
    const std::string qt = "2025-08-07T14:01:00+0800";
    const std::string container = "2025-08-07T02:00:00Z";  // 10:00 local
    const std::string stream = "2025-08-07T03:00:00Z";     // 11:00 local
    const std::string named = "VID_20250807_120000.mp4";   // 12:00
    using S = CaptureTimeSource;
    // Each source stands for a different time of day, so the expected text tells which one won.
    // That matters for container and stream, which both report CreationTime and differ only in
    // 10:00 against 11:00.
    struct Case {
        std::string what;
        MediaTags tags;
        std::string name;
        std::optional<std::int64_t> modified;
        std::optional<S> source;
        std::string expected;
    };
    // The tags are listed as QuickTime date, container time, stream time and duration in seconds.
    // The first cases take away or spoil one source after another, so the next in line has to win;
    // the last three show that a modification time needs a duration above zero, and a duration
    // needs a modification time.
    const std::vector<Case> cases = {
        {"all",
         {qt, container, stream, 10.0},
         named,
         modified,
         S::QuickTimeCreationDate,
         "2025-08-07 14:01:00.000000"},
        {"unreadable QuickTime date",
         {"?", container, stream, 10.0},
         named,
         modified,
         S::CreationTime,
         "2025-08-07 10:00:00.000000"},
        {"container before stream",
         {{}, container, stream, 10.0},
         named,
         modified,
         S::CreationTime,
         "2025-08-07 10:00:00.000000"},
        {"stream only",
         {{}, {}, stream, 10.0},
         named,
         modified,
         S::CreationTime,
         "2025-08-07 11:00:00.000000"},
        {"zero creation time",
         {{}, "1970-01-01T00:00:00Z", {}, 10.0},
         named,
         modified,
         S::FileName,
         "2025-08-07 12:00:00.000000"},
        {"name", {{}, {}, {}, 10.0}, named, modified, S::FileName, "2025-08-07 12:00:00.000000"},
        {"modified minus duration",
         {{}, {}, {}, 30.0},
         "plain.mp4",
         modified,
         S::ModificationTime,
         "2025-08-07 18:00:00.000000"},
        {"unknown duration", {}, "plain.mp4", modified, {}, "none"},
        {"zero duration", {{}, {}, {}, 0.0}, "plain.mp4", modified, {}, "none"},
        {"unknown modification time", {{}, {}, {}, 30.0}, "plain.mp4", {}, {}, "none"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto found = choose_capture_time(c.tags, c.name, c.modified);
        EXPECT_EQ(found.has_value(), c.source.has_value());
        // The check above does not stop the test, so both sides are tested before either is
        // dereferenced.
        if (found && c.source) {
            EXPECT_EQ(found->source, *c.source);
        }
        EXPECT_EQ(shown(found ? std::optional(found->time) : std::nullopt), c.expected);
    }
}

TEST(CaptureTime, EverySourceHasItsOwnNote) {
    using S = CaptureTimeSource;
    std::vector<std::string_view> notes;
    // The sources are listed by hand, so a new one is covered only once it is added here.
    for (S s : {S::QuickTimeCreationDate, S::CreationTime, S::FileName, S::ModificationTime}) {
        const auto note = capture_time_source_note(s);
        EXPECT_TRUE(note.starts_with("来自")) << note;
        // Comparing with the earlier notes alone is enough to cover each pair once, six
        // comparisons for four notes.
        for (auto other : notes) {
            EXPECT_NE(note, other);
        }
        notes.push_back(note);
    }
    EXPECT_EQ(capture_time_source_note(S::FileName), "来自文件名");
}

}  // namespace
}  // namespace vt
