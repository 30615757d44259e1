// The frame grid: each frame's own time placed on the output's constant rate.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "export/frame_grid.hpp"

namespace vt {
namespace {

// Runs frame times through a grid: the slots each frame fills, its caption time, and the
// repeats at the end.
struct GridRun {
    std::vector<std::int64_t> slots;  // -1: dropped
    std::vector<std::int64_t> micros;
    std::int64_t total = 0;  // slots after the tail
};

GridRun run_grid(double rate, const std::vector<double>& times) {
    FrameGrid grid(rate);
    GridRun run;
    for (double t : times) {
        const auto p = grid.place(t);
        run.micros.push_back(p.micros);
        run.slots.push_back(p.keep ? grid.slots() - 1 : -1);
        if (p.keep) {
            EXPECT_EQ(grid.slots() - 1 - p.repeats, run.total) << "gap not filled at " << t;
            run.total = grid.slots();
        }
    }
    run.total += grid.tail_repeats();
    return run;
}

TEST(FrameGrid, ConstantRateInputIsNOverRateToTheMicrosecond) {
    struct Case {
        const char* name;
        double rate;
        double tick;  // the container's time resolution
        double start;
    };
    const std::vector<Case> cases = {
        {"25 fps, MP4 ticks", 25.0, 1.0 / 12800, 0.0},
        {"29.97 fps, Matroska milliseconds", 30000.0 / 1001, 0.001, 0.0},
        {"59.94 fps, 90 kHz, starts at 1.4 s", 60000.0 / 1001, 1.0 / 90000, 1.4},
        {"23.976 fps, milliseconds", 24000.0 / 1001, 0.001, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> times;
        for (int n = 0; n < 2000; ++n) {
            times.push_back(c.start + std::round(n / c.rate / c.tick) * c.tick);
        }
        const auto run = run_grid(c.rate, times);
        for (int n = 0; n < 2000; ++n) {
            ASSERT_EQ(run.slots[n], n) << "frame " << n;
            ASSERT_EQ(run.micros[n], static_cast<std::int64_t>(std::nearbyint(n / c.rate * 1e6)))
                << "frame " << n;
        }
        EXPECT_EQ(run.total, 2000);
    }
}

TEST(FrameGrid, VariableRateFramesKeepTheirTimesAndThePictureStaysOnTime) {
    // 30 fps for 2 s, then 15 fps for 2 s, placed on the clip's average rate.
    std::vector<double> times;
    for (int n = 0; n < 60; ++n) {
        times.push_back(n / 30.0);
    }
    for (int n = 0; n < 30; ++n) {
        times.push_back(2.0 + n / 15.0);
    }
    const double rate = 90 / 4.0;
    const auto run = run_grid(rate, times);
    for (std::size_t n = 0; n < times.size(); ++n) {
        SCOPED_TRACE(n);
        EXPECT_NEAR(run.micros[n] / 1e6, times[n], 1e-6);  // caption: the frame's own time
        if (run.slots[n] >= 0) {
            // Shown within half an interval of its own time.
            EXPECT_LE(std::abs(run.slots[n] / rate - times[n]), 0.5 / rate + 1e-9);
        }
    }
    // The output lasts as long as the input (4 s) to within one interval.
    EXPECT_NEAR(run.total / rate, 4.0, 1.0 / rate);
    // Only the fast part loses frames; every 15 fps frame is shown.
    EXPECT_EQ(std::count(run.slots.begin() + 60, run.slots.end(), -1), 0);
}

TEST(FrameGrid, MissingOrRepeatedTimesFallBackToNOverRate) {
    const auto run = run_grid(25.0, {0, 0, 0, 0, 0.08, 0.08});
    EXPECT_EQ(run.slots, (std::vector<std::int64_t>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(run.micros, (std::vector<std::int64_t>{0, 40000, 80000, 120000, 160000, 200000}));
    EXPECT_EQ(run.total, 6);
}

TEST(FrameGrid, AGapRepeatsTheEarlierPictureAndACrowdedSlotDropsTheLaterFrame) {
    FrameGrid grid(10.0);
    struct Step {
        double seconds;
        bool keep;
        std::int64_t repeats;
        std::int64_t micros;
    };
    const std::vector<Step> steps = {
        {5.0, true, 0, 0},        {5.32, true, 2, 320000},  // slots 1 and 2 were left empty
        {5.36, true, 0, 360000},                            // slot 4
        {5.38, false, 0, 380000},                           // slot 4 again
        {5.50, true, 0, 500000},                            // slot 5
        {5.80, true, 2, 800000},  // slot 8 after two copies of the 5.5 s picture
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.seconds);
        const auto p = grid.place(s.seconds);
        EXPECT_EQ(p.keep, s.keep);
        EXPECT_EQ(p.repeats, s.repeats);
        EXPECT_EQ(p.micros, s.micros);
    }
    EXPECT_EQ(grid.slots(), 9);
    // The last picture lasts its own duration, not the gap before it (0.3 s): without an end
    // it takes its one slot; with its stream's end it is held up to there.
    EXPECT_EQ(grid.tail_repeats(), 0);
    EXPECT_EQ(grid.tail_repeats(5.9), 0);
    EXPECT_EQ(grid.tail_repeats(6.1), 2);
    EXPECT_EQ(grid.tail_repeats(5.7), 0);  // an end before the last frame is no end
}

}  // namespace
}  // namespace vt
