// Speed of one preview refresh (compose, resolve the font, draw, resample, convert, paint) on
// the real application object with a generated 1920 x 1080 first frame, for each box size and
// a few zooms; the resampling alone, for comparison; and how soon the frame at a new moment of
// a 1080p H.264 clip with a 250-frame keyframe interval is ready once the time slider stops;
// and how soon a new input's first frame is there.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QSlider>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <opencv2/imgproc.hpp>
#include <string>
#include <thread>

#include "app/app_probe.hpp"
#include "app/preview_canvas.hpp"
#include "app/video_timestamp_app.hpp"
#include "media/video_facts.hpp"
#include "tests/support/offscreen_screen.hpp"
#include "video/frame_decoder.hpp"
#include "video/frame_seeker.hpp"
#include "video/video_reader.hpp"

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
        app->controls.stroke_entry->setText("2");
        vt::AppProbe(*app).set_first_frame(generated_frame());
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
    vt::AppProbe(app).size_list()->setCurrentIndex(box);
    vt::AppProbe(app).zoom_slider()->setValue(zoom);
    app.update_preview();
    if (!vt::AppProbe(app).transform() || vt::AppProbe(app).shown_image().isNull()) {
        state.SkipWithError("the preview shows nothing");
        return false;
    }
    state.SetLabel(QString("%1 @%2% -> %3x%4")
                       .arg(vt::AppProbe(app).size_list()->currentText())
                       .arg(zoom)
                       .arg(vt::AppProbe(app).shown_image().width())
                       .arg(vt::AppProbe(app).shown_image().height())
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
        vt::AppProbe(app).canvas()->repaint();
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
    const vt::PreviewTransform t = *vt::AppProbe(app).transform();
    const int x = t.offset_x + t.disp_w / 4;
    const int y = t.offset_y + t.disp_h / 4;
    vt::AppProbe probe(app);
    probe.press(x, y);
    int step = 0;
    for (auto _ : state) {
        step = (step + 1) % 64;
        probe.drag_to(x + step * 3, y + step);
        probe.canvas()->repaint();
    }
    probe.release();
    app.controls.posx_entry->setText("20");
    app.controls.posy_entry->setText("40");
}
BENCHMARK(BM_drag_step)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

// The first refresh with a new first frame (a new input; likewise after the box or the zoom
// changed): a quick resampling of the whole frame is shown, the exact one is started on a
// worker.
void BM_first_refresh(benchmark::State& state) {
    auto& app = *setup().app;
    if (!show_at(state, static_cast<int>(state.range(0)), 100)) {
        return;
    }
    const cv::Mat frames[2] = {vt::AppProbe(app).first_frame(),
                               255 - vt::AppProbe(app).first_frame()};
    int which = 0;
    for (auto _ : state) {
        which ^= 1;
        vt::AppProbe(app).set_first_frame(frames[which]);
        app.update_preview();
        vt::AppProbe(app).canvas()->repaint();
    }
    vt::AppProbe(app).set_first_frame(frames[0]);
}
BENCHMARK(BM_first_refresh)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

// The refresh that follows the first one once the worker has made the exact picture: it puts that
// picture in and draws the caption again.
void BM_exact_arrives(benchmark::State& state) {
    auto& app = *setup().app;
    if (!show_at(state, static_cast<int>(state.range(0)), 100)) {
        return;
    }
    const cv::Mat frames[2] = {vt::AppProbe(app).first_frame(),
                               255 - vt::AppProbe(app).first_frame()};
    int which = 0;
    for (auto _ : state) {
        state.PauseTiming();
        which ^= 1;
        vt::AppProbe(app).set_first_frame(frames[which]);
        app.update_preview();
        vt::AppProbe(app).finish_resampling();
        state.ResumeTiming();
        app.update_preview();
        vt::AppProbe(app).canvas()->repaint();
    }
    vt::AppProbe(app).set_first_frame(frames[0]);
}
BENCHMARK(BM_exact_arrives)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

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

