/*
 * Produces one captioned picture by decoding a single frame, drawing the caption into its pixels,
 * and passing them raw through an FFmpeg child process. The encoded picture is collected in memory
 * and written to disk only when the encoder has succeeded. Lower steps hand back failure text,
 * which the job function logs and turns into one error message.
 */
#include "export/still.hpp"

#include <algorithm>
#include <cmath>
#include <exception>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "base/atomic_file.hpp"
#include "base/log.hpp"
#include "base/paths.hpp"
#include "base/strings.hpp"
#include "ffmpeg/ffmpeg_commands.hpp"
#include "ffmpeg/ffmpeg_errors.hpp"
#include "ffmpeg/ffmpeg_failure.hpp"
#include "ffmpeg/ffmpeg_locator.hpp"
#include "media/video_facts.hpp"
#include "process/child_process.hpp"
#include "render/caption_style.hpp"
#include "video/frame_decoder.hpp"

namespace vt {

namespace fs = std::filesystem;

// The extension is lowercased before comparing, so "shot.JPG" counts as JPEG, while "shot.png" or
// a name without an extension does not.
bool still_is_jpeg(const fs::path& path) {
    const std::string ext = ascii_lower(path_to_utf8(path.extension()));
    return ext == ".jpg" || ext == ".jpeg";
}

std::optional<std::string> write_still_image(const fs::path& ffmpeg, const cv::Mat& frame,
                                             const fs::path& path) {
    if (frame.empty() || frame.type() != CV_8UC3) {
        return "没有可保存的画面。";
    }
    // The encoder receives bare bytes plus a width and height, so rows must follow each other
    // without gaps. A matrix that views part of a larger one has such gaps, and clone() packs it.
    // A 1920x1080 frame is then exactly 6,220,800 bytes.
    const cv::Mat pixels = frame.isContinuous() ? frame : frame.clone();
    const std::vector<std::string> argv =
        build_still_encode_cmd(ffmpeg, pixels.cols, pixels.rows, still_is_jpeg(path));
    ChildOptions options;
    options.capture_stdout = true;
    options.launch = hidden_window_launch_options();
    // The whole picture comes back on the standard output: room for an 8K PNG.
    options.capture_limit = std::size_t{1} << 30;
    const fs::path folder = path.parent_path().empty() ? fs::path(".") : path.parent_path();
    // The same words as a job's failure: a program that cannot start, is not FFmpeg, a full
    // disk, a crash.
    std::string picture;
    try {
        ChildProcess encoder(argv, options);
        const auto written = encoder.write_stdin(pixels.data, pixels.total() * pixels.elemSize());
        // Closing the pipe marks the end of the input and has to come before wait(), or an encoder
        // still reading for more would never exit.
        encoder.close_stdin();
        const int rc = encoder.wait();
        picture = encoder.stdout_text();
        // A write error is not returned at once: the child is waited for first, so its exit code
        // and error output can help explain the failure. An empty picture counts as a failure even
        // with exit code 0.
        if (written || rc != 0 || picture.empty()) {
            FfmpegOutcome outcome{ffmpeg, folder, rc, encoder.stderr_text(),
                                  written ? written.message() : std::string()};
            outcome.ended_by_job = encoder.ended_by_owner();
            return ffmpeg_failure_text(outcome, "FFmpeg 编码失败").shown;
        }
    } catch (const std::system_error& e) {
        return ffmpeg_start_failure_text(ffmpeg, e.what());
    }
    // Reached only with a complete picture in hand, so a failed encode never touches `path`.
    if (!write_file_atomically(path, picture)) {
        return "无法写入文件：" + path_to_utf8(path);
    }
    return std::nullopt;
}

UserMessage run_still_job(const JobRequest& request, const LiveSettingsStore& live, double seconds,
                          const JobEnvironment& environment) {
    const auto failed = [](const std::string& text) {
        log_failure(JOB_LOG_CONTEXT, text);
        return UserMessage{UserMessage::Error, "错误", "截图保存失败：" + text};
    };
    try {
        const fs::path ffmpeg = detail::find_ffmpeg(environment);
        if (ffmpeg.empty()) {
            return failed("未找到 FFmpeg。");
        }
        std::optional<FrameDecoder> decoder;
        // The inner handler gives a decoder that cannot open the input its own wording; other
        // exceptions reach the general handler at the end.
        try {
            decoder.emplace(request.input_path);
        } catch (const std::runtime_error&) {
            return failed("无法打开视频文件（路径无效或权限不足）。");
        }
        // The frame on show at that moment, as the preview shows it: the last one that starts
        // at or before it, so a moment inside a frame (the last one included) takes that frame.
        // Before the first frame is the first frame; only a moment at or after the video's end
        // has none.
        const double moment = std::max(0.0, seconds);
        // Rounds to the nearest microsecond: 1.2345678 s becomes 1234568, where plain truncation
        // would give 1234567.
        const auto moment_us = static_cast<std::int64_t>(std::floor(moment * 1e6 + 0.5));
        const std::int64_t length_us = decoder->duration_us();
        // With a length of 10 s, a moment of 10.0 is refused and 9.99 goes on. A length of 0 or
        // less skips this test and leaves the answer to frame_at.
        if (length_us > 0 && moment_us >= length_us) {
            return failed("视频在 " + range_clock_text(seconds) + " 之前已结束。");
        }
        std::optional<VideoFrame> shown_frame = decoder->frame_at(moment_us);
        if (!shown_frame || shown_frame->bgr.empty()) {
            return failed("视频在 " + range_clock_text(seconds) + " 之前已结束。");
        }
        // A reference, so the caption is drawn straight into the pixels held by `shown_frame`,
        // which must stay alive until the picture is written.
        cv::Mat& frame = shown_frame->bgr;
        // The caption and the success message use the frame's own start, not the requested moment:
        // at 25 frames per second, asking for 1.05 s shows the frame of 1.04 s, and both say 1.04.
        const double at = static_cast<double>(shown_frame->time_us) / 1e6;
        LiveSettings settings;
        std::uint64_t seen = 0;
        live.refresh(settings, seen);
        std::string caption;
        compose_display_text(caption, request.clock.at_seconds(at), request.pattern, settings.text);
        FontResolver fonts(environment.catalogue, environment.resource_dir);
        draw_caption(frame, caption, request.position, job_caption_style(settings, request), fonts);
        // Encoding comes after draw_caption because the raw pixels sent to FFmpeg must already
        // contain the caption.
        if (auto problem = write_still_image(ffmpeg, frame, request.output_path)) {
            return failed(*problem);
        }
        return {UserMessage::Info, "完成",
                "截图已保存（" + range_clock_text(at) +
                    "）\n保存至: " + path_for_display(request.output_path)};
    } catch (const std::exception& e) {
        return failed(e.what());
    }
}

}  // namespace vt
