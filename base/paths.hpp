#pragma once
// Where the program and its own files live.

#include <filesystem>

namespace vt {

// The directory that holds the running program (resolved from /proc/self/exe on Linux).
// Falls back to the current directory when it cannot be determined. Thread-safe.
std::filesystem::path program_dir();

// The directory that holds the program's resources (the `fonts` and `ffmpeg` folders).
// The build copies them beside the program, so this is program_dir().
std::filesystem::path resource_dir();

}  // namespace vt
