#pragma once
// What went wrong when FFmpeg did not make the output, in the user's words: the cause and what
// to do in Chinese, then FFmpeg's or the system's own text on lines of their own (library
// internal).

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vt {

// How one FFmpeg run ended.
struct FfmpegOutcome {
    std::filesystem::path program;        // the program that was run as FFmpeg
    std::filesystem::path output_folder;  // where it was to write
    std::optional<int> exit_status;       // ChildProcess::exit_status(); nothing: unknown
    std::string error_output;             // its error output (raw bytes)
    std::string system_error;             // the system's text of a failed pipe write, or ""
    // The job ended it (ChildProcess::ended_by_owner): it stopped taking frames and did not
    // exit by itself.
    bool ended_by_job = false;
};

// Exit statuses of a child ended by force: on POSIX minus a signal number; on Windows an
// exception code (0xC0000005 and the like) or the status of a TerminateProcess.
bool ended_by_force(int exit_status);

// True when `program -version` says it is FFmpeg (its output begins "ffmpeg version"). Runs
// it for at most five seconds. False when it cannot be started.
bool is_ffmpeg_program(const std::filesystem::path& program);

// The texts of a failed run, for the message (`shown`, FFmpeg's text cut to 800 characters)
// and for the log (`logged`, whole).
struct FailureText {
    std::string shown;
    std::string logged;
};

// The cause of `outcome`'s failure when one of these is found, most telling first: the program
// is not FFmpeg; the disk of the output folder is full ("磁盘空间不足", naming the folder); the
// output folder has gone; FFmpeg stopped responding and the job ended it; FFmpeg was ended by
// force by someone else or crashed. Nothing otherwise. Runs the
// program once to tell whether it is FFmpeg.
std::optional<FailureText> ffmpeg_failure_cause(const FfmpegOutcome& outcome);

// The failure of `outcome`, most telling cause first: the program is not FFmpeg; the disk of
// the output folder is full ("磁盘空间不足", naming the folder); the output folder has gone;
// FFmpeg was ended by force or crashed; otherwise `plain_head` (for example "FFmpeg 编码失败")
// with the exit status, "：" and FFmpeg's lines ("FFmpeg 编码失败（返回码 1）：\n..."). Runs the
// program once to tell whether it is FFmpeg.
FailureText ffmpeg_failure_text(const FfmpegOutcome& outcome, std::string_view plain_head);

// The failure when FFmpeg cannot be started at all: its path, what to do, the system's reason.
std::string ffmpeg_start_failure_text(const std::filesystem::path& program,
                                      std::string_view system_reason);

}  // namespace vt
