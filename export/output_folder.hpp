#pragma once
// Whether the output of a job can be written at all, found before any work starts, so the user
// is told which folder (or file) to fix instead of reading an encoder's pipe error.

#include <filesystem>
#include <optional>
#include <string>

namespace vt {

// The message (Chinese, naming the path) when `output` is no place for a video file: it names
// a folder (or ends in a separator), a pipe (FIFO), a device (such as /dev/null) or a socket,
// itself or through a link; or its name is longer than the system allows (255 bytes). A link
// to a plain file, or to nothing yet, is fine: the video is written to its target. Never opens
// the path (a pipe would block). Nothing when none of these holds.
std::optional<std::string> output_kind_problem(const std::filesystem::path& output);

// The message (Chinese, naming the folder or file) when `output` cannot be written: it is no
// place for a video file (output_kind_problem), its folder
// (the current folder when the path has none) exists but this process may not create files in
// it (the job writes a new file there and renames it over the output, so this holds for an
// existing output too), or the file exists and may not be overwritten. Nothing when it looks
// writable or the folder does not exist yet (making it is the caller's step, with its own
// message). Checks the permissions the system grants this process (root passes every check, as
// it does with the real write). Blocks for a few file-system queries.
std::optional<std::string> output_write_problem(const std::filesystem::path& output);

}  // namespace vt
