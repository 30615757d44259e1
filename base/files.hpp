#pragma once
// Opening files and reading the environment with any characters in names and values, and the
// few other things each system does its own way; the rest of the program calls these.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vt {

struct FileCloser {
    void operator()(std::FILE* file) const noexcept { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// Opens `path` as std::fopen does with `mode` ("rb", "wb", "ab", ...). On Windows the file is
// opened through the wide-character _wfopen, so a name in any script opens, whatever the
// machine's code page; elsewhere the path's bytes are passed on. Null on failure, with errno
// set by the C library.
FilePtr open_file(const std::filesystem::path& path, const char* mode);

// Moves `file` to byte `offset` from its start, and tells where it stands: beyond 2 GB too,
// on every system (64-bit offsets). seek_file is false and file_position -1 on failure.
bool seek_file(std::FILE* file, std::uint64_t offset);
std::int64_t file_position(std::FILE* file);

// The whole content of `path`, read in binary mode; nothing when it cannot be opened or read.
std::optional<std::string> read_file(const std::filesystem::path& path);

// The environment variable `name` as UTF-8 text; nothing when it is unset. On Windows it is
// read through the wide-character environment, so a value in any script survives; elsewhere
// the bytes are given as they are. Not safe against a concurrent change of the environment.
std::optional<std::string> env_utf8(const char* name);

// The program's command-line arguments as UTF-8, argv[0] first. On Windows main()'s argv is in
// the machine's code page, so the program's UTF-16 command line is split again (by
// CommandLineToArgvW) and `argc`/`argv` are not used; elsewhere they are given as they are.
std::vector<std::string> program_arguments(int argc, char** argv);

// A path taken from the environment variable `name` (see env_utf8); empty when it is unset or
// empty.
std::filesystem::path env_path(const char* name);

// The system the program was built for, in the words the user state file's rules go by:
// "win32", "darwin" or "linux" (any other Unix-like system counts as "linux").
#if defined(_WIN32)
inline constexpr std::string_view SYSTEM_NAME = "win32";
#elif defined(__APPLE__)
inline constexpr std::string_view SYSTEM_NAME = "darwin";
#else
inline constexpr std::string_view SYSTEM_NAME = "linux";
#endif
inline constexpr bool ON_WINDOWS = SYSTEM_NAME == "win32";

// True when this process may make files in `folder`, and may overwrite `file`, as a program it
// starts will find: on POSIX the effective user's rights (as open() sees them); on Windows,
// whose access lists a mode test does not see, by making a real file in the folder and removing
// it again, and by the file's read-only mark.
bool may_create_in(const std::filesystem::path& folder);
bool may_overwrite(const std::filesystem::path& file);

// True when the program runs under Wine (the Windows program on Linux); false elsewhere.
bool running_under_wine();

// Makes the console show this program's UTF-8 output as such: on Windows the console's output
// code page becomes UTF-8; elsewhere there is nothing to do.
void use_utf8_console();

// Ends the process at once with `status`, running no destructors and no exit handlers (a job
// that will not stop is abandoned so). The C run-time MinGW links (msvcrt) has no quick_exit;
// the program registers nothing for it, so _Exit ends it the same there.
[[noreturn]] void end_process_now(int status);

// True when this user may start the file as a program: its execute right on POSIX systems;
// on Windows any file (whether it runs is its extension's affair).
bool may_execute(const std::filesystem::path& path);

}  // namespace vt
