// Speed of one preview refresh (compose, resolve the font, draw, resample, convert, paint) on
// the real application object with a generated 1920 x 1080 first frame, for each box size and
// a few zooms; and the resampling alone, for comparison.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMainWindow>
#include <QSlider>
#include <memory>
#include <opencv2/imgproc.hpp>

#include "app/preview_canvas.hpp"
#include "app/video_timestamp_app.hpp"

namespace {

// A busy 1080p picture: noise over a gradient, so nothing about it is cheap to resample.
cv::Mat generated_frame() {
    cv::Mat frame(1080, 1920, CV_8UC3);
    cv::randu(frame, cv::Scalar::all(0), cv::Scalar::all(255));
    for (int y = 0; y < frame.rows; ++y) {
        frame.row(y) = frame.row(y) * 0.5 + cv::Scalar(y % 256, 128, 255 - y % 256) * 0.5;
    }
    return frame;
}

struct Setup {
    Setup() {
        root = new QMainWindow;
        app = std::make_unique<vt::VideoTimestampApp>(root);
        app->stroke_entry->setText("2");
        app->_first_frame = generated_frame();
        app->_first_frame_size = {app->_first_frame.cols, app->_first_frame.rows};
        app->open_preview_window();
    }
    ~Setup() {
        app.reset();
        delete root;
    }
    QMainWindow* root;
    std::unique_ptr<vt::VideoTimestampApp> app;
};

// Made on first use, destroyed in main while the application object still exists.
std::unique_ptr<Setup> g_setup;

Setup& setup() {
    if (!g_setup) {
        g_setup = std::make_unique<Setup>();
    }
    return *g_setup;
}

// Puts the preview into box PREVIEW_SIZES[box] at `zoom` percent; false when it shows nothing.
bool show_at(benchmark::State& state, int box, int zoom) {
    auto& app = *setup().app;
    app.win_size_combo->setCurrentIndex(box);
    app.win_zoom_scale->setValue(zoom);
    app.update_preview();
    if (!app._preview_transform || app.win_imgtk.isNull()) {
        state.SkipWithError("the preview shows nothing");
        return false;
    }
    state.SetLabel(QString("%1 @%2% -> %3x%4")
                       .arg(app.win_size_combo->currentText())
                       .arg(zoom)
                       .arg(app.win_imgtk.width())
                       .arg(app.win_imgtk.height())
                       .toStdString());
    return true;
}

// A refresh as any control change asks for it. Arguments: index into PREVIEW_SIZES, zoom.
void BM_update_preview(benchmark::State& state) {
    auto& app = *setup().app;
    if (!show_at(state, static_cast<int>(state.range(0)), static_cast<int>(state.range(1)))) {
        return;
    }
    for (auto _ : state) {
        app.update_preview();
        // Paint now rather than at the next event loop turn, so the figure includes showing it.
        app.win_canvas->repaint();
    }
}
BENCHMARK(BM_update_preview)
    ->ArgsProduct({{0, 1, 2, 3}, {100}})
    ->Args({0, 50})
    ->Args({0, 150})
    ->Args({0, 200})
    ->Unit(benchmark::kMillisecond);

// Dragging: every step moves the caption (the mouse handler writes X and Y and refreshes).
void BM_drag_step(benchmark::State& state) {
    auto& app = *setup().app;
    if (!show_at(state, static_cast<int>(state.range(0)), 100)) {
        return;
    }
    const auto& t = *app._preview_transform;
    const int x = t.offset_x + t.disp_w / 4;
    const int y = t.offset_y + t.disp_h / 4;
    app._on_preview_mouse_down(x, y);
    int step = 0;
    for (auto _ : state) {
        step = (step + 1) % 64;
        app._on_preview_mouse_drag(x + step * 3, y + step);
        app.win_canvas->repaint();
    }
    app._on_preview_mouse_up();
    app.posx_entry->setText("20");
    app.posy_entry->setText("40");
}
BENCHMARK(BM_drag_step)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

// The first refresh with a new first frame (a new input; likewise after the box or the zoom
// changed): the whole frame is resampled once.
void BM_first_refresh(benchmark::State& state) {
    auto& app = *setup().app;
    if (!show_at(state, static_cast<int>(state.range(0)), 100)) {
        return;
    }
    const cv::Mat frames[2] = {app._first_frame, 255 - app._first_frame};
    int which = 0;
    for (auto _ : state) {
        which ^= 1;
        app._first_frame = frames[which];
        app.update_preview();
        app.win_canvas->repaint();
    }
    app._first_frame = frames[0];
}
BENCHMARK(BM_first_refresh)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

// The Lanczos resampling alone, 1080p into the default box.
void BM_lanczos_only(benchmark::State& state) {
    const cv::Mat frame = generated_frame();
    cv::Mat out;
    for (auto _ : state) {
        cv::resize(frame, out, cv::Size(960, 540), 0, 0, cv::INTER_LANCZOS4);
        benchmark::DoNotOptimize(out.data);
    }
}
BENCHMARK(BM_lanczos_only)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication qt(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_setup.reset();
    return 0;
}
