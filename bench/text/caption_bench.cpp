// Caption composition runs once per video frame in the burn-in job, so it has to stay far below
// a frame's budget: target at most 2 us per caption.

#include <benchmark/benchmark.h>

#include <string>

#include "text/caption.hpp"
#include "text/datetime.hpp"

namespace {

constexpr std::int64_t FRAME_MICROS = 33'367;  // 29.97 frames per second

void compose_frames(benchmark::State& state, std::string_view pattern,
                    const vt::TextOptions& options) {
    const vt::DateTime start{2025, 8, 7, 14, 1, 0, 0, {}};
    std::string out;
    out.reserve(128);
    std::int64_t frame = 0;
    for (auto _ : state) {
        // A new instant per caption, as the job computes it, so nothing is reused by accident.
        const vt::DateTime dt = vt::add_microseconds(start, frame++ * FRAME_MICROS);
        vt::compose_display_text(out, dt, pattern, options);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_caption_default(benchmark::State& state) {
    compose_frames(state, "%Y-%m-%d %H:%M:%S", vt::TextOptions{});
}
BENCHMARK(BM_caption_default);

void BM_caption_weekday_custom(benchmark::State& state) {
    vt::TextOptions options;
    options.custom_text = "机位 A";
    options.weekday_enabled = true;
    compose_frames(state, "%Y-%m-%d %H:%M:%S", options);
}
BENCHMARK(BM_caption_weekday_custom);

void BM_caption_weekday_between_custom_last_escaped(benchmark::State& state) {
    vt::TextOptions options;
    options.custom_text = "机位 A";
    options.custom_after_date = true;
    options.weekday_enabled = true;
    options.weekday_after_date = true;
    options.separator = "\\n";
    compose_frames(state, "%Y-%m-%d %H:%M:%S", options);
}
BENCHMARK(BM_caption_weekday_between_custom_last_escaped);

void BM_caption_fraction_and_strftime(benchmark::State& state) {
    compose_frames(state, "%Y年%m月%d日 %a %H:%M:%S.%f", vt::TextOptions{});
}
BENCHMARK(BM_caption_fraction_and_strftime);

void BM_caption_rejected_pattern(benchmark::State& state) {
    vt::TextOptions options;
    options.weekday_enabled = true;
    compose_frames(state, "%H:%M:%S %", options);
}
BENCHMARK(BM_caption_rejected_pattern);

}  // namespace
