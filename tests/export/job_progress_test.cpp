/*
 * Pins down the numbers and wording of an export's progress display. Two table tests hand literal
 * values to the formatting functions; the others drive a ProgressEstimator with made-up samples,
 * so no real clock is involved. SimulatedJob keeps its wall time and video position between
 * advance() calls, which lets a test play one pace after another on the same estimator.
 */
#include "export/job_progress.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace vt {
namespace {

TEST(JobProgress, Clock) {
    struct Case {
        double seconds;
        std::string expected;
    };
    // Fractions are cut, not rounded, so 59.99 stays at 00:59. The hour field appears from 3600
    // on, without padding. Negative, NaN and infinite inputs all fall back to 00:00.
    const std::vector<Case> cases = {
        {0, "00:00"},    {12.9, "00:12"},   {59.99, "00:59"},    {60, "01:00"},
        {3599, "59:59"}, {3600, "1:00:00"}, {3725, "1:02:05"},   {36000, "10:00:00"},
        {-3, "00:00"},   {NAN, "00:00"},    {INFINITY, "00:00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(format_clock(c.seconds), c.expected);
    }
}

TEST(JobProgress, Text) {
    struct Case {
        ProgressReport report;
        std::string expected;
    };
    // Elapsed time is cut (12.3 gives 00:12) but remaining time is rounded up (16.2 gives 00:17,
    // 0.4 gives 00:01). A missing estimate shows --:-- beside a known percentage and disappears
    // together with an unknown one.
    const std::vector<Case> cases = {
        {{42, 12.3, 17.0, 1.6}, "42% · 已用 00:12 · 剩余 00:17 · 1.6×"},
        {{42, 12.3, 16.2, 1.64}, "42% · 已用 00:12 · 剩余 00:17 · 1.6×"},
        {{99, 125, 0.4, 0.26}, "99% · 已用 02:05 · 剩余 00:01 · 0.3×"},
        {{100, 3725, 0.0, 12.4}, "100% · 已用 1:02:05 · 剩余 00:00 · 12×"},
        {{3, 1.2, {}, 0.8}, "3% · 已用 00:01 · 剩余 --:-- · 0.8×"},
        {{0, 0.1, {}, {}}, "0% · 已用 00:00 · 剩余 --:--"},
        {{{}, 12.3, {}, 1.6}, "已用 00:12 · 1.6×"},
        {{{}, 0, {}, {}}, "已用 00:00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(format_progress_text(c.report), c.expected);
    }
}

// Feeds an estimator samples every `step` seconds of wall time up to `until`, the video
// advancing at `speed(t)` seconds per second; returns the last report.
struct SimulatedJob {
    ProgressEstimator estimator;
    double elapsed = 0;
    double video = 0;  // seconds of video done
    std::int64_t total = 0;
    double fps = 25;

    ProgressReport advance(double until, double step, const std::function<double(double)>& speed) {
        ProgressReport last;
        // `until` is absolute wall time, so a later call goes on from where the last one stopped.
        // The 1e-9 absorbs the rounding of summed steps, which could otherwise drop the last
        // sample.
        while (elapsed + step <= until + 1e-9) {
            video += speed(elapsed) * step;
            elapsed += step;
            // The 1e-6 keeps a product such as 7.9999999 from being floored to 7 frames instead of
            // 8.
            last = estimator.update(
                {elapsed, static_cast<std::int64_t>(std::floor(video * fps + 1e-6)), total, fps});
        }
        return last;
    }
};

TEST(JobProgress, SteadySpeedGivesTheExactEstimate) {
    for (double step : {0.04, 0.2, 0.7}) {
        SCOPED_TRACE(step);
        SimulatedJob run;
        run.total = 100 * 25;  // a 100-second video
        const auto report = run.advance(20, step, [](double) { return 1.6; });
        ASSERT_TRUE(report.speed && report.remaining_seconds && report.percent);
        // The frame count is whole, so the measured speed is off by at most a frame per window.
        EXPECT_NEAR(*report.speed, 1.6, 0.1);
        // With step 0.2, 20 s at 1.6 covers 32 s of video, leaving 68 / 1.6 = 42.5 s. Step 0.7
        // ends at 19.6 s, hence run.video instead of a fixed 32.
        EXPECT_NEAR(*report.remaining_seconds, (100 - run.video) / 1.6, 1.5);
        EXPECT_EQ(*report.percent, static_cast<int>(std::floor(run.video * 25 + 1e-6) / 25));
    }
}

TEST(JobProgress, NoEstimateBeforeItSettles) {
    SimulatedJob run;
    run.total = 100 * 25;
    const auto two = [](double) { return 2.0; };
    // No speed before the first window is full.
    EXPECT_FALSE(run.advance(ProgressEstimator::WINDOW_SECONDS / 2, 0.05, two).speed);
    // The same run goes on: in this stretch the speed is known while the remaining time is still
    // withheld.
    for (double t = 0.75; t < ProgressEstimator::SETTLE_SECONDS; t += 0.25) {
        const auto report = run.advance(t, 0.05, two);
        EXPECT_FALSE(report.remaining_seconds) << t;
        EXPECT_TRUE(report.speed) << t;
    }
    EXPECT_TRUE(run.advance(ProgressEstimator::SETTLE_SECONDS + 0.1, 0.05, two).remaining_seconds);
}

TEST(JobProgress, UnknownLengthShowsNoShareAndNoEstimate) {
    SimulatedJob run;
    run.total = 0;
    const auto report = run.advance(10, 0.1, [](double) { return 3.0; });
    EXPECT_FALSE(report.percent);
    EXPECT_FALSE(report.remaining_seconds);
    ASSERT_TRUE(report.speed);
    EXPECT_NEAR(*report.speed, 3.0, 0.1);
    EXPECT_EQ(format_progress_text(report).find("剩余"), std::string::npos);
}

TEST(JobProgress, ASuddenChangeMovesTheEstimateGradually) {
    SimulatedJob run;
    run.total = 1000 * 25;
    run.advance(10, 0.1, [](double) { return 1.0; });
    // The job becomes three times faster.
    const auto fast = [](double) { return 3.0; };
    // One second at the new pace may move the speed up from 1.0, but not yet halfway to 3.0.
    const auto just_after = run.advance(11, 0.1, fast);
    ASSERT_TRUE(just_after.speed);
    EXPECT_GT(*just_after.speed, 1.0);
    EXPECT_LT(*just_after.speed, 2.0);
    const auto later = run.advance(40, 0.1, fast);
    EXPECT_NEAR(*later.speed, 3.0, 0.1);
}

TEST(JobProgress, AnUnevenPaceGivesASteadyEstimate) {
    SimulatedJob run;
    run.total = 1000 * 25;
    // Alternating stretches of 0.5x and 2.5x, one second each: on average 1.5x.
    const auto uneven = [](double t) { return static_cast<int>(t) % 2 == 0 ? 0.5 : 2.5; };
    // The opening ten seconds are left unmeasured, so the start-up phase does not count towards
    // the extremes.
    run.advance(10, 0.1, uneven);
    double lowest = 1e9, highest = 0;
    for (double t = 10.5; t <= 40; t += 0.5) {
        const auto report = run.advance(t, 0.1, uneven);
        lowest = std::min(lowest, *report.speed);
        highest = std::max(highest, *report.speed);
    }
    EXPECT_GT(lowest, 1.5 * 0.8);
    EXPECT_LT(highest, 1.5 * 1.2);
}

TEST(JobProgress, ShareIsClampedWhenTheCountWasShort) {
    ProgressEstimator estimator;
    // 130 of 100 frames would be 130%, and -1 a negative share; they are held to 100 and 0.
    const auto report = estimator.update({5, 130, 100, 25});
    EXPECT_EQ(report.percent, 100);
    EXPECT_EQ(estimator.update({6, -1, 100, 25}).percent, 0);
}

}  // namespace
}  // namespace vt
