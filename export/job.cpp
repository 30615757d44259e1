#include "export/job.hpp"

#include <cmath>
#include <optional>

#include "base/log.hpp"
#include "base/owner_mark.hpp"
#include "base/strings.hpp"
#include "export/burn_in_job.hpp"
#include "export/export_error.hpp"
#include "export/mkv_job.hpp"
#include "export/output_folder.hpp"
#include "ffmpeg/ffmpeg_locator.hpp"
#include "media/video_facts.hpp"
#include "media/video_frames.hpp"
#include "video/video_reader.hpp"

namespace vt {
namespace {

// The input's facts, read once for the whole job: the burn-in takes each frame's own time as
// it decodes it, the soft-subtitle job needs the length of a file that states none. Nothing
// when FFmpeg cannot read the file.
std::optional<VideoFacts> read_job_facts(const std::filesystem::path& input, OutputMode mode) {
    try {
        return read_video_facts(input, mode == OutputMode::Mkv
                                           ? FrameListing::HeadersAndPacketLength
                                           : FrameListing::HeadersOnly);
    } catch (const InputReadError& e) {
        log_failure(JOB_LOG_CONTEXT, describe(e));
        return std::nullopt;
    }
}

}  // namespace

void clear_stale_job_folders(const std::filesystem::path& temp_dir) {
    try {
        std::error_code ec;
        const auto folder = temp_dir.empty() ? std::filesystem::temp_directory_path(ec) : temp_dir;
        if (!ec) {
            remove_stale_job_folders(folder);
        }
    } catch (...) {
        // Left for the next start: nothing depends on it.
    }
}

CaptionStyle job_caption_style(const LiveSettings& live, const JobRequest& request) {
    CaptionStyle style = live.style;
    style.scale = request.scale;
    style.stroke_width = request.stroke_width;
    return style;
}

std::string output_creation_time(const CaptionClock& clock, std::int64_t first_frame_micros) {
    const auto utc = utc_micros_of(clock.at(first_frame_micros), clock.zone);
    return utc ? creation_time_text(*utc) : std::string();
}

std::filesystem::path detail::find_ffmpeg(const JobEnvironment& environment) {
    return environment.resolve_ffmpeg ? environment.resolve_ffmpeg() : resolve_ffmpeg_path();
}

std::optional<std::string> calendar_end_problem(const JobRequest& request,
                                                const VideoFacts& video) {
    std::optional<double> end = video.length();
    if (!end && video.packet_length && std::isfinite(*video.packet_length)) {
        end = video.packet_length;
    }
    if (request.range && request.range->out_seconds) {
        end = end ? std::min(*end, *request.range->out_seconds) : request.range->out_seconds;
    }
    const double seconds = end && std::isfinite(*end) ? std::max(0.0, *end) : 0.0;
    const DateTime last = request.clock.at_seconds(seconds);
    // The clock stops at the calendar's last instant rather than run past it.
    const bool at_end = last.year == 9999 && last.month == 12 && last.day == 31 &&
                        last.hour == 23 && last.minute == 59 && last.second == 59 &&
                        last.microsecond == 999999;
    const DateTime first = request.clock.at(0);
    const bool at_start = first.year == 1 && first.month == 1 && first.day == 1 &&
                          first.hour == 0 && first.minute == 0 && first.second == 0 &&
                          first.microsecond == 0;
    if (at_end) {
        return "字幕时间超出日历范围：视频结尾处的时间将晚于 9999-12-31 23:59:59，字幕时钟会停在"
               "那里。\n请把起始时间改早一些，或检查时间校正和时间倍率。";
    }
    if (at_start) {
        return "字幕时间超出日历范围：视频开头的时间早于 0001-01-01 00:00:00。\n"
               "请把起始时间改晚一些，或检查时间校正。";
    }
    return std::nullopt;
}

JobStats run_export_job(const JobRequest& request, const LiveSettingsStore& live,
                        JobObserver& observer, JobFlags& flags, const JobEnvironment& environment) {
    JobStats stats;
    stats.started = std::chrono::steady_clock::now();
    const auto post = [&observer](const UserMessage& message) {
        try {
            observer.on_message(message);
        } catch (...) {
            // The observer belongs to the UI; its failure must not end the worker.
        }
    };
    try {
        flags.processing = true;
        flags.stop = false;
        observer.on_running(true);
        observer.on_progress(0);

        VideoReader reader;
        std::optional<VideoFacts> video;
        if (const auto problem = output_write_problem(request.output_path)) {
            // Found before FFmpeg starts, so the message names the folder, not a broken pipe.
            post({UserMessage::Error, "错误", *problem});
        } else if (video = read_job_facts(request.input_path, request.output_mode);
                   !video || !video->has_video() ||
                   (request.output_mode != OutputMode::Mkv &&
                    !reader.open(request.input_path, *video))) {
            const std::string text = input_problem_text(request.input_path, "");
            log_failure(JOB_LOG_CONTEXT, text);
            post({UserMessage::Error, "错误", text});
        } else if (const auto beyond = calendar_end_problem(request, *video)) {
            // Found before anything is written: the clock would stop at the calendar's end.
            post({UserMessage::Error, "错误", *beyond});
        } else {
            if (video->width() <= 0 || video->height() <= 0) {
                throw ExportError("无法获取视频分辨率，得到 (" + std::to_string(video->width()) +
                                  "x" + std::to_string(video->height()) + ")。");
            }
            if (request.output_mode == OutputMode::Mkv) {
                // The soft-subtitle branch decodes nothing: no decoder was opened.
                detail::run_mkv(request, *video, live, observer, flags, environment, stats);
            } else {
                detail::run_burn_in(request, *video, reader, live, observer, flags, environment,
                                    stats);
            }
        }
    } catch (const std::exception& e) {
        log_failure(JOB_LOG_CONTEXT, describe(e));
        post({UserMessage::Error, "错误", std::string("处理失败：") + e.what()});
    } catch (...) {
        log_failure(JOB_LOG_CONTEXT, describe_current_exception());
        post({UserMessage::Error, "错误", "处理失败：未知错误"});
    }

    flags.processing = false;
    flags.stop = false;
    try {
        observer.on_running(false);
        observer.on_progress(0);
    } catch (...) {
        // As above: the reset of the flags is what matters to the next job.
    }
    return stats;
}

}  // namespace vt
