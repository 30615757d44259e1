// Speed of the per-frame font and caption work, and of the start-up font scan.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <opencv2/core.hpp>
#include <stdexcept>
#include <string>

#include "base/paths.hpp"
#include "render/draw_text.hpp"
#include "render/font.hpp"
#include "render/font_catalogue.hpp"

namespace {

// Measures drawing a repeated caption, drawing a changing one, measuring text, looking up a font,
// scanning the font folders and picking the default font. The first four share one lazily built
// Setup, so they use the same font request and resolver. They fetch it before their timed loops,
// which keeps the scan and the first font load out of their figures. The last two call the
// catalogue functions directly, since that work is what they time.
constexpr vt::Bgr WHITE{255, 255, 255};
constexpr vt::Bgr BLACK{0, 0, 0};

// The start-up state: this machine's catalogue, the default font and a resolver for it.
struct Setup {
    Setup() {
        vt::FontCatalogue catalogue = vt::scan_fonts_including_appdir(vt::resource_dir());
        // Has to come before the catalogue is moved into the resolver below.
        request.font_path = vt::pick_default_font(catalogue, vt::resource_dir());
        if (request.font_path.empty()) {
            throw std::runtime_error("no default font on this machine");
        }
        request.point_size = 32;
        resolver = std::make_unique<vt::FontResolver>(std::move(catalogue), vt::resource_dir());
    }
    vt::FontRequest request;
    std::unique_ptr<vt::FontResolver> resolver;
};

// Built on the first call and kept until exit. If the constructor throws, nothing is stored and
// the next call tries again.
Setup& setup() {
    static Setup s;
    return s;
}

void BM_draw_text_warm(benchmark::State& state) {
    vt::Font& font = setup().resolver->get_font(setup().request);
    cv::Mat frame(1080, 1920, CV_8UC3, cv::Scalar(60, 90, 120));
    const int jagged = static_cast<int>(state.range(0));
    for (auto _ : state) {
        // The frame is not cleared between passes, so each caption lands on the previous one at
        // the same place.
        vt::draw_text(frame, "2025-08-07 14:01:00", {20, 40}, font, 2, WHITE, BLACK, jagged);
        // Makes the compiler treat the pixels as read, so the drawing cannot be optimised away.
        benchmark::ClobberMemory();
    }
    state.SetLabel(font.family_name());
}
BENCHMARK(BM_draw_text_warm)->Arg(0)->Arg(4)->Unit(benchmark::kMicrosecond);

// A running clock with microseconds: a caption never seen before on every call.
void BM_draw_text_new_caption(benchmark::State& state) {
    vt::Font& font = setup().resolver->get_font(setup().request);
    cv::Mat frame(1080, 1920, CV_8UC3, cv::Scalar(60, 90, 120));
    const int jagged = static_cast<int>(state.range(0));
    char text[64];
    long tick = 0;
    for (auto _ : state) {
        ++tick;
        // One tick stands for one microsecond: tick 61,000,001 gives minute 1, second 1 and
        // fraction 000001, so "2025-08-07 14:01:01.000001". The minutes wrap at 60, so texts
        // repeat only after 3.6 billion calls.
        std::snprintf(text, sizeof text, "2025-08-07 14:%02ld:%02ld.%06ld", (tick / 60000000) % 60,
                      (tick / 1000000) % 60, tick % 1000000);
        vt::draw_text(frame, text, {20, 40}, font, 2, WHITE, BLACK, jagged);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_draw_text_new_caption)->Arg(0)->Arg(4)->Unit(benchmark::kMicrosecond);

void BM_measure_text(benchmark::State& state) {
    vt::Font& font = setup().resolver->get_font(setup().request);
    for (auto _ : state) {
        benchmark::DoNotOptimize(vt::measure_text("2025-08-07 14:01:00", font, 2));
    }
}
BENCHMARK(BM_measure_text)->Unit(benchmark::kMicrosecond);

void BM_get_font_warm(benchmark::State& state) {
    vt::FontRequest request = setup().request;
    // An untimed first request, so the loop sees only repeated lookups of the same font.
    setup().resolver->get_font(request);
    for (auto _ : state) {
        benchmark::DoNotOptimize(&setup().resolver->get_font(request));
    }
}
BENCHMARK(BM_get_font_warm);

// The start-up scan of this machine's font folders.
void BM_scan_fonts(benchmark::State& state) {
    // Lives outside the loop so that the counter can report the size found by the last scan.
    std::size_t fonts = 0;
    for (auto _ : state) {
        const vt::FontCatalogue catalogue = vt::scan_fonts_including_appdir(vt::resource_dir());
        fonts = catalogue.size();
        benchmark::DoNotOptimize(fonts);
    }
    state.counters["fonts"] = static_cast<double>(fonts);
}
BENCHMARK(BM_scan_fonts)->Unit(benchmark::kMicrosecond);

// Start-up after the scan: the default pick (opens candidates to check for CJK glyphs).
void BM_pick_default_font(benchmark::State& state) {
    // Scanned once, outside the timing; the loop repeats only the pick.
    const vt::FontCatalogue catalogue = vt::scan_fonts_including_appdir(vt::resource_dir());
    for (auto _ : state) {
        benchmark::DoNotOptimize(vt::pick_default_font(catalogue, vt::resource_dir()));
    }
}
BENCHMARK(BM_pick_default_font)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
