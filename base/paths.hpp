#pragma once
// Where the program and its own files live.

#include <filesystem>
#include <string>
#include <string_view>

namespace vt {

// The one conversion between UTF-8 text and a path, both ways. Every path that comes from or
// goes to text (controls, the state file, command lines, log entries, library calls that take a
// char*) passes through these, so a Chinese name survives on every system: std::filesystem's own
// std::string conversions use the ANSI code page on Windows, not UTF-8. Never fail; bytes that
// are not UTF-8 are kept as they are on POSIX systems.
std::filesystem::path path_from_utf8(std::string_view text);
std::string path_to_utf8(const std::filesystem::path& path);

// `path` as the user's system writes it, for messages: in UTF-8, with the system's own
// separators ("\\" on Windows, where a path from a dialog or built with "/" has both).
std::string path_for_display(const std::filesystem::path& path);

// The directory that holds the running program (from /proc/self/exe on Linux, from
// GetModuleFileNameW on Windows).
// Falls back to the current directory when it cannot be determined. Thread-safe.
std::filesystem::path program_dir();

// The directory that holds the program's resources (the `fonts` and `ffmpeg` folders).
// The build copies them beside the program, so this is program_dir().
std::filesystem::path resource_dir();

}  // namespace vt
