/*
 * Turns the text of the job's form into a typed request, or into the one message that says why the
 * job cannot start. The checks run in a fixed order and the first failure returns, so the user
 * sees one problem at a time and a partly filled request is dropped. Paths come first, because
 * later steps open the input and need the output folder; the entries, the time rate and the range
 * follow. The two range texts at the top serve the range's own error message as well as other
 * callers.
 */
#include "export/job_form.hpp"

#include <cmath>
#include <cstdio>

#include "base/numbers.hpp"
#include "base/paths.hpp"
#include "base/strings.hpp"
#include "export/mkv_job.hpp"
#include "export/output_folder.hpp"
#include "media/media_info.hpp"
#include "text/clock_entries.hpp"
#include "text/time_format.hpp"

namespace vt {

namespace fs = std::filesystem;

std::string range_clock_text(double seconds) {
    // Rounding to whole milliseconds comes before the split into fields, so a carry reaches every
    // field: 59.9996 s becomes 60000 ms and shows as 00:01:00.000, not as 60 seconds. NaN and
    // infinity count as 0 too. Hours have no upper limit: 360000 s shows as 100:00:00.000.
    const long long ms = std::isfinite(seconds) && seconds > 0 ? std::llround(seconds * 1000.0) : 0;
    char text[48];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld.%03lld", ms / 3'600'000,
                  ms / 60'000 % 60, ms / 1000 % 60, ms % 1000);
    return text;
}

std::string range_text(const TimeRange& range, std::optional<double> length) {
    // An out point wins even when it lies past the video's length: 150 s in a 100 s video still
    // shows 00:02:30.000.
    const auto end = range.out_seconds ? range.out_seconds : length;
    return "处理范围: " + range_clock_text(range.in_seconds) + " – " +
           (end ? range_clock_text(*end) : std::string("结尾"));
}

std::variant<JobRequest, UserMessage> validate_job(const JobForm& form) {
    const auto error = [](std::string title, std::string text) {
        return UserMessage{UserMessage::Error, std::move(title), std::move(text)};
    };
    std::error_code ec;
    const fs::path input = path_from_utf8(form.input_path);
    if (form.input_path.empty() || !fs::exists(input, ec)) {
        return error("错误", "请选择有效的输入视频");
    }
    if (form.output_path.empty()) {
        return error("错误", "请指定输出视频路径");
    }
    const fs::path output = path_from_utf8(form.output_path);
    // FFmpeg would truncate the output while it still reads the input: the source video
    // would be lost. Any spelling of the same file (relative, "..", a link) counts.
    if (fs::exists(output, ec) && fs::equivalent(input, output, ec)) {
        return error("错误", "输出文件不能与输入文件相同");
    }
    // A bare file name has an empty parent path; there is no folder to make then.
    const fs::path out_dir = output.parent_path();
    if (!out_dir.empty() && !fs::is_directory(out_dir, ec)) {
        try {
            fs::create_directories(out_dir);
        } catch (const std::exception& e) {
            return error("错误", "无法创建输出目录：" + path_to_utf8(out_dir) + "\n" + e.what());
        }
    }
    if (const auto problem = output_write_problem(output)) {
        return error("错误", *problem);
    }

    JobRequest request;
    request.input_path = input;
    request.output_path = output;
    request.output_mode = form.output_mode;
    // The pattern must be settled before the next line, which reads the start entry with it.
    request.pattern = entry_pattern(form.format_text, form.default_time_format);
    request.clock.start = try_parse_datetime(form.start_text, request.pattern);
    request.clock.footage = form.footage;
    request.clock.use_footage = form.use_footage;

    // For example, "abc" in the X entry gives: 参数设置不正确: X 坐标必须是整数，当前为 "abc".
    const auto bad = [&](const char* what, const std::string& text, const char* kind) {
        return error("参数错误",
                     std::string("参数设置不正确: ") + what + kind + "，当前为 \"" + text + "\"");
    };
    // The start time is typed in the pattern and read back with it: a directive whose text
    // cannot be read back ("%05p" writes "000PM") would leave the start entry unreadable.
    if (const auto unreadable = unreadable_directive(request.pattern)) {
        return error("参数错误", "参数设置不正确: 时间格式中的 \"" + *unreadable +
                                     "\" 写出的时间无法按同一格式读回（补零或宽度不适用于它），"
                                     "请去掉其中的标志或宽度，当前格式为 \"" +
                                     request.pattern + "\"");
    }
    const auto x = parse_int(form.x_text);
    if (!x) {
        return bad("X 坐标", form.x_text, "必须是整数");
    }
    const auto y = parse_int(form.y_text);
    if (!y) {
        return bad("Y 坐标", form.y_text, "必须是整数");
    }
    const auto scale = parse_decimal(form.scale_text);
    if (!scale) {
        return bad("字体缩放", form.scale_text, "必须是数字");
    }
    const auto stroke = parse_int(form.stroke_text);
    if (!stroke) {
        return bad("描边宽度", form.stroke_text, "必须是整数");
    }
    const auto offset = parse_clock_offset(form.offset_text);
    if (!offset) {
        return bad("时间校正", form.offset_text, "应为“±天数 天 ±时:分:秒”，如 +1 天 -08:00:00");
    }
    const auto rate = parse_time_rate(form.rate_text);
    if (!rate) {
        return bad("时间倍率", form.rate_text, "必须是大于 0 的倍数或“每帧 N 秒”");
    }
    request.clock.offset_micros = *offset;
    request.clock.zone = form.camera_local_time ? ClockZone::Camera : ClockZone::Computer;
    // Stays 0 when the rate is a plain factor or the file states no frame rate. The input is
    // opened only for a rate given in seconds per frame.
    double fps = 0;
    if (rate->seconds_per_frame) {
        try {
            fps = read_input_info(input).capture_rate.frame_rate.value_or(0);
        } catch (const InputReadError&) {
            // The job reports a file it cannot read; the rate's default frame rate serves.
        }
    }
    request.clock.rate = rate->per_second(fps);
    if (form.range) {
        const TimeRange& range = *form.range;
        const bool in_ok = std::isfinite(range.in_seconds) && range.in_seconds >= 0;
        // Written as a negated "greater than" so that a NaN out point is refused as well; "out <=
        // in" would be false for NaN and let it through. Equal ends, such as 10 and 10, are
        // refused, while a missing out point passes.
        if (!in_ok || (range.out_seconds && !(*range.out_seconds > range.in_seconds))) {
            return error("参数错误", "参数设置不正确: 处理范围的终点必须在起点之后，当前为 " +
                                         range_text(range, std::nullopt));
        }
        // Comes after the check of the ends, so a malformed range is reported as an error in MKV
        // mode too.
        if (form.output_mode == OutputMode::Mkv) {
            return UserMessage{UserMessage::Warning, "提示", std::string(MKV_RANGE_REFUSED)};
        }
        request.range = range;
    }
    request.position = {*x, *y};
    request.scale = *scale;
    request.stroke_width = *stroke;
    if (form.output_mode == OutputMode::Mkv) {
        if (auto refusal = mkv_refusal(input)) {
            return UserMessage{UserMessage::Warning, "提示", std::move(*refusal)};
        }
    }
    return request;
}

}  // namespace vt