// The clip `name`, made once in a temporary folder by FFmpeg from a lavfi source with the
// encoder options `encode`; empty when FFmpeg fails.
std::filesystem::path made_clip(const std::string& name, const std::string& source,
                                const std::string& encode) {
    const auto dir = std::filesystem::temp_directory_path() / "preview_bench_clip";
    std::filesystem::create_directories(dir);
    const auto path = dir / name;
    if (!std::filesystem::exists(path)) {
        const std::string cmd = "ffmpeg -y -hide_banner -loglevel error -f lavfi -i " + source +
                                " " + encode + " -pix_fmt yuv420p '" + path.string() +
                                ".part.mp4' && mv '" + path.string() + ".part.mp4' '" +
                                path.string() + "'";
        if (std::system(cmd.c_str()) != 0) {
            return std::filesystem::path();
        }
    }
    return path;
}

// A 1080p30 H.264 clip of ten seconds with keyframes exactly 250 frames apart (frames 0 and
// 250).
std::filesystem::path seek_clip() {
    static const std::filesystem::path clip =
        made_clip("gop250_1080p.mp4", "testsrc2=size=1920x1080:rate=30:duration=10",
                  "-c:v libx264 -preset veryfast -g 250 -keyint_min 250 -sc_threshold 0");
    return clip;
}

// Answers of a seeker, waited for one by one.
class Latest {
public:
    void deliver(vt::FrameSeeker::Result r) {
        std::lock_guard lock(mutex_);
        last_ = r.request;
        ok_ = r.frame.has_value();
        changed_.notify_all();
    }
    // Waits for the answer to `request`; false when it failed.
    bool wait(std::uint64_t request) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return last_ >= request; });
        return ok_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::uint64_t last_ = 0;
    bool ok_ = false;
};

using Clock = std::chrono::steady_clock;

