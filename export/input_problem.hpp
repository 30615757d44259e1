#pragma once
// Why an input cannot be worked on, in the user's words: the same text for the job (after it
// failed to read the file) and for the preview (instead of a blank picture).

#include <filesystem>
#include <string>
#include <string_view>

namespace vt {

// The message for a missing path or one this process may not read.
inline constexpr std::string_view INPUT_CANNOT_OPEN = "无法打开视频文件（路径无效或权限不足）。";

// The message for an input that cannot be opened because it is unfinished: an MP4 or MOV
// without its index, as a recording still being written or a file still being copied is.
inline constexpr std::string_view INPUT_UNFINISHED =
    "无法打开视频文件：文件不完整（缺少索引信息），可能仍在录制或复制中。请等待文件写入完成后再试"
    "。";

// What is wrong with `input`, found after reading it as a video failed: a missing or unreadable
// path (INPUT_CANNOT_OPEN), an empty file, an unfinished MP4 (INPUT_UNFINISHED), a file that
// is not a video or is damaged, one with sound but no picture, or a video whose picture cannot
// be decoded. Each names the cause and what to do; `reader_error` (FFmpeg's or the decoder's
// own text, may be empty) follows on a line of its own where it adds something. Reads the
// file's headers (milliseconds). Never throws except std::bad_alloc.
std::string input_problem_text(const std::filesystem::path& input, std::string_view reader_error);

// The same in two parts: the user's words (the cause and what to do, in Chinese) and the detail
// (FFmpeg's or the decoder's own text, where it adds something; else empty), for a place that
// shows the first and logs the second.
struct InputProblem {
    std::string words;
    std::string detail;
};
InputProblem input_problem(const std::filesystem::path& input, std::string_view reader_error);

}  // namespace vt
