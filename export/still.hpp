#pragma once
// A still picture of one moment of the video ("保存截图", the runner's --still): the frame shown
// then, at the video's full size and upright, with its caption drawn as the burn-in draws it,
// saved as PNG or JPEG.

#include <filesystem>
#include <optional>
#include <string>

#include <opencv2/core.hpp>

#include "export/job.hpp"

namespace vt {

// True for a path the still is written as JPEG to (".jpg" or ".jpeg", any case); every other
// path gets PNG.
bool still_is_jpeg(const std::filesystem::path& path);

// Encodes the 8-bit BGR `frame` with the FFmpeg program `ffmpeg` (PNG, lossless; JPEG at its
// finest quality) and replaces `path` with the picture in one step, so a failure leaves an
// earlier file as it was. Returns why it failed (for the user, after "截图保存失败："), in the
// jobs' words (ffmpeg_failure_text, ffmpeg_start_failure_text: a program that cannot start or is
// not FFmpeg, a full disk, a crash, else FFmpeg's own lines), or nothing on success. Blocks until
// FFmpeg is done; any thread (the window calls it off its own thread).
std::optional<std::string> write_still_image(const std::filesystem::path& ffmpeg,
                                             const cv::Mat& frame,
                                             const std::filesystem::path& path);

// The runner's still: the frame of `request`'s input on show `seconds` after its first frame
// (the last frame starting at or before then; the first frame for a moment before 0), with the
// caption of the request's clock at that frame's own time, drawn in the live
// style with the request's position, scale and outline, written to the request's output path.
// Returns the message to show: "完成" on success, "错误" otherwise (logged): among others for a
// moment at or after the end of the video's last frame. Never throws
// except std::bad_alloc.
UserMessage run_still_job(const JobRequest& request, const LiveSettingsStore& live, double seconds,
                          const JobEnvironment& environment);

}  // namespace vt
