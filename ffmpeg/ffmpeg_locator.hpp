#pragma once
// Finding the FFmpeg program.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vt {

// How a system looks a command up on its executable search path. Both systems' rules are
// available everywhere, so the Windows rules are tested on any machine.
struct CommandLookupRules {
    char separator = ':';  // between the search path's folders
    // Extensions tried after a bare name ("ffmpeg" -> "ffmpeg.exe"), in order. Empty: the name
    // is tried as it is. A name that already ends in one of them is tried as it is.
    std::vector<std::string> extensions;
    bool strip_quotes = false;  // a folder may be written in double quotes (Windows)
    // Whether a file found there may be run: a regular file, on POSIX one the user may execute.
    std::function<bool(const std::filesystem::path&)> runnable;

    // POSIX: ':' between folders, the name as it is, the execute permission tested.
    static CommandLookupRules posix();
    // Windows: ';' between folders, quoted folders, and the extensions of `pathext` (the PATHEXT
    // variable; ".COM;.EXE;.BAT;.CMD" when unset or empty) that CreateProcessW runs directly,
    // in its order. Batch files (.BAT, .CMD) are skipped: Windows would run them through cmd.exe,
    // which reads the user's file names in the arguments as commands. The others (.VBS, .JS,
    // ...) cannot be started directly at all. ".exe" when none is left. No permission test.
    static CommandLookupRules windows(std::optional<std::string_view> pathext);
};

// Everything the lookup reads from the outside world, so that tests can control it.
struct FfmpegLookupContext {
    // The executable search path (PATH), UTF-8, folders joined by the system's separator.
    std::string search_path;
    // Reads an environment variable as UTF-8; nothing when it is not set.
    std::function<std::optional<std::string>(const std::string& name)> getenv;
    std::filesystem::path exe_dir;       // directory of the running executable
    std::filesystem::path program_dir;   // the program directory
    std::filesystem::path resource_dir;  // the resource directory
    // The command lookup; when unset, this system's rules (on Windows with PATHEXT read
    // through `getenv`).
    std::optional<CommandLookupRules> command_lookup;

    // The context of this process: PATH and the environment as they are at the call,
    // the program and resource directories of base/paths.hpp.
    static FfmpegLookupContext from_process();
};

// True when `p` is non-empty and names an existing regular file (links followed). No permission
// test is made: a file without execute permission still counts.
bool is_executable_file(const std::filesystem::path& p);

// Looks `name` up on the search path (UTF-8) like the system's command lookup under `rules`:
// for each folder in order, each name of the command (see CommandLookupRules::extensions), the
// first that `rules.runnable` accepts. Empty elements (which POSIX reads as the current
// directory) are skipped, so the current directory is searched only when the search path names
// it. Empty result when not found.
std::filesystem::path find_on_search_path(std::string_view name, std::string_view search_path,
                                          const CommandLookupRules& rules);

// find_on_search_path with this system's rules (on Windows with this process's PATHEXT).
std::filesystem::path find_on_search_path(std::string_view name, std::string_view search_path);

// The FFmpeg executable, or an empty path when none is found. Order: "ffmpeg" on the search
// path (on Windows "ffmpeg.exe", see CommandLookupRules); the variables FFMPEG, FFMPEG_PATH,
// FFMPEG_BIN (trimmed values); FFMPEG_HOME/ffmpeg.exe and FFMPEG_HOME/bin/ffmpeg.exe; then the
// executable, program and resource directories, each with the sub-folders ".", "bin", "ffmpeg",
// "ffmpeg/bin", "resources", "resources/ffmpeg", "resources/bin" and the names "ffmpeg.exe",
// "ffmpeg"; last "avconv" on the search path. Nothing is cached: every call looks again. Any
// thread.
std::filesystem::path resolve_ffmpeg_path(const FfmpegLookupContext& context);

// resolve_ffmpeg_path with the context of this process.
std::filesystem::path resolve_ffmpeg_path();

}  // namespace vt
