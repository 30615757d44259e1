#include "export/job_internal.hpp"

#include <climits>

#include "base/utf8.hpp"
#include "export/ass_writer.hpp"
#include "export/child_process.hpp"
#include "export/ffmpeg_commands.hpp"
#include "render/font.hpp"

namespace vt {

namespace detail {

namespace fs = std::filesystem;

void run_mkv(const JobRequest& request, const VideoProperties& video, const LiveSettingsStore& live,
             JobObserver& observer, JobFlags& flags, const JobEnvironment& environment,
             JobStats& stats) {
    LiveSettings settings = live.get();
    int pt = settings.point_size;
    if (pt <= 0) {
        const double fs = settings.scale.value_or(request.scale);
        const double size = std::floor(32.0 * fs);
        pt = size >= static_cast<double>(INT_MAX)
                 ? INT_MAX
                 : std::max(8, static_cast<int>(std::max(size, 0.0)));
    }

    std::string font_name = "Microsoft YaHei";
    if (!settings.font_path.empty()) {
        font_name = settings.font_path.stem().string();
        try {
            FontResolver fonts(environment.catalogue, environment.resource_dir);
            if (auto family = fonts.family_name_of(settings.font_path, pt);
                family && !family->empty()) {
                font_name = *family;
            }
        } catch (...) {
            // The file stem stays: a font that cannot be read only costs the nicer name.
        }
    }
    const std::string color = hex_from_bgr_tuple(settings.color);
    const std::string outline = hex_from_bgr_tuple(settings.stroke_color);
    const int outline_width = std::max(0, request.stroke_width);

    ProgressReporter progress(observer);
    const auto events =
        build_caption_events(request.start, request.pattern, video.duration, video.duration_ms,
                             live, flags.stop, [&progress](int p) { progress.report(p); });
    stats.frames = static_cast<std::int64_t>(events.size());

    const std::string content =
        build_ass_text(video.width, video.height, events, font_name, pt, color, outline,
                       outline_width, request.position.x, request.position.y);
    try {
        if (environment.temp_dir.empty()) {
            stats.ass_path = write_temp_ass_file(content);
        } else {
            const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                                 std::chrono::system_clock::now().time_since_epoch())
                                 .count();
            stats.ass_path = write_temp_ass_file(content, environment.temp_dir, now);
        }
    } catch (const std::system_error& e) {
        throw ExportError(std::string("无法写入字幕文件：") + e.what());
    }

    const fs::path ffmpeg = find_ffmpeg(environment);
    if (ffmpeg.empty()) {
        observer.on_message({UserMessage::Error, "错误", "未找到 FFmpeg，无法进行 MKV 内封。"});
        return;
    }
    int rc = 0;
    std::string error_output;
    try {
        ChildOptions options;
        options.pipe_stdin = false;
        options.capture_stdout = true;
        options.capture_stderr = true;
        ChildProcess mux(
            build_mkv_mux_cmd(ffmpeg, request.input_path, stats.ass_path, request.output_path),
            options);
        rc = mux.wait();
        error_output = mux.stderr_text();
    } catch (const std::exception& e) {
        observer.on_message({UserMessage::Error, "错误", std::string("MKV 内封失败：") + e.what()});
        return;
    }
    if (rc != 0) {
        observer.on_message({UserMessage::Error, "错误",
                             "MKV 内封失败：FFmpeg 失败（返回码 " + std::to_string(rc) + "）：\n" +
                                 std::string(first_code_points(utf8_lossy(error_output), 800))});
        return;
    }
    observer.on_message(
        {UserMessage::Info, "完成", "MKV 内封完成！\n保存至: " + request.output_path.string()});
}

}  // namespace detail

std::vector<AssEvent> build_caption_events(const DateTime& start, std::string_view pattern,
                                           double duration, std::int64_t duration_ms,
                                           const LiveSettingsStore& live,
                                           const std::atomic<bool>& stop,
                                           const std::function<void(int)>& on_progress) {
    const auto count = static_cast<std::int64_t>(std::floor(std::max(0.0, duration))) + 1;
    std::vector<AssEvent> events;
    events.reserve(static_cast<std::size_t>(count));
    LiveSettings settings;
    std::uint64_t seen = 0;
    for (std::int64_t i = 0; i < count; ++i) {
        if (stop.load()) {
            break;
        }
        live.refresh(settings, seen);
        AssEvent event;
        event.start_ms = i * 1000;
        event.end_ms = std::min((i + 1) * 1000, duration_ms);
        compose_display_text(event.text, add_microseconds(start, i * 1'000'000), pattern,
                             settings.text);
        events.push_back(std::move(event));
        if (on_progress) {
            on_progress(
                static_cast<int>(static_cast<double>(i) / static_cast<double>(count) * 100.0));
        }
    }
    return events;
}

}  // namespace vt
