/*
 * Turns the outcome of a failed FFmpeg run into two Chinese texts, one to show and one to log.
 * ffmpeg_failure_text first asks ffmpeg_failure_cause, which tries its tests in a fixed order and
 * lets the first match name the cause. Only when none matches is the text built from the caller's
 * head and FFmpeg's own lines. Nothing is kept between calls, but the answer depends on the
 * moment: the tests run the program again and look at the output folder and its free space as they
 * are then.
 */
#include "ffmpeg/ffmpeg_failure.hpp"

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <system_error>

#include "base/files.hpp"
#include "base/paths.hpp"
#include "ffmpeg/ffmpeg_errors.hpp"
#include "ffmpeg/ffmpeg_locator.hpp"
#include "process/child_process.hpp"

namespace vt {

namespace fs = std::filesystem;

namespace {

bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

// FFmpeg writes the C library's text of ENOSPC; Windows' runtime has the same words.
bool says_disk_full(std::string_view text) {
    // A used-up quota can stop writing while the disk still has free space, which folder_is_full
    // would not notice.
    return contains(text, "No space left on device") || contains(text, "Disk quota exceeded");
}

// A failed query counts as not full, so a vanished folder gets past this test and reaches the one
// for a missing folder. Only exactly 0 available bytes counts as full.
bool folder_is_full(const fs::path& folder) {
    std::error_code ec;
    const auto space = fs::space(folder, ec);
    return !ec && space.available == 0;
}

// The guarded signals are not defined on every platform. An empty result makes how_it_ended print
// the number alone.
std::string signal_name(int number) {
    switch (number) {
#ifdef SIGKILL
        case SIGKILL:
            return "SIGKILL";
#endif
        case SIGTERM:
            return "SIGTERM";
        case SIGSEGV:
            return "SIGSEGV";
        case SIGABRT:
            return "SIGABRT";
#ifdef SIGBUS
        case SIGBUS:
            return "SIGBUS";
#endif
        default:
            return "";
    }
}

// "信号 9，SIGKILL" / "异常代码 0xC0000005" / "返回码 137".
std::string how_it_ended(int status) {
    if (status < 0) {
        const std::string name = signal_name(-status);
        return "信号 " + std::to_string(-status) + (name.empty() ? "" : "，" + name);
    }
    if (static_cast<std::uint32_t>(status) >= 0xC0000000u) {
        char code[16];
        std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(status));
        return std::string("异常代码 ") + code;
    }
    return "返回码 " + std::to_string(status);
}

// The Chinese head, then FFmpeg's own lines. The failed pipe write is a consequence of the
// cause the head names, so only the log keeps it.
FailureText compose(std::string head, const FfmpegOutcome& outcome) {
    FailureText text{head, head};
    if (!outcome.system_error.empty()) {
        text.logged += "\n系统信息：" + outcome.system_error;
    }
    // The shown text is cut to the default length for a message box, while the log gets the same
    // lines uncut. Both come from the same selection, so an empty shown text means the log has
    // nothing to add either.
    const std::string shown = ffmpeg_error_message(outcome.error_output);
    if (!shown.empty()) {
        text.shown.append("\nFFmpeg 信息：\n").append(shown);
        text.logged.append("\nFFmpeg 信息：\n").append(ffmpeg_error_lines(outcome.error_output));
    }
    return text;
}

// What to do, for FFmpeg faults that its own words name but do not explain to a user.
std::string advice_for(std::string_view error_output) {
    if (contains(error_output, "Could not find tag for codec") ||
        contains(error_output, "codec not currently supported in container")) {
        return "所选的保存格式装不下其中的某条轨道（例如字幕轨），请把保存位置的扩展名改为 .mkv "
               "后重试。";
    }
    return "";
}

}  // namespace

bool ended_by_force(int exit_status) {
    if (exit_status < 0 || static_cast<std::uint32_t>(exit_status) >= 0xC0000000u) {
        return true;
    }
    // Windows reports no signal: a child the job ended carries one of the codes it was ended
    // with.
    return ON_WINDOWS && (exit_status == TERMINATED_EXIT_CODE || exit_status == KILLED_EXIT_CODE);
}

// Runs the program with "-version" and requires its output to begin with "ffmpeg version"; a
// related tool answering "ffprobe version" is turned down. The caller may be blocked for about
// five seconds.
bool is_ffmpeg_program(const fs::path& program) {
    try {
        ChildOptions options;
        options.pipe_stdin = false;
        options.capture_stdout = true;
        options.capture_stderr = true;
        options.launch = hidden_window_launch_options();
        ChildProcess child({path_to_utf8(program), "-version"}, options);
        if (!child.wait_for(std::chrono::seconds(5))) {
            // A program that ignores the argument may run on, so it is ended and then waited for
            // before giving up.
            child.kill();
            child.wait();
            return false;
        }
        return child.stdout_text().rfind("ffmpeg version", 0) == 0;
    } catch (const std::system_error&) {
        // A std::system_error on the way counts as "not FFmpeg"; other exceptions reach the
        // caller.
        return false;
    }
}