// CPU time of the whole process (every thread), in seconds: what a seek costs whatever else
// the machine is busy with.
double process_cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The slider jumps from frame `from` to frame `to` (a click on the slider's groove): the time
// from the request to the decoded frame. Frame 249 is the worst case: the last frame before
// the next keyframe, 249 frames to decode.
void BM_seek_jump(benchmark::State& state) {
    const auto clip = seek_clip();
    if (clip.empty()) {
        state.SkipWithError("ffmpeg could not make the clip");
        return;
    }
    Latest latest;
    vt::FrameSeeker seeker([&](vt::FrameSeeker::Result r) { latest.deliver(std::move(r)); });
    const auto us_of_frame = [](std::int64_t f) { return f * 1000000 / 30; };
    double cpu = 0;
    for (auto _ : state) {
        latest.wait(seeker.request(clip, us_of_frame(state.range(0))));
        const auto t0 = Clock::now();
        const double c0 = process_cpu_seconds();
        const bool ok = latest.wait(seeker.request(clip, us_of_frame(state.range(1))));
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
        cpu += process_cpu_seconds() - c0;
        if (!ok) {
            state.SkipWithError("no frame");
            return;
        }
    }
    state.counters["cpu_ms"] =
        benchmark::Counter(cpu * 1000 / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_seek_jump)
    ->Args({0, 249})
    ->Args({299, 249})
    ->Args({0, 125})
    ->Args({0, 280})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// A drag: the slider moves from frame `from` to frame `to` in steps of 60 ms (as a hand moves
// it), then stops; the time from the last position to its frame.
void BM_seek_drag_then_stop(benchmark::State& state) {
    const auto clip = seek_clip();
    if (clip.empty()) {
        state.SkipWithError("ffmpeg could not make the clip");
        return;
    }
    Latest latest;
    vt::FrameSeeker seeker([&](vt::FrameSeeker::Result r) { latest.deliver(std::move(r)); });
    const std::int64_t from = state.range(0);
    const std::int64_t to = state.range(1);
    const auto us_of_frame = [](std::int64_t f) { return f * 1000000 / 30; };
    for (auto _ : state) {
        latest.wait(seeker.request(clip, us_of_frame(from)));
        const int steps = 20;
        std::uint64_t last = 0;
        for (int i = 1; i <= steps; ++i) {
            last = seeker.request(clip, us_of_frame(from + (to - from) * i / steps));
            if (i < steps) {
                std::this_thread::sleep_for(std::chrono::milliseconds(60));
            }
        }
        const auto t0 = Clock::now();
        const bool ok = latest.wait(last);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
        if (!ok) {
            state.SkipWithError("no frame");
            return;
        }
    }
}
BENCHMARK(BM_seek_drag_then_stop)
    ->Args({10, 240})
    ->Args({240, 10})
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

// The real window: the time slider is put at frame `to` (from frame `from`) of the 1080p clip
// and the event loop runs until the preview shows that frame with its caption: the time from
// the slider stopping to the frame on show.
void BM_slider_stop_to_frame_shown(benchmark::State& state) {
    const auto clip = seek_clip();
    if (clip.empty()) {
        state.SkipWithError("ffmpeg could not make the clip");
        return;
    }
    auto& app = *setup().app;
    vt::AppProbe(app).set_input(QString::fromStdString(clip.string()));
    QSlider* slider = vt::AppProbe(app).time_slider();
    const auto wait_for = [&](std::int64_t us) {
        const auto give_up = Clock::now() + std::chrono::seconds(60);
        while (vt::AppProbe(app).moment_us() != us && Clock::now() < give_up) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        return vt::AppProbe(app).moment_us() == us;
    };
    const auto give_up = Clock::now() + std::chrono::seconds(60);
    while (slider->maximum() == 0 && Clock::now() < give_up) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    if (slider->maximum() == 0) {
        state.SkipWithError("the clip's length never came");
        return;
    }
    const auto us_of_frame = [](std::int64_t f) { return f * 1000000 / 30; };
    for (auto _ : state) {
        slider->setValue(static_cast<int>(us_of_frame(state.range(0)) / 1000));
        wait_for(us_of_frame(state.range(0)));
        const auto t0 = Clock::now();
        slider->setValue(static_cast<int>(us_of_frame(state.range(1)) / 1000));
        const bool shown = wait_for(us_of_frame(state.range(1)));
        vt::AppProbe(app).canvas()->repaint();
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
        if (!shown) {
            state.SkipWithError("the frame was not shown");
            return;
        }
    }
}
BENCHMARK(BM_slider_stop_to_frame_shown)
    ->Args({0, 249})
    ->Args({0, 120})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// A 1080p30 H.264 clip of a minute: a large file, about 170 MB.
std::filesystem::path long_clip() {
    static const std::filesystem::path clip =
        made_clip("minute_1080p.mp4", "testsrc2=size=1920x1080:rate=30:duration=60",
                  "-c:v libx264 -preset ultrafast -crf 16");
    return clip;
}

// A new input's first frame, upright, with the video's length, on the UI thread: the preview's
// way (/0, the time slider's decoder, which reads the headers and the last seconds' packets)
// against decoding it the burn-in's way (/1: every frame listed, then OpenCV's decoder), which
// reads the whole file first.
void BM_first_frame(benchmark::State& state) {
    const auto clip = long_clip();
    if (clip.empty()) {
        state.SkipWithError("FFmpeg could not make the clip");
        return;
    }
    for (auto _ : state) {
        if (state.range(0) == 0) {
            const vt::FrameDecoder decoder(clip);
            benchmark::DoNotOptimize(decoder.first_frame().bgr.data);
            benchmark::DoNotOptimize(decoder.duration_us());
        } else {
            const vt::VideoFacts facts = vt::read_video_facts(clip, vt::FrameListing::EveryFrame);
            vt::VideoReader reader;
            cv::Mat frame;
            double seconds = 0;
            if (!reader.open(clip, facts) || !reader.read(frame, seconds)) {
                state.SkipWithError("the clip does not decode");
                return;
            }
            benchmark::DoNotOptimize(frame.data);
        }
    }
}
BENCHMARK(BM_first_frame)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // A screen with room for the largest box, so every box is measured at its own size.
    const auto screen_dir = std::filesystem::temp_directory_path() / "preview_bench_screen";
    std::filesystem::create_directories(screen_dir);
    vt::test::use_offscreen_screen(screen_dir, 3840, 2160);
    // A user folder of its own: the benchmark neither reads nor changes the user's settings.
    const auto config = std::filesystem::temp_directory_path() / "preview_bench_config";
    std::filesystem::create_directories(config);
    qputenv("XDG_CONFIG_HOME", config.string().c_str());
    QApplication qt(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_setup.reset();
    return 0;
}
