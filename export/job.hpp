#pragma once
// The export job: validation of the settings (UI thread) and the worker body that runs the
// burn-in or the soft-subtitle (MKV) export to its end.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/modes.hpp"
#include "base/types.hpp"
#include "export/ass_writer.hpp"
#include "export/input_problem.hpp"
#include "export/job_progress.hpp"
#include "export/live_settings.hpp"
#include "render/font_catalogue.hpp"
#include "text/caption.hpp"
#include "text/caption_clock.hpp"
#include "text/datetime.hpp"

namespace vt {

// The line added to an MKV job's completion message when the input is a rotated clip and
// FFmpeg cannot keep the rotation in Matroska, so that players show the picture as stored.
inline constexpr std::string_view MKV_ROTATION_LOST =
    "注意：此 FFmpeg 无法在 MKV 中保留视频的旋转方向，播放时画面不会被转正（字幕随画面一起转向）"
    "。如需正向的画面，请改用“硬字幕”模式。";

// The question before such a job starts (job_questions.hpp).
inline constexpr std::string_view MKV_ROTATION_QUESTION =
    "此视频带有旋转信息（如手机竖拍），但当前的 FFmpeg 无法在 MKV 中保留旋转方向：生成的 MKV "
    "播放时画面不会被转正（横着或倒着显示），字幕随画面一起转向。\n“硬字幕”模式会把画面转正，"
    "字幕也正向显示。";

// The failure text (after "处理失败：") of an MKV job for an input whose length cannot be
// found: captions without a length would never show.
inline constexpr std::string_view MKV_NO_LENGTH =
    "无法确定视频时长（文件可能不完整或已损坏），无法生成字幕。";

// Why the soft-subtitle mode cannot take `input`, or nothing when it can: a trimmed clip (a
// phone's trim, a stream-copy cut) keeps the footage before its visible start in the file and
// hides it with an edit list, which Matroska cannot carry, so a stream copy would show the cut
// footage again. The text names the hidden length and suggests "硬字幕", which shows exactly
// what players show. Reads only the first packets; an unreadable file gives nothing (the job
// reports it). Any thread.
std::optional<std::string> mkv_refusal(const std::filesystem::path& input);

// The refusal (after "提示") of an MKV job for a part of a video: a stream copy can only begin at
// a keyframe, which on camera footage may lie seconds before the in point, so the output would
// show more than the part chosen, with captions that start elsewhere.
inline constexpr std::string_view MKV_RANGE_REFUSED =
    "MKV 内封只能复制整段视频，不能只处理一段：复制只能从关键帧开始，画面会早于所设起点。"
    "请改用“硬字幕”模式（只编码所选范围），或清除处理范围。";

// A time since the first frame as the range is shown: "00:01:10.000" (hours, minutes, seconds
// and milliseconds, rounded to the millisecond; negative times count as 0).
std::string range_clock_text(double seconds);

// The range as the main window and the completion message show it: "处理范围: 00:01:10.000 –
// 00:02:30.000". Without an out point the end is `length` (the video's), or "结尾" when that is
// unknown.
std::string range_text(const TimeRange& range, std::optional<double> length);

// The job-start settings as the controls hold them: the entries as text, unparsed, and the mode.
struct JobForm {
    std::string input_path;   // UTF-8 path
    std::string output_path;  // UTF-8 path
    std::string start_text;   // start-time entry
    std::string format_text;  // format entry
    std::string x_text;
    std::string y_text;
    std::string scale_text;   // font_entry
    std::string stroke_text;  // stroke_entry
    OutputMode output_mode = OutputMode::BurnIn;
    std::string default_time_format{DEFAULT_TIME_FORMAT};
    std::optional<TimeRange> range;  // the part to process; nothing: the whole video
};

// The values a job reads once, at its start.
struct JobRequest {
    std::filesystem::path input_path;
    std::filesystem::path output_path;
    // What each frame's caption shows: the start entry's time with the correction, the rate and
    // the footage's own clock (text/caption_clock.hpp), for every output alike.
    CaptionClock clock;
    std::string pattern;  // format entry trimmed, else the default pattern
    IntPair position;
    double scale = 1.0;
    int stroke_width = 0;
    OutputMode output_mode = OutputMode::BurnIn;
    // The part to process (burn-in only): the output begins with the first frame shown at or
    // after the in point, each frame keeps its own caption (the clock at its time since the
    // video's first frame), and the sound is cut to the same part. Nothing: the whole video.
    std::optional<TimeRange> range;
};

// The style a job draws (or writes into the subtitle track) with: `live`'s style with the scale
// and the outline width `request` read at the job's start, which a running job keeps.
CaptionStyle job_caption_style(const LiveSettings& live, const JobRequest& request);

// A message box for the user: title and text are the program's exact texts.
struct UserMessage {
    // Short names of the kinds, as the jobs write their messages.
    static constexpr MessageKind Info = MessageKind::Info;
    static constexpr MessageKind Warning = MessageKind::Warning;
    static constexpr MessageKind Error = MessageKind::Error;
    MessageKind kind = MessageKind::Info;
    std::string title;
    std::string text;
    friend bool operator==(const UserMessage&, const UserMessage&) = default;
};

// Checks the form as the start button does, on the UI thread, and creates the output folder
// when it is missing. Returns the request, or the message to show ("请选择有效的输入视频",
// "请指定输出视频路径", "无法创建输出目录：...", an output folder or file this process may not
// write (output_write_problem), "参数错误" / "参数设置不正确: ...", and in MKV mode an input
// that mode would show cut footage of (mkv_refusal, "提示"), a range whose out point is not after
// its in point ("参数错误"), and a range in MKV mode (MKV_RANGE_REFUSED, "提示").
// An output path naming the input file itself (any spelling, a link) is refused with
// "错误" / "输出文件不能与输入文件相同" before anything is written.
std::variant<JobRequest, UserMessage> validate_job(const JobForm& form);

// Shared between the UI thread and the job. `processing`: a job runs (the UI sets it before it
// starts the worker, the job clears it at its end). `stop`: the stop button's request.
struct JobFlags {
    std::atomic<bool> processing{false};
    std::atomic<bool> stop{false};
};

// What the job shows. Called on the job thread; the implementation hands everything to the UI
// thread and must never block waiting for it.
class JobObserver {
public:
    virtual ~JobObserver() = default;
    virtual void on_running(bool running) = 0;  // true: start off, stop on; false: the reverse
    virtual void on_progress(int percent) = 0;  // 0..100, sent only when it changes
    virtual void on_message(const UserMessage& message) = 0;
    // The burn-in's count of frames written, with the time since its frames began to flow, for
    // the progress text: sent with every change of the percentage and at least every
    // PROGRESS_SAMPLE_SECONDS while frames are written. The default ignores it.
    virtual void on_progress_sample(const ProgressSample& sample) { (void)sample; }
};

inline constexpr double PROGRESS_SAMPLE_SECONDS = 0.25;

// What a job needs from the program around it.
struct JobEnvironment {
    FontCatalogue catalogue;             // fonts_map
    std::filesystem::path resource_dir;  // for the font fallbacks
    // Finds FFmpeg; empty result: not found. Unset: resolve_ffmpeg_path().
    std::function<std::filesystem::path()> resolve_ffmpeg;
    // Folder of the temporary subtitle file; empty: the system temporary folder.
    std::filesystem::path temp_dir;
};

// The captions of the soft-subtitle export, each through `pattern` with the text options read
// from `live` for each caption. A clock at the video's own pace (rate 1, no footage samples):
// one per second of video, count = floor(duration) + 1; caption i runs from i s to
// min(i + 1 s, duration_ms) and shows the clock at i s. Any other clock: one per second of the
// clock, split where it jumps (clock_spans, no shorter than `min_span_micros`, a frame's
// length, where the clock runs faster than the video), each showing the clock at its start, the
// last ending at duration_ms. Stops early (keeping what it made) when `stop` is set.
// `on_progress` (may be empty) gets i / count x 100.
std::vector<AssEvent> build_caption_events(const CaptionClock& clock, std::string_view pattern,
                                           double duration, std::int64_t duration_ms,
                                           const LiveSettingsStore& live,
                                           const std::atomic<bool>& stop,
                                           const std::function<void(int)>& on_progress,
                                           std::int64_t min_span_micros = 1);

// Figures of a finished job, for benchmarks and tests.
struct JobStats {
    std::int64_t frames = 0;          // frames written (burn-in) or captions made (MKV)
    double decode_seconds = 0;        // reading and converting frames (on the decoding thread)
    double decode_wait_seconds = 0;   // the job's thread waiting for the next decoded frame
    double caption_seconds = 0;       // composing, resolving the font and drawing
    double write_wait_seconds = 0;    // waiting for the previous frame to reach the encoder
    double pipe_write_seconds = 0;    // spent in pipe writes (on the writer thread)
    double encoder_wait_seconds = 0;  // waiting for the encoder to finish after the last frame
    // From the job's start to the end of the first frame's write into the encoder's pipe
    // (burn-in); negative when no frame was written.
    double first_frame_seconds = -1;
    std::chrono::steady_clock::time_point started;  // when the job began
    std::filesystem::path ass_path;   // MKV: the subtitle file written (deleted by the job's end)
};

// The worker body: runs the whole job on the calling thread, from the prologue to the final
// reset (processing and stop cleared, on_running(false), progress 0), whatever happens. Never
// throws. Failures are logged with log_err and shown through the observer.
JobStats run_export_job(const JobRequest& request, const LiveSettingsStore& live,
                        JobObserver& observer, JobFlags& flags, const JobEnvironment& environment);

}  // namespace vt
