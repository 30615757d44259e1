// Runs the export job headless on one file with the default settings and prints its figures:
//   export_bench [--mkv] [--stop-after SECONDS] INPUT OUTPUT
// --stop-after presses "停止" that long after the job's start (for a large input: how soon the
// first frame reaches the encoder, and how much was read by then).
// Besides the times: the openings of the input and the bytes this process read from it during
// the job (what the AVIOContexts of its openings counted, media/libav.hpp; not the encoder's
// own reading of the input's sound, which is another process, nor the check of the output) against
// the input's size, the time from the job's start to the first frame written whole into the
// encoder's pipe, and the peak memory.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "base/paths.hpp"
#include "export/job.hpp"
#include "media/libav.hpp"
#include "render/font_catalogue.hpp"

namespace {

// Fills in a job form as text, validates it, runs the export once and prints wall time, per-stage
// times, CPU time and peak memory. Settings are published to the live store before the job starts,
// because the job reads them from there. The observer drops progress and running notices but
// prints messages and remembers whether one was more than information; that flag, not the returned
// figures, decides the exit code.
class PrintingObserver : public vt::JobObserver {
public:
    void on_running(bool) override {}
    void on_progress(int) override {}
    void on_message(const vt::UserMessage& message) override {
        // Sticky: a later Info message does not clear an earlier failure.
        failed = failed || message.kind != vt::UserMessage::Info;
        std::cerr << message.title << ": " << message.text << "\n";
    }
    bool failed = false;
};

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    bool mkv = false;
    double stop_after = -1;
    while (!args.empty() && args.front().rfind("--", 0) == 0) {
        if (args.front() == "--mkv") {
            mkv = true;
            args.erase(args.begin());
        } else if (args.front() == "--stop-after" && args.size() > 1) {
            stop_after = std::stod(args[1]);
            args.erase(args.begin(), args.begin() + 2);
        } else {
            break;
        }
    }
    if (args.size() != 2) {
        std::cerr << "usage: export_bench [--mkv] [--stop-after SECONDS] INPUT OUTPUT\n";
        return 2;
    }
    vt::JobForm form;
    form.input_path = args[0];
    form.output_path = args[1];
    form.start_text = "2025-08-07 14:01:00";
    form.format_text = "%Y-%m-%d %H:%M:%S";
    form.x_text = "20";
    form.y_text = "40";
    form.scale_text = "1.0";
    form.stroke_text = "0";
    form.output_mode = mkv ? vt::OutputMode::Mkv : vt::OutputMode::BurnIn;
    auto validated = vt::validate_job(form);
    if (auto* message = std::get_if<vt::UserMessage>(&validated)) {
        std::cerr << message->title << ": " << message->text << "\n";
        return 1;
    }
    const auto& request = std::get<vt::JobRequest>(validated);

    vt::JobEnvironment environment;
    environment.resource_dir = vt::resource_dir();
    environment.catalogue = vt::scan_fonts_including_appdir(environment.resource_dir);
    vt::LiveSettingsStore live;
    vt::LiveSettings settings;
    // The face the program draws with by default.
    settings.style.face = vt::pick_default_face(environment.catalogue, environment.resource_dir,
                                                vt::system_chinese_face);
    live.publish(settings);

    PrintingObserver observer;
    vt::JobFlags flags;
    const vt::av::FileReads read_before = vt::av::reads_of(request.input_path);
    const auto t0 = std::chrono::steady_clock::now();
    std::thread stopper;
    if (stop_after >= 0) {
        stopper = std::thread([&flags, stop_after] {
            std::this_thread::sleep_for(std::chrono::duration<double>(stop_after));
            flags.stop = true;
        });
    }
    const auto stats = vt::run_export_job(request, live, observer, flags, environment);
    if (stopper.joinable()) {
        stopper.join();
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const vt::av::FileReads read_after = vt::av::reads_of(request.input_path);
    const std::uint64_t read_by_job = read_after.bytes - read_before.bytes;

    rusage self{};
    rusage children{};
    getrusage(RUSAGE_SELF, &self);
    getrusage(RUSAGE_CHILDREN, &children);
    const double n = stats.frames > 0 ? static_cast<double>(stats.frames) : 1.0;
    std::printf("frames %lld\nseconds %.3f\nfps %.1f\n", static_cast<long long>(stats.frames),
                seconds, static_cast<double>(stats.frames) / seconds);
    if (!mkv) {
        std::printf(
            "per frame ms: decode+convert (decoding thread) %.2f, waiting for it %.2f, caption "
            "%.3f, wait for writer %.2f, pipe write (writer thread) %.2f; encoder tail %.2f s\n",
            stats.decode_seconds * 1e3 / n, stats.decode_wait_seconds * 1e3 / n,
            stats.caption_seconds * 1e3 / n, stats.write_wait_seconds * 1e3 / n,
            stats.pipe_write_seconds * 1e3 / n, stats.encoder_wait_seconds);
    }
    std::error_code ec;
    const auto input_bytes = std::filesystem::file_size(request.input_path, ec);
    if (!ec && input_bytes > 0) {
        std::printf(
            "input opened %llu times, bytes read by the job %llu of the input's %llu: "
            "ratio %.3f\n",
            static_cast<unsigned long long>(read_after.opens - read_before.opens),
            static_cast<unsigned long long>(read_by_job),
            static_cast<unsigned long long>(input_bytes),
            static_cast<double>(read_by_job) / static_cast<double>(input_bytes));
    }
    if (!mkv && stats.first_frame_seconds >= 0) {
        std::printf("first frame in the pipe after %.3f s\n", stats.first_frame_seconds);
    }
    const auto cpu = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6;
    };
    std::printf("cpu seconds: this process user %.2f sys %.2f, children user %.2f sys %.2f\n",
                cpu(self.ru_utime), cpu(self.ru_stime), cpu(children.ru_utime),
                cpu(children.ru_stime));
    std::printf("peak memory MB: this process %.1f, largest child %.1f\n", self.ru_maxrss / 1024.0,
                children.ru_maxrss / 1024.0);
    return observer.failed && stop_after < 0 ? 1 : 0;
}