std::optional<FailureText> ffmpeg_failure_cause(const FfmpegOutcome& outcome) {
    const std::string folder = path_to_utf8(outcome.output_folder);
    if (!is_ffmpeg_program(outcome.program)) {
        return compose("所用的程序不是 FFmpeg：" + path_to_utf8(outcome.program) +
                           "\n请安装 FFmpeg，或检查环境变量 FFMPEG、FFMPEG_PATH、FFMPEG_BIN、"
                           "FFMPEG_HOME 是否指向真正的 ffmpeg 程序。",
                       outcome);
    }
    std::error_code ec;
    if (says_disk_full(outcome.error_output) || says_disk_full(outcome.system_error) ||
        folder_is_full(outcome.output_folder)) {
        return compose("磁盘空间不足：保存位置 " + folder +
                           " 所在的磁盘已满，视频没能写完。\n"
                           "请清理磁盘空间，或选择其他保存位置后重试。",
                       outcome);
    }
    // is_directory also gives false when the query itself fails, so an unreachable folder is
    // reported as gone. An empty path skips the test.
    if (!outcome.output_folder.empty() && !fs::is_directory(outcome.output_folder, ec)) {
        return compose("保存位置已不存在：" + folder +
                           "\n文件夹可能已被删除，或 U 盘、移动硬盘、网络位置已断开。"
                           "请检查保存位置后重试。",
                       outcome);
    }
    // Must come before the next test, which accepts the same statuses and would blame the system
    // or a crash for an end the job brought about.
    if (outcome.exit_status && ended_by_force(*outcome.exit_status) && outcome.ended_by_job) {
        return compose("FFmpeg 停止响应，已由本程序结束（" + how_it_ended(*outcome.exit_status) +
                           "）：它不再接收视频帧，也没有自行退出。\n"
                           "请重试；如果反复出现，请更换 FFmpeg 版本。",
                       outcome);
    }
    if (outcome.exit_status && ended_by_force(*outcome.exit_status)) {
        return compose("FFmpeg 意外终止（" + how_it_ended(*outcome.exit_status) +
                           "）：它被系统或其他程序强行结束，或自身崩溃。\n"
                           "请重试；如果反复出现，请检查内存是否充足，或更换 FFmpeg 版本。",
                       outcome);
    }
    return std::nullopt;
}

FailureText ffmpeg_failure_text(const FfmpegOutcome& outcome, std::string_view plain_head) {
    if (auto cause = ffmpeg_failure_cause(outcome)) {
        return std::move(*cause);
    }
    // Nothing more telling: FFmpeg's own words say it, on the lines after the head.
    std::string head(plain_head);
    if (outcome.exit_status) {
        head += "（" + how_it_ended(*outcome.exit_status) + "）";
    }
    FailureText text{head, head};
    const std::string shown = ffmpeg_error_message(outcome.error_output);
    // With status 1 and no words from either side, the head "X" becomes "X（返回码 1），FFmpeg 没有说明原因。"
    // in both texts.
    if (shown.empty() && outcome.system_error.empty()) {
        text.shown += "，FFmpeg 没有说明原因。";
        text.logged = text.shown;
        return text;
    }
    text.shown += "：";
    text.logged += "：";
    if (const std::string advice = advice_for(outcome.error_output); !advice.empty()) {
        text.shown += advice;
        text.logged += advice;
    }
    // Unlike in compose, the system's reason is shown as well as logged, since no named cause
    // stands in for it here.
    if (!outcome.system_error.empty()) {
        text.shown += "\n系统信息：" + outcome.system_error;
        text.logged += "\n系统信息：" + outcome.system_error;
    }
    if (!shown.empty()) {
        text.shown.append("\n").append(shown);
        text.logged.append("\n").append(ffmpeg_error_lines(outcome.error_output));
    }
    return text;
}

std::string ffmpeg_start_failure_text(const fs::path& program, std::string_view system_reason) {
    std::string text = "无法启动 FFmpeg：" + path_to_utf8(program) +
                       "\n请确认该文件是可以运行的 ffmpeg 程序，或重新安装 FFmpeg。";
    if (!system_reason.empty()) {
        text += "\n系统信息：";
        text += system_reason;
    }
    return text;
}

}  // namespace vt
