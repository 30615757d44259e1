#include "text/caption_clock.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#if !defined(_WIN32)
#include "tests/support/time_zone.hpp"
#endif
#include "text_test_util.hpp"

namespace vt {
namespace {

constexpr std::int64_t S = 1'000'000;

std::shared_ptr<const FootageClock> footage_of(std::vector<ClockSample> samples) {
    auto footage = std::make_shared<FootageClock>();
    footage->samples = std::move(samples);
    return footage;
}

struct AtCase {
    const char* name;
    DateTime start;
    std::int64_t offset;
    double rate;
    std::int64_t video_micros;
    DateTime expected;
};

TEST(CaptionClock, StartOffsetAndRate) {
    const DateTime start = make_dt(2025, 8, 7, 14, 1, 0);
    const AtCase cases[] = {
        {"first frame", start, 0, 1.0, 0, start},
        {"video time to the microsecond", start, 0, 1.0, 3'500'001,
         make_dt(2025, 8, 7, 14, 1, 3, 500'001)},
        {"a time before the first frame counts as it", start, 0, 1.0, -5 * S, start},
        {"minus eight hours", start, -8 * 3600 * S, 1.0, 10 * S, make_dt(2025, 8, 7, 6, 1, 10)},
        {"plus a day over the month's end", make_dt(2024, 2, 28, 23, 59, 59), 24 * 3600 * S, 1.0,
         2 * S, make_dt(2024, 3, 1, 0, 0, 1)},
        {"30 minutes in 20 s", start, 0, 90.0, 20 * S, make_dt(2025, 8, 7, 14, 31, 0)},
        {"time-lapse after a tenth of a second", start, 0, 90.0, S / 10,
         make_dt(2025, 8, 7, 14, 1, 9)},
        {"slow motion 240 fps played at 30", start, 0, 0.125, 16 * S,
         make_dt(2025, 8, 7, 14, 1, 2)},
        {"rate and offset together", start, -3600 * S, 60.0, S / 2, make_dt(2025, 8, 7, 13, 1, 30)},
    };
    for (const AtCase& c : cases) {
        SCOPED_TRACE(c.name);
        CaptionClock clock;
        clock.start = c.start;
        clock.offset_micros = c.offset;
        clock.rate = c.rate;
        EXPECT_EQ(clock.at(c.video_micros), c.expected);
        EXPECT_EQ(clock.at_seconds(static_cast<double>(c.video_micros) / 1e6), c.expected);
    }
}

// With the defaults the clock is the start plus the video time, as every caption was before.
TEST(CaptionClock, DefaultsAddTheVideoTime) {
    const DateTime starts[] = {make_dt(2025, 8, 7, 14, 1, 0), make_dt(2023, 1, 2, 3, 4, 5, 678'000),
                               make_dt(1999, 12, 31, 23, 59, 59, 999'999)};
    const std::int64_t times[] = {0, 1, 40'000, 999'999, 86'400 * S + 17, 7'200 * S};
    for (const DateTime& start : starts) {
        for (std::int64_t t : times) {
            SCOPED_TRACE(testing::PrintToString(start) + " + " + std::to_string(t));
            CaptionClock clock;
            clock.start = start;
            EXPECT_EQ(clock.at(t), add_microseconds(start, t));
        }
    }
}

TEST(CaptionClock, FootageSamples) {
    // Two recordings: 10:20:30 for two seconds, then 15:00:00 from video time 2 s; a frame at
    // 0.5 s has no sample of its own.
    const auto footage = footage_of({{0.0, make_dt(2003, 5, 4, 10, 20, 30)},
                                     {1.0, make_dt(2003, 5, 4, 10, 20, 31)},
                                     {2.0, make_dt(2003, 5, 4, 15, 0, 0)},
                                     {3.0, make_dt(2003, 5, 4, 15, 0, 1)}});
    struct Case {
        const char* name;
        std::int64_t offset;
        bool use;
        std::int64_t t;
        DateTime expected;
    } cases[] = {
        {"at a sample", 0, true, 1 * S, make_dt(2003, 5, 4, 10, 20, 31)},
        {"between samples at the video's pace", 0, true, S / 2,
         make_dt(2003, 5, 4, 10, 20, 30, 500'000)},
        {"just before the jump", 0, true, 2 * S - 1, make_dt(2003, 5, 4, 10, 20, 31, 999'999)},
        {"at the jump", 0, true, 2 * S, make_dt(2003, 5, 4, 15, 0, 0)},
        {"after the last sample", 0, true, 10 * S, make_dt(2003, 5, 4, 15, 0, 8)},
        {"the offset applies", -8 * 3600 * S, true, 2 * S + S / 4,
         make_dt(2003, 5, 4, 7, 0, 0, 250'000)},
        {"turned off: the start and the video time", 0, false, 2 * S, make_dt(2025, 1, 1, 0, 0, 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CaptionClock clock;
        clock.start = make_dt(2025, 1, 1);
        clock.rate = 5.0;  // the footage's own times win over a rate
        clock.offset_micros = c.offset;
        clock.footage = footage;
        clock.use_footage = c.use;
        if (!c.use) {
            clock.rate = 1.0;
        }
        EXPECT_EQ(clock.follows_footage(), c.use);
        EXPECT_EQ(clock.at(c.t), c.expected);
    }
}

TEST(CaptionClock, FootageBeforeItsFirstSampleRunsBackFromIt) {
    CaptionClock clock;
    clock.footage = footage_of({{0.5, make_dt(2010, 6, 1, 8, 0, 0)}});
    EXPECT_EQ(clock.at(0), make_dt(2010, 6, 1, 7, 59, 59, 500'000));
    clock.footage = footage_of({});
    clock.start = make_dt(2010, 6, 1);
    EXPECT_FALSE(clock.follows_footage());
    EXPECT_EQ(clock.at(S), make_dt(2010, 6, 1, 0, 0, 1));
}

// Checks what every list of stretches must be, whatever the clock: they cover the video without
// gaps, each shows the clock at its start, the shown second does not change inside one (unless
// it is its shortest; a last one may hold the clock's next second for less than half of
// that), and one differs from the one before in its second or by a jump.
void expect_spans_follow(const CaptionClock& clock, const std::vector<ClockSpan>& spans,
                         std::int64_t duration, std::int64_t min_micros) {
    ASSERT_FALSE(spans.empty());
    EXPECT_EQ(spans.front().video_from_micros, 0);
    EXPECT_EQ(spans.back().video_to_micros, duration);
    EXPECT_FALSE(spans.front().after_jump);
    for (std::size_t i = 0; i < spans.size(); ++i) {
        const ClockSpan& span = spans[i];
        SCOPED_TRACE("span " + std::to_string(i));
        ASSERT_LT(span.video_from_micros, span.video_to_micros);
        EXPECT_EQ(span.shown, clock.at(span.video_from_micros));
        const std::int64_t second = micros_of(span.shown) / S;
        if (span.video_to_micros - span.video_from_micros > min_micros) {
            const std::int64_t tail = i + 1 == spans.size() ? min_micros / 2 : 0;
            EXPECT_EQ(micros_of(clock.at(span.video_to_micros - 1 - tail)) / S, second);
        }
        if (i > 0) {
            EXPECT_EQ(span.video_from_micros, spans[i - 1].video_to_micros);
            EXPECT_TRUE(span.after_jump || micros_of(spans[i - 1].shown) / S != second);
        }
    }
}

TEST(CaptionClock, SpansOneSecondOfTheClockEach) {
    struct Case {
        const char* name;
        DateTime start;
        double rate;
        std::int64_t duration;
        std::int64_t min;
        std::size_t count;
        DateTime last_shown;
    } cases[] = {
        {"rate 1 from a whole second: every second of video", make_dt(2025, 8, 7, 14, 1, 0), 1.0,
         9'500'000, 1, 10, make_dt(2025, 8, 7, 14, 1, 9)},
        {"a start with a fraction changes second early", make_dt(2023, 1, 2, 3, 4, 5, 678'000), 1.0,
         3 * S, 1, 4, make_dt(2023, 1, 2, 3, 4, 8)},
        // The clock reaches 2 s a few microseconds before the end: too short a stretch to show.
        {"slow motion: one second of clock in eight of video", make_dt(2025, 8, 7, 14, 1, 0), 0.125,
         16 * S, S / 30, 2, make_dt(2025, 8, 7, 14, 1, 1)},
        // 90 clock seconds a video second, at most one stretch a frame of 1/30 s (rounded up to
        // the microsecond): the last begins at 599 frames, 29 min 57 s later.
        {"30 minutes in 20 s, one stretch a frame", make_dt(2025, 8, 7, 14, 1, 0), 90.0, 20 * S,
         33'334, 600, make_dt(2025, 8, 7, 14, 30, 57, 35'940)},
        {"a short clip", make_dt(2025, 8, 7, 14, 1, 0), 1.0, 400'000, 1, 1,
         make_dt(2025, 8, 7, 14, 1, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CaptionClock clock;
        clock.start = c.start;
        clock.rate = c.rate;
        const auto spans = clock_spans(clock, c.duration, c.min);
        expect_spans_follow(clock, spans, c.duration, c.min);
        EXPECT_EQ(spans.size(), c.count);
        EXPECT_EQ(spans.back().shown, c.last_shown);
    }
}

TEST(CaptionClock, SpansSplitAtTheFootagesJumps) {
    // 25 samples a second, whole seconds only (as a camcorder writes them), two recordings with
    // a pause of an hour between them at 2 s, and a jump back within one second at 3 s.
    std::vector<ClockSample> samples;
    for (int frame = 0; frame < 100; ++frame) {
        DateTime wall =
            frame < 50 ? make_dt(2003, 5, 4, 10, 20, 30) : make_dt(2003, 5, 4, 11, 20, 0);
        if (frame >= 75) {
            wall = make_dt(2003, 5, 4, 11, 19, 58);
        }
        const int in_recording = frame < 50 ? frame : frame - 50;
        samples.push_back({frame / 25.0, add_microseconds(wall, in_recording / 25 * S)});
    }
    CaptionClock clock;
    clock.footage = footage_of(samples);
    const std::int64_t duration = 4 * S;
    const auto spans = clock_spans(clock, duration, S / 25);
    expect_spans_follow(clock, spans, duration, S / 25);
    std::vector<std::int64_t> jumps;
    for (const ClockSpan& span : spans) {
        if (span.after_jump) {
            jumps.push_back(span.video_from_micros);
        }
    }
    EXPECT_EQ(jumps, (std::vector<std::int64_t>{2 * S, 3 * S}));
    EXPECT_EQ(spans.size(), 4u);
    EXPECT_EQ(spans[2].shown, make_dt(2003, 5, 4, 11, 20, 0));
    EXPECT_EQ(spans[3].shown, make_dt(2003, 5, 4, 11, 19, 59));
}

TEST(CaptionClock, NoLengthGivesOneStretch) {
    CaptionClock clock;
    clock.start = make_dt(2025, 8, 7);
    const auto spans = clock_spans(clock, 0, 1);
    ASSERT_EQ(spans.size(), 1u);
    EXPECT_EQ(spans[0].shown, clock.start);
}

// "按画面校准…": the frame asked for shows the time typed, whatever the clock was.
TEST(CaptionClock, CalibratedAtAMoment) {
    const auto footage = footage_of({{0.0, make_dt(2003, 5, 4, 10, 20, 30)}});
    struct Case {
        const char* name;
        double rate;
        std::int64_t offset;
        bool footage;
        std::int64_t at;
    } cases[] = {
        {"plain", 1.0, 0, false, 3'500'000},
        {"corrected", 1.0, -8 * 3600 * S, false, 3'500'000},
        {"a time-lapse", 90.0, 0, false, 3'500'000},
        {"the first frame", 0.125, 60 * S, false, 0},
        {"the footage's clock", 1.0, 0, true, 3'500'000},
    };
    const DateTime noon = make_dt(2025, 8, 7, 12, 0, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CaptionClock clock;
        clock.start = make_dt(2025, 8, 7, 14, 1, 0);
        clock.rate = c.rate;
        clock.offset_micros = c.offset;
        if (c.footage) {
            clock.footage = footage;
        }
        const CaptionClock set = clock.calibrated(c.at, noon);
        EXPECT_EQ(set.at(c.at), noon);
        EXPECT_EQ(set.rate, clock.rate);
        // One second of video later is as far from noon as it was from the old time there.
        EXPECT_EQ(micros_of(set.at(c.at + S)) - micros_of(noon),
                  micros_of(clock.at(c.at + S)) - micros_of(clock.at(c.at)));
        EXPECT_EQ(set.offset_micros == clock.offset_micros, !c.footage);
    }
}

// The computer's zone is set through TZ, which only the POSIX systems' C library reads; Windows
// takes it from the system's settings.
#if !defined(_WIN32)
TEST(CaptionClock, CreationTimeInEitherZone) {
    const test::ScopedTimeZone zone("CST-8");
    struct Case {
        DateTime wall;
        ClockZone zone;
        std::string expected;
    } cases[] = {
        {make_dt(2025, 8, 7, 14, 1, 0), ClockZone::Computer, "2025-08-07T06:01:00.000000Z"},
        {make_dt(2025, 8, 7, 14, 1, 0, 250'000), ClockZone::Camera, "2025-08-07T14:01:00.250000Z"},
        {make_dt(2025, 1, 1, 3, 0, 0), ClockZone::Computer, "2024-12-31T19:00:00.000000Z"},
        {make_dt(1969, 12, 31, 23, 0, 0, 1), ClockZone::Camera, "1969-12-31T23:00:00.000001Z"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        const auto utc = utc_micros_of(c.wall, c.zone);
        ASSERT_TRUE(utc);
        EXPECT_EQ(creation_time_text(*utc), c.expected);
    }
}
#endif

}  // namespace
}  // namespace vt
