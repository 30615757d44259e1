#pragma once
// The job's form as the controls hold it, its check on the UI thread, and the request a job
// reads once at its start.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "base/modes.hpp"
#include "base/types.hpp"
#include "text/caption_clock.hpp"
#include "text/time_format.hpp"

namespace vt {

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
    std::string offset_text;         // "时间校正" (clock_entries.hpp); empty: none
    std::string rate_text;           // "时间倍率"; empty: 1
    // The capture time was read as the camera's local time ("按相机本地时间"): the output's
    // creation time goes back the same way.
    bool camera_local_time = false;
    // The footage's own clock as read for this input (media/footage_clock_reader.hpp), null
    // when none was found, and whether the captions follow it ("使用视频自带的逐帧时间"):
    // then it wins over the start entry; the correction applies to either.
    std::shared_ptr<const FootageClock> footage;
    bool use_footage = true;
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
    // The user was told before the start that the MKV will play turned (FFmpeg cannot keep
    // the rotation in Matroska) and went on: the completion message does not say it again.
    bool rotation_loss_agreed = false;
};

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
// "请指定输出视频路径", "无法创建输出目录：...", a correction or a time rate that does not read
// ("参数设置不正确: 时间校正..." / "...时间倍率..."; a rate "每帧 N 秒" is turned into a factor
// with the input's frame rate), an output folder or file this process may not write
// (output_write_problem), "参数错误" / "参数设置不正确: ...", and in MKV mode an input that mode
// would show cut footage of (mkv_refusal, "提示"), a range whose out point is not after its in
// point ("参数错误"), and a range in MKV mode (MKV_RANGE_REFUSED, "提示"). An output path naming
// the input file itself (any spelling, a link) is refused with "错误" /
// "输出文件不能与输入文件相同" before anything is written.
std::variant<JobRequest, UserMessage> validate_job(const JobForm& form);

}  // namespace vt
