#pragma once
// The error log: `run_log.txt` in the program directory, or in the per-user state folder when
// the program directory cannot be written (an installed program).

#include <filesystem>
#include <string_view>

namespace vt {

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

// Points the log at another file instead of log_path() (tests); the fallback stays as it is. An
// empty path restores the default.
void set_log_path_for_testing(const std::filesystem::path& path);

}  // namespace vt
