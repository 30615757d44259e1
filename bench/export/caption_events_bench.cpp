// Caption events and the ASS text of a two-hour soft-subtitle export (7,201 captions).
#include <benchmark/benchmark.h>

#include "export/ass_writer.hpp"
#include "export/job.hpp"
#include "export/mkv_job.hpp"

namespace {

// In seconds; the calls below pass the same span again as 7'200'000 milliseconds, so the two have
// to change together, and with them the expected count of 7201.
constexpr double TWO_HOURS = 7200.0;

// A fixed start keeps the captions equal from run to run. Two hours from 14:01 end at 16:01 on the
// same day, so no date change falls inside the measured span.
vt::DateTime start_time() {
    vt::DateTime dt;
    dt.year = 2025;
    dt.month = 8;
    dt.day = 7;
    dt.hour = 14;
    dt.minute = 1;
    return dt;
}

vt::CaptionClock start_clock() {
    vt::CaptionClock clock;
    clock.start = start_time();
    return clock;
}

void BM_CaptionEvents(benchmark::State& state) {
    vt::LiveSettingsStore live;
    vt::LiveSettings settings;
    // The two registered arguments differ in the weekday alone, so the gap between their times is
    // its cost.
    settings.text.weekday_enabled = state.range(0) != 0;
    live.publish(settings);
    std::atomic<bool> stop{false};
    for (auto _ : state) {
        auto events = vt::build_caption_events(start_clock(), "%Y-%m-%d %H:%M:%S", TWO_HOURS,
                                               7'200'000, live, stop, {});
        benchmark::DoNotOptimize(events.data());
        // A different count means a different amount of work, so the run is reported as an error
        // instead of a time.
        if (events.size() != 7201) {
            state.SkipWithError("wrong event count");
        }
    }
}
BENCHMARK(BM_CaptionEvents)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_CaptionEventsAndAssText(benchmark::State& state) {
    vt::LiveSettingsStore live;
    live.publish(vt::LiveSettings{});
    std::atomic<bool> stop{false};
    for (auto _ : state) {
        auto events = vt::build_caption_events(start_clock(), "%Y-%m-%d %H:%M:%S", TWO_HOURS,
                                               7'200'000, live, stop, {});
        auto text = vt::build_ass_text(1920, 1080, events, "Noto Sans CJK JP", 32, "#FFFFFF",
                                       "#000000", 2, 20, 40);
        benchmark::DoNotOptimize(text.data());
    }
}
BENCHMARK(BM_CaptionEventsAndAssText)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
