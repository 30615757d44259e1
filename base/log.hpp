#pragma once
// The error log: `run_log.txt` in the program directory, or in the per-user state folder when
// the program directory cannot be written (an installed program).

#include <exception>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vt {

// The context of an export job's entries, from the start button's checks to the worker's end
// ("start_processing error:").
inline constexpr std::string_view JOB_LOG_CONTEXT = "start_processing";

// An error with a fuller text for the log than the message shown to the user (every line in
// which FFmpeg names the fault, say). describe() takes that text in place of the message.
class DetailedError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    DetailedError(const std::string& message, std::string log_text)
        : std::runtime_error(message), log_text_(std::move(log_text)) {}
    // The text for the log; empty when the message says it all.
    const std::string& log_text() const { return log_text_; }

private:
    std::string log_text_;
};

// A failure as the log describes it, the one way for every entry: the error's type (demangled
// where the compiler allows), ": " and its message ("std::runtime_error: 无法打开"); a
// DetailedError's log text instead of its message when it has one.
std::string describe(const std::exception& e);

// describe() of the error being handled (call it inside a catch block); "unknown error" for an
// error that is no std::exception, or when there is none.
std::string describe_current_exception();

// Path of the error log (LOG_PATH): run_log.txt in the program directory.
std::filesystem::path log_path();

// Where entries go when log_path() cannot be opened for appending: `run_log.txt` in
// <state>/veltaro/video_timestamp_add, where <state> is `xdg_state_home` when it is an absolute
// path (the XDG rule: anything else is ignored), else `home`/.local/state. Empty when neither
// gives a folder.
std::filesystem::path fallback_log_path(std::string_view xdg_state_home,
                                        const std::filesystem::path& home);

// fallback_log_path for this process: $XDG_STATE_HOME, and $HOME (or, when that is unset or
// empty, the home folder of the password database). On Windows: run_log.txt in
// %LOCALAPPDATA%\veltaro\video_timestamp_add (or the profile's AppData\Local when that is unset).
std::filesystem::path fallback_log_path();

// Appends `msg` and a line feed to the error log, in UTF-8: to log_path() when it can be opened
// for appending, else to fallback_log_path() (its folders are made when missing). Safe from any
// thread: appends are serialised so entries never interleave. Never fails; write errors are
// ignored.
void log_err(std::string_view msg) noexcept;

// One entry for a failure: `context`, " error:", a line feed and `description`
// ("update_preview error:\nstd::runtime_error: ..."). Never fails.
void log_failure(std::string_view context, std::string_view description) noexcept;

// Points the log at another file instead of log_path() (tests); the fallback stays as it is. An
// empty path restores the default.
void set_log_path_for_testing(const std::filesystem::path& path);

}  // namespace vt
