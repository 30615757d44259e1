// Speed of the per-frame font and caption work, and of the start-up font scan.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <opencv2/core.hpp>
#include <stdexcept>
#include <string>

#include "base/paths.hpp"
#include "render/caption_style.hpp"
#include "render/font.hpp"
#include "render/font_catalogue.hpp"

namespace {

// The start-up state: this machine's catalogue, the default face in the default style with a
// 2-pixel outline, and a resolver for it.
struct Setup {
    Setup() {
        vt::FontCatalogue catalogue = vt::scan_fonts_including_appdir(vt::resource_dir());
        style.face = vt::pick_default_face(catalogue, vt::resource_dir(), vt::system_chinese_face);
        if (style.face.empty()) {
            throw std::runtime_error("no default font on this machine");
        }
        style.point_size = 32;
        style.stroke_width = 2;
        resolver = std::make_unique<vt::FontResolver>(std::move(catalogue), vt::resource_dir());
    }
    vt::CaptionStyle style;
    std::unique_ptr<vt::FontResolver> resolver;
};

// Built on the first call and kept until exit. If the constructor throws, nothing is stored and
// the next call tries again.
Setup& setup() {
    static Setup s;
    return s;
}

constexpr const char* CAPTION = "2025-08-07 14:01:00";

void BM_draw_caption_warm(benchmark::State& state) {
    vt::CaptionStyle style = setup().style;
    style.jagged = static_cast<int>(state.range(0));
    cv::Mat frame(1080, 1920, CV_8UC3, cv::Scalar(60, 90, 120));
    for (auto _ : state) {
        vt::draw_caption(frame, CAPTION, {20, 40}, style, *setup().resolver);
        benchmark::ClobberMemory();
    }
    state.SetLabel(vt::caption_font(CAPTION, style, *setup().resolver).family_name());
}
BENCHMARK(BM_draw_caption_warm)->Arg(0)->Arg(4)->Unit(benchmark::kMicrosecond);

// A running clock with microseconds: a caption never seen before on every call.
void BM_draw_caption_new_caption(benchmark::State& state) {
    vt::CaptionStyle style = setup().style;
    style.jagged = static_cast<int>(state.range(0));
    cv::Mat frame(1080, 1920, CV_8UC3, cv::Scalar(60, 90, 120));
    char text[64];
    long tick = 0;
    for (auto _ : state) {
        ++tick;
        std::snprintf(text, sizeof text, "2025-08-07 14:%02ld:%02ld.%06ld", (tick / 60000000) % 60,
                      (tick / 1000000) % 60, tick % 1000000);
        vt::draw_caption(frame, text, {20, 40}, style, *setup().resolver);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_draw_caption_new_caption)->Arg(0)->Arg(4)->Unit(benchmark::kMicrosecond);

// The same caption with "底框" (arg 1), "阴影" (arg 2) or both (arg 3) on a 1080p frame.
void BM_draw_caption_box_and_shadow(benchmark::State& state) {
    vt::CaptionStyle style = setup().style;
    style.box.enabled = (state.range(0) & 1) != 0;
    style.shadow.enabled = (state.range(0) & 2) != 0;
    cv::Mat frame(1080, 1920, CV_8UC3, cv::Scalar(60, 90, 120));
    for (auto _ : state) {
        vt::draw_caption(frame, CAPTION, {20, 40}, style, *setup().resolver);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_draw_caption_box_and_shadow)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->Unit(benchmark::kMicrosecond);

void BM_measure_caption(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(vt::measure_caption(CAPTION, setup().style, *setup().resolver));
    }
}
BENCHMARK(BM_measure_caption)->Unit(benchmark::kMicrosecond);

void BM_get_font_warm(benchmark::State& state) {
    const vt::FontRequest request = vt::caption_font_request(setup().style, CAPTION);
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
void BM_pick_default_face(benchmark::State& state) {
    const vt::FontCatalogue catalogue = vt::scan_fonts_including_appdir(vt::resource_dir());
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            vt::pick_default_face(catalogue, vt::resource_dir(), vt::system_chinese_face));
    }
}
BENCHMARK(BM_pick_default_face)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
