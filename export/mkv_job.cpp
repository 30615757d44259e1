#include "export/mkv_job.hpp"

#include <climits>
#include <cstdio>
#include <optional>
#include <system_error>

#include "base/log.hpp"
#include "base/owner_mark.hpp"
#include "base/paths.hpp"
#include "export/ass_writer.hpp"
#include "export/burn_in_job.hpp"
#include "export/export_error.hpp"
#include "export/output_check.hpp"
#include "export/progress_reporter.hpp"
#include "export/replaced_output.hpp"
#include "ffmpeg/ffmpeg_commands.hpp"
#include "ffmpeg/ffmpeg_errors.hpp"
#include "ffmpeg/ffmpeg_failure.hpp"
#include "ffmpeg/mkv_rotation.hpp"
#include "media/media_info.hpp"
#include "media/video_frames.hpp"
#include "process/child_process.hpp"
#include "render/font.hpp"
#include "render/player_caption.hpp"

namespace vt {

namespace detail {

namespace fs = std::filesystem;

namespace {

// The job's own scratch folder in the temporary folder (make_job_folder: it names this process,
// so a later start clears it when a crash left it), removed with what it holds when the scope
// is left, whatever the way out.
class JobFolder {
public:
    // Throws ExportError, in Chinese, when the folder cannot be made.
    explicit JobFolder(const fs::path& temp_dir) {
        std::error_code ec;
        if (!fs::is_directory(temp_dir, ec)) {
            throw ExportError("临时文件夹不存在：" + path_to_utf8(temp_dir) +
                              "\n无法写入字幕文件。请检查环境变量 TMPDIR（Windows 上为 TEMP、TMP）"
                              "所指的文件夹是否存在。");
        }
        const auto made = make_job_folder(temp_dir);
        if (!made) {
            throw ExportError("无法在临时文件夹中写入字幕文件：" + path_to_utf8(temp_dir) +
                              "\n请检查该文件夹的写入权限和磁盘空间。");
        }
        path_ = *made;
    }
    ~JobFolder() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    JobFolder(const JobFolder&) = delete;
    JobFolder& operator=(const JobFolder&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// The folder temporary files go in: the environment's, else the system's. Throws ExportError,
// in Chinese, when the system names none that exists.
fs::path job_temp_dir(const JobEnvironment& environment) {
    if (!environment.temp_dir.empty()) {
        return environment.temp_dir;
    }
    try {
        return fs::temp_directory_path();
    } catch (const fs::filesystem_error& e) {
        throw ExportError("临时文件夹不存在：" + path_to_utf8(e.path1()) +
                          "\n无法写入字幕文件。请检查环境变量 TMPDIR（Windows 上为 TEMP、TMP）"
                          "所指的文件夹是否存在。");
    }
}

std::int64_t seconds_since_1970() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The length the captions cover: the shown video's, from its first frame to the end of its
// last (a frame count would include frames a trim hides, and a variable rate makes count over
// rate wrong), else the span of its video packets (the facts measure it for a file that states
// no length). Throws ExportError when none is found: captions without a length would never
// show.
double caption_duration(const VideoFacts& video) {
    if (const auto length = video.length()) {
        return *length;
    }
    if (const auto measured = video.packet_length;
        measured && std::isfinite(*measured) && *measured > 0) {
        return *measured;
    }
    throw ExportError(std::string(MKV_NO_LENGTH));
}

// AVI stores no presentation times: MPEG-4 video with B-frames (as Xvid and DivX wrote it)
// reaches Matroska without them unless FFmpeg generates them.
bool needs_generated_timestamps(const InputInfo& media) {
    return media.format_name == "avi";
}

// The refusal text for a raw stream FFmpeg cannot copy into Matroska. A raw stream has no
// container and so no times: without B-frames FFmpeg makes them from the frame order, with
// B-frames it cannot ("Can't write packet with unknown timestamp").
std::optional<std::string> raw_stream_refusal(const InputInfo& media) {
    const std::string& format = media.format_name;
    if ((format != "h264" && format != "hevc") || !media.reordered) {
        return std::nullopt;
    }
    return std::string("此视频是未封装的 ") + (format == "h264" ? "H.264" : "HEVC") +
           " 原始视频流，含有 B 帧却没有播放时间信息，MKV 内封无法直接复制它。"
           "请改用“硬字幕”模式处理此视频。";
}

// The refusal text for a trimmed clip, from what its first packets hide.
std::optional<std::string> refusal_of(const VideoFrameList& start) {
    if (start.hidden_frames == 0) {
        return std::nullopt;
    }
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.1f", start.hidden_seconds);
    return std::string("此视频是剪辑过的片段：文件里仍保留着剪掉的约 ") + seconds +
           " 秒画面，只是播放时被隐藏。MKV 内封直接复制视频流，无法隐藏这些画面，"
           "剪掉的内容会重新出现。请改用“硬字幕”模式处理此视频。";
}

// The captions laid out as a player should draw them (see player_caption): each in the face
// the burn-in would draw it in, at the ASS size that gives that face the burn-in's em, placed so
// that its ink lands where the burn-in's does, with the box of the burn-in's size. The style's
// face is the first caption's.
struct SoftCaptions {
    AssCaptionLook look;
    std::vector<AssCaption> captions;
};

SoftCaptions lay_out_captions(const std::vector<AssEvent>& events, IntPair at, int angle,
                              const CaptionStyle& style, FontResolver& fonts) {
    SoftCaptions out;
    out.look.color = style.color;
    out.look.outline_color = style.stroke_color;
    out.look.outline_width = std::max(0, style.stroke_width);
    out.look.box = style.box;
    out.look.shadow = style.shadow;
    out.look.shadow_opacity = static_cast<int>(std::lround(SHADOW_OPACITY * 100));
    out.look.angle = angle;
    const int pad = std::clamp(style.box.padding, 0, MAX_BOX_PADDING);
    out.captions.reserve(events.size());
    for (const AssEvent& event : events) {
        const PlayerCaption laid = player_caption(event.text, at, style, fonts);
        if (out.captions.empty()) {
            const PlayerCaption first =
                laid.runs.empty() ? player_caption("0", at, style, fonts) : laid;
            out.look.font_name = first.runs.front().family;
            out.look.font_size = first.runs.front().font_size;
            out.look.turn_origin = {double(first.layer_origin.x), double(first.layer_origin.y)};
        }
        AssCaption caption;
        caption.start_ms = event.start_ms;
        caption.end_ms = event.end_ms;
        caption.position = {laid.x, laid.y};
        for (const PlayerTextRun& run : laid.runs) {
            caption.runs.push_back({run.text, run.family, run.font_size, run.spacing});
        }
        if (laid.has_ink) {
            caption.box = {laid.layer_origin.x - pad, laid.layer_origin.y - pad,
                           laid.layer_size.x + 2 * pad, laid.layer_size.y + 2 * pad};
        }
        out.captions.push_back(std::move(caption));
    }
    if (out.captions.empty()) {
        const PlayerCaption first = player_caption("0", at, style, fonts);
        out.look.font_name = first.runs.front().family;
        out.look.font_size = first.runs.front().font_size;
    }
    return out;
}

}  // namespace

void run_mkv(const JobRequest& request, const VideoFacts& video, const LiveSettingsStore& live,
             JobObserver& observer, JobFlags& flags, const JobEnvironment& environment,
             JobStats& stats) {
    // Checked again here, before anything is written: the job may be started without the
    // form's validation. The facts hold what the first packets hide.
    if (request.range) {
        observer.on_message({UserMessage::Warning, "提示", std::string(MKV_RANGE_REFUSED)});
        return;
    }
    if (auto refusal = raw_stream_refusal(video.input)) {
        observer.on_message({UserMessage::Warning, "提示", std::move(*refusal)});
        return;
    }
    if (auto refusal = refusal_of(video.frames)) {
        observer.on_message({UserMessage::Warning, "提示", std::move(*refusal)});
        return;
    }
    // The style is read once: a subtitle track has one style for all its captions.
    const CaptionStyle style = job_caption_style(live.get(), request);
    // FFmpeg is looked for first: without it nothing is written.
    const fs::path ffmpeg = find_ffmpeg(environment);
    if (ffmpeg.empty()) {
        observer.on_message({UserMessage::Error, "错误", "未找到 FFmpeg，无法进行 MKV 内封。"});
        return;
    }
    const InputInfo& media = video.input;
    const VideoFrameList& frames = video.frames;
    const double duration = caption_duration(video);
    const auto duration_ms = static_cast<std::int64_t>(std::floor(duration * 1000.0));
    // Everything the job writes apart from the output (the rotation trial, the subtitle file)
    // goes into one folder of its own, which goes with the job.
    const JobFolder scratch(job_temp_dir(environment));
    const fs::path& temp_dir = scratch.path();

    // The play resolution is the picture as the MKV will be shown. The decoder's size is
    // upright; when FFmpeg cannot carry a phone clip's rotation into Matroska, players show
    // the picture as stored, so the captions are laid out for that.
    int play_width = video.width();
    int play_height = video.height();
    bool rotation_lost = false;
    // The user placed the caption on the upright picture; on the stored one it goes to the
    // same spot of the picture, turned with it.
    StoredPlacement placed{request.position, 0};
    if (media.video_stream >= 0 && media.rotation != 0) {
        const bool kept = ffmpeg_keeps_rotation_in_matroska(ffmpeg, request.input_path,
                                                            media.video_stream, temp_dir);
        rotation_lost = !kept;
        play_width = kept ? media.display_width() : media.coded_width;
        play_height = kept ? media.display_height() : media.coded_height;
        if (rotation_lost) {
            placed = placement_on_stored_picture(request.position, {video.width(), video.height()},
                                                 video.turn());
        }
    }

    ProgressReporter progress(observer);
    // A player shows no caption for less than a frame: a clock faster than the video gets at
    // most one caption a frame.
    const double frame_rate = video.rate();
    const auto frame_micros =
        frame_rate > 0 ? static_cast<std::int64_t>(std::ceil(1e6 / frame_rate)) : 1;
    auto events = build_caption_events(
        request.clock, request.pattern, duration, duration_ms, live, flags.stop,
        [&progress](int p) { progress.report(p); }, frame_micros);
    stats.frames = static_cast<std::int64_t>(events.size());
    // The copy keeps each stream's place on the file's time line, which starts with its
    // earliest stream: captions begin with the video's first frame, not at the file's start.
    // Whole milliseconds: ASS's resolution is a hundredth of a second, and the writer rounds.
    const auto video_start_ms =
        static_cast<std::int64_t>(std::llround(video.times.video_delay() * 1000));
    for (AssEvent& event : events) {
        event.start_ms += video_start_ms;
        event.end_ms += video_start_ms;
    }

    FontResolver fonts(environment.catalogue, environment.resource_dir);
    const SoftCaptions laid = lay_out_captions(events, placed.position, placed.angle, style, fonts);
    const std::string content =
        build_caption_ass(play_width, play_height, laid.captions, laid.look);
    try {
        stats.ass_path = write_temp_ass_file(content, temp_dir, seconds_since_1970());
    } catch (const std::system_error& e) {
        throw ExportError(std::string("无法写入字幕文件：") + e.what());
    }

    // The mux writes beside the output; the user's earlier file stays until the new one is
    // checked, and a failed mux leaves nothing behind.
    const auto fail = [&](const std::string& shown, const std::string& logged) {
        log_failure(JOB_LOG_CONTEXT, logged);
        observer.on_message({UserMessage::Error, "错误", shown});
    };
    std::optional<ReplacedOutput> out;
    try {
        out.emplace(request.output_path);
    } catch (const ExportError& e) {
        fail(std::string("MKV 内封失败：") + e.what(), std::string("MKV 内封失败：") + e.what());
        return;
    }
    FfmpegOutcome outcome{ffmpeg, out->folder(), std::nullopt, "", ""};
    try {
        ChildOptions options;
        options.pipe_stdin = false;
        options.capture_stdout = false;
        options.capture_stderr = true;
        ChildProcess mux(build_mkv_mux_cmd(ffmpeg, request.input_path, stats.ass_path, out->temp(),
                                           media.streams, needs_generated_timestamps(media),
                                           output_creation_time(request.clock, 0)),
                         options);
        outcome.exit_status = mux.wait();
        outcome.error_output = out->naming_output(mux.stderr_text());
    } catch (const std::system_error& e) {
        const std::string text = "MKV 内封失败：" + ffmpeg_start_failure_text(ffmpeg, e.what());
        fail(text, text);
        return;
    }
    if (*outcome.exit_status != 0) {
        const FailureText text = ffmpeg_failure_text(outcome, "FFmpeg 失败");
        fail("MKV 内封失败：" + text.shown, "MKV 内封失败：" + text.logged);
        return;
    }
    // Exit status 0 is not enough: the file must be there and play, with every frame copied
    // and the caption track.
    OutputFacts written;
    {
        ExpectedOutput expected;
        expected.width = media.coded_width;
        expected.height = media.coded_height;
        // Every frame of the input: those a cut-short file holds, else what an MP4/MOV index
        // lists (one entry per packet). An AVI header counts frame slots, empty ones included,
        // and other files count none: their output is only checked for having frames.
        const bool indexed = media.format_name.rfind("mov,mp4", 0) == 0;
        expected.frames = video.frames_present > 0 ? video.frames_present
                          : indexed                ? video.stated_frames
                                                   : 0;
        expected.subtitle = true;
        std::string problem;
        const auto facts = check_output(out->temp(), request.output_path, expected, problem);
        if (!facts) {
            // A full disk, a folder gone or a program that only pretends: said as such.
            const auto cause = ffmpeg_failure_cause(outcome);
            fail("MKV 内封失败：" + (cause ? cause->shown : problem),
                 "MKV 内封失败：" + (cause ? cause->logged : problem));
            return;
        }
        written = *facts;
    }
    try {
        out->commit();
    } catch (const ExportError& e) {
        fail(std::string("MKV 内封失败：") + e.what(), std::string("MKV 内封失败：") + e.what());
        return;
    }
    const std::string saved = "保存至: " + path_for_display(request.output_path);
    // The figures are those of the file written, which holds what the input had.
    const auto shortfall =
        incomplete_input_note(written.frames > 0 ? written.frames : video.frames_present,
                              written.seconds, frames.promise);
    // A file cut short is copied as far as it goes and captioned to the end of its last frame;
    // the user learns that the file itself ends early, rather than a plain success.
    std::string done = shortfall
                           ? "MKV 内封完成，但" + *shortfall + "字幕只覆盖读到的部分。\n" + saved
                           : "MKV 内封完成！\n" + saved;
    if (rotation_lost && !request.rotation_loss_agreed) {
        done += '\n';
        done += MKV_ROTATION_LOST;
    }
    observer.on_message({shortfall ? UserMessage::Warning : UserMessage::Info, "完成", done});
}

}  // namespace detail

std::optional<std::string> mkv_refusal(const std::filesystem::path& input) {
    HiddenStart hidden;
    try {
        // A raw stream has no container and so no times. Without B-frames FFmpeg makes them
        // from the frame order; with B-frames it cannot copy the stream into Matroska at all
        // ("Can't write packet with unknown timestamp").
        if (auto refusal = detail::raw_stream_refusal(read_input_info(input))) {
            return refusal;
        }
        hidden = read_hidden_start(input);
    } catch (const InputReadError&) {
        return std::nullopt;  // the job itself reports a file it cannot read
    }
    VideoFrameList start;
    start.hidden_frames = hidden.frames;
    start.hidden_seconds = hidden.seconds;
    return detail::refusal_of(start);
}

std::vector<AssEvent> build_caption_events(const CaptionClock& clock, std::string_view pattern,
                                           double duration, std::int64_t duration_ms,
                                           const LiveSettingsStore& live,
                                           const std::atomic<bool>& stop,
                                           const std::function<void(int)>& on_progress,
                                           std::int64_t min_span_micros) {
    // The stretches, in video milliseconds, with the time each shows.
    struct Stretch {
        std::int64_t start_ms;
        std::int64_t end_ms;
        DateTime shown;
    };
    std::vector<Stretch> stretches;
    if (!clock.follows_footage() && clock.rate == 1.0) {
        const auto count = static_cast<std::int64_t>(std::floor(std::max(0.0, duration))) + 1;
        stretches.reserve(static_cast<std::size_t>(count));
        for (std::int64_t i = 0; i < count; ++i) {
            stretches.push_back(
                {i * 1000, std::min((i + 1) * 1000, duration_ms), clock.at(i * 1'000'000)});
        }
    } else {
        const auto spans = clock_spans(clock, duration_ms * 1000, min_span_micros);
        stretches.reserve(spans.size());
        for (const ClockSpan& span : spans) {
            // ASS counts hundredths of a second; whole milliseconds keep neighbours joined.
            stretches.push_back({(span.video_from_micros + 500) / 1000,
                                 (span.video_to_micros + 500) / 1000, span.shown});
        }
    }
    const auto count = static_cast<std::int64_t>(stretches.size());
    std::vector<AssEvent> events;
    events.reserve(stretches.size());
    LiveSettings settings;
    std::uint64_t seen = 0;
    for (std::int64_t i = 0; i < count; ++i) {
        if (stop.load()) {
            break;
        }
        live.refresh(settings, seen);
        const Stretch& stretch = stretches[static_cast<std::size_t>(i)];
        AssEvent event;
        event.start_ms = stretch.start_ms;
        event.end_ms = stretch.end_ms;
        compose_display_text(event.text, stretch.shown, pattern, settings.text);
        events.push_back(std::move(event));
        if (on_progress) {
            on_progress(
                static_cast<int>(static_cast<double>(i) / static_cast<double>(count) * 100.0));
        }
    }
    return events;
}

}  // namespace vt
