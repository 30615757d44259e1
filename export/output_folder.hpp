#pragma once
// Whether the output of a job can be written at all, found before any work starts, so the user
// is told which folder (or file) to fix instead of reading an encoder's pipe error.

#include <filesystem>
#include <optional>
#include <string>

namespace vt {

// The message (Chinese, naming the folder or file) when `output` cannot be written: its folder
// (the current folder when the path has none) exists but this process may not create files in
// it (the job writes a new file there and renames it over the output, so this holds for an
// existing output too), or the file exists and may not be overwritten. Nothing when it looks
// writable or the folder does not exist yet (making it is the caller's step, with its own
// message). Checks the permissions the system grants this process (root passes every check, as
// it does with the real write). Blocks for a few file-system queries.
std::optional<std::string> output_write_problem(const std::filesystem::path& output);

}  // namespace vt
