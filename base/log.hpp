#pragma once
// The error log: `run_log.txt` in the program directory.

#include <filesystem>
#include <string_view>

namespace vt {

// Path of the error log (LOG_PATH): run_log.txt in the program directory.
std::filesystem::path log_path();

// Appends `msg` and a line feed to the error log, in UTF-8. Safe from any thread: appends are
// serialised so entries never interleave. Never fails; write errors are ignored.
void log_err(std::string_view msg) noexcept;

// Points the log at another file (tests). An empty path restores the default.
void set_log_path_for_testing(const std::filesystem::path& path);

}  // namespace vt
