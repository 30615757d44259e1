#include "export/job_internal.hpp"

#include <opencv2/core.hpp>
#include <opencv2/videoio.hpp>

#include "export/encoder_pipe.hpp"
#include "export/ffmpeg_commands.hpp"
#include "render/draw_text.hpp"
#include "render/font.hpp"

namespace vt::detail {
namespace {

namespace fs = std::filesystem;

// start + n / rate seconds, to the nearest microsecond.
DateTime frame_instant(const DateTime& start, std::int64_t n, double rate) {
    const double micros = std::nearbyint(static_cast<double>(n) / rate * 1e6);
    return add_microseconds(start, static_cast<std::int64_t>(micros));
}

}  // namespace

void run_burn_in(const JobRequest& request, const VideoProperties& video, cv::VideoCapture& capture,
                 const LiveSettingsStore& live, JobObserver& observer, JobFlags& flags,
                 const JobEnvironment& environment, JobStats& stats) {
    const fs::path ffmpeg = find_ffmpeg(environment);
    if (ffmpeg.empty()) {
        throw ExportError(
            "未找到 FFmpeg：硬字幕模式需要 FFmpeg 进行编码（请安装或将 ffmpeg "
            "放到同目录/环境变量）。");
    }
    const auto command = build_ffmpeg_pipe_encode_cmd(
        ffmpeg, request.input_path, request.output_path, video.width, video.height, video.fps);
    const std::size_t frame_bytes =
        static_cast<std::size_t>(video.width) * static_cast<std::size_t>(video.height) * 3;
    EncoderPipeline pipeline(command, frame_bytes);
    ChildProcess& encoder = pipeline.encoder();
    FrameWriter& writer = pipeline.writer();

    FontResolver fonts(environment.catalogue, environment.resource_dir);
    LiveSettings settings;
    std::uint64_t seen = 0;
    std::string caption;
    // Rebuilt only when the live settings change, so a frame copies no path.
    FontRequest font_request;
    font_request.scale = request.scale;
    ProgressReporter progress(observer);
    const double rate = video.rate();
    std::int64_t n = 0;
    bool stopped = false;

    for (;;) {
        if (flags.stop.load()) {
            stopped = true;
            break;
        }
        cv::Mat& frame = writer.frame();
        auto t0 = Clock::now();
        if (!capture.read(frame) || frame.empty()) {
            break;
        }
        stats.decode_seconds += seconds_since(t0);
        if (frame.cols != video.width || frame.rows != video.height || frame.type() != CV_8UC3) {
            throw ExportError("视频帧尺寸与视频信息不符：得到 (" + std::to_string(frame.cols) +
                              "x" + std::to_string(frame.rows) + ")，应为 (" +
                              std::to_string(video.width) + "x" + std::to_string(video.height) +
                              ")。");
        }

        t0 = Clock::now();
        if (live.refresh(settings, seen)) {
            font_request.point_size = settings.point_size;
            font_request.font_path = settings.font_path;
        }
        compose_display_text(caption, frame_instant(request.start, n, rate), request.pattern,
                             settings.text);
        font_request.prefer_cjk = contains_cjk(caption);
        Font& font = fonts.get_font(font_request);
        draw_text(frame, caption, request.position, font, request.stroke_width, settings.color,
                  settings.stroke_color, settings.jagged);
        stats.caption_seconds += seconds_since(t0);

        t0 = Clock::now();
        const auto error = writer.wait_idle();
        stats.write_wait_seconds += seconds_since(t0);
        if (error) {
            throw ExportError(pipe_failure_text(error, encoder));
        }
        writer.submit();
        ++n;
        progress.report_frames(n, video.frame_count, rate);
    }
    stats.frames = n;

    if (stopped) {
        if (!writer.busy()) {
            encoder.close_stdin();
        }
        encoder.terminate();
        if (!encoder.wait_for(std::chrono::seconds(2))) {
            encoder.kill();
            encoder.wait();
        }
        writer.wait_idle();  // the encoder is gone, so a blocked write has ended
        encoder.close_stdin();
        std::error_code ignored;
        fs::remove(request.output_path, ignored);
        observer.on_message({UserMessage::Warning, "已停止", "处理已停止。"});
        return;
    }

    auto t0 = Clock::now();
    if (const auto error = writer.wait_idle()) {
        throw ExportError(pipe_failure_text(error, encoder));
    }
    encoder.close_stdin();
    const int rc = encoder.wait();
    stats.encoder_wait_seconds = seconds_since(t0);
    stats.pipe_write_seconds = writer.write_seconds();
    if (rc != 0) {
        const auto text = clean_utf8_text(encoder.stderr_text());
        throw ExportError("FFmpeg 编码失败：" +
                          (text.empty() ? "exit code " + std::to_string(rc) : text));
    }
    observer.on_message({UserMessage::Info, "完成",
                         "视频处理完成（已保留音频）!\n保存至: " + request.output_path.string()});
}

}  // namespace vt::detail
