#pragma once
// The burn-in job: every frame decoded, its caption drawn, piped to the encoder (library
// internal).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "export/job.hpp"
#include "media/video_facts.hpp"

namespace vt {

class VideoReader;

// The first line of a burn-in's completion message: with the input's sound kept in the output,
// and for an input that has no sound to keep.
inline constexpr std::string_view BURN_IN_DONE_WITH_SOUND = "视频处理完成（已保留音频）!";
inline constexpr std::string_view BURN_IN_DONE_WITHOUT_SOUND = "视频处理完成（原视频没有音频）!";

namespace detail {

// The burn-in branch: decodes every frame from `reader` (opened on `video`'s facts: upright,
// each frame with its own time), draws
// the caption for that time with the live settings and pipes the frames to the encoder on its
// constant-rate grid. Ends within about two seconds of a stop request, whatever the encoder
// does. Succeeds only when the encoder confirms it received every frame sent. Shows its own
// result through the observer; throws ExportError for a failure shown as "处理失败：...".
void run_burn_in(const JobRequest& request, const VideoFacts& video, VideoReader& reader,
                 const LiveSettingsStore& live, JobObserver& observer, JobFlags& flags,
                 const JobEnvironment& environment, JobStats& stats);

// The note for an input whose data stops before its header's promise (a file cut short or
// still being copied), with the figures: "输入文件不完整：读到 N 帧，文件头写明 M 帧。", or for a
// promised length "输入文件不完整：读到 N 帧（约 X 秒），文件头写明时长 Y 秒。". Nothing when the
// input keeps its promise or makes none. `frames_read` and `seconds_read`: the frames the job
// got from the file and the length of the picture they make, as the output holds them.
std::optional<std::string> incomplete_input_note(std::int64_t frames_read, double seconds_read,
                                                 const FilePromise& promise);

}  // namespace detail
}  // namespace vt
