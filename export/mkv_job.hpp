#pragma once
// The soft-subtitle (MKV) job: the caption events it writes into an ASS file, the inputs it
// refuses, its texts, and its branch of the job (library internal).

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "export/ass_writer.hpp"
#include "export/job.hpp"
#include "export/live_settings.hpp"
#include "media/video_facts.hpp"
#include "text/caption_clock.hpp"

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

namespace detail {

// The soft-subtitle branch: writes the caption events for `video`'s length to an ASS file and
// muxes it into the output with FFmpeg. Shows its own result through the observer; throws
// ExportError (export_error.hpp) for a failure shown as "处理失败：...".
void run_mkv(const JobRequest& request, const VideoFacts& video, const LiveSettingsStore& live,
             JobObserver& observer, JobFlags& flags, const JobEnvironment& environment,
             JobStats& stats);

}  // namespace detail
}  // namespace vt
