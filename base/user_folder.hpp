#pragma once
// The per-user folder where the program keeps its files (the notice's state, the settings).

#include <filesystem>
#include <string>

namespace vt {

// The deepest nesting of arrays and objects a file kept in the per-user folder may have, the top
// level counting as one ({"a": []} is two deep). The program's own keys need two and no file
// written by a person or a tool comes near this; the bound only keeps copying and writing a state
// (which recurse once per level) far from the limits of the call stack.
inline constexpr int MAX_STATE_DEPTH = 512;

// The process facts that decide where the state file lives. Tests build one by hand to point
// the state file at a temporary folder; the program uses from_process().
struct UserStateEnv {
    // Platform name in the style "win32", "darwin", "linux": a name starting with "win" means
    // Windows, "darwin" means macOS, anything else is treated as a Unix-like system.
    std::string platform;
    // APPDATA and XDG_CONFIG_HOME; empty when the variable is unset or set to an empty text
    // (both mean "use the home fallback").
    std::filesystem::path appdata;
    std::filesystem::path xdg_config_home;
    // The user's home folder; empty when it cannot be determined.
    std::filesystem::path home;
    // The folder that holds the program; empty when it cannot be determined.
    std::filesystem::path program_dir;

    // Reads the running process: compile-time platform, the environment (HOME, or the
    // password database when HOME is unset or empty; USERPROFILE on Windows) and the program
    // folder. Call on any thread; never throws except std::bad_alloc.
    static UserStateEnv from_process();
};

// The user's configuration folder for this program: base/"veltaro"/"video_timestamp_add",
// where base is APPDATA (Windows), home/"Library"/"Application Support" (macOS) or
// XDG_CONFIG_HOME (others), with home/"AppData"/"Roaming" and home/".config" standing in for
// an unset or empty variable. Creates the folder with its parents. When that fails (or the
// home folder is unknown) returns env.program_dir, or "." when that is empty too. Never throws
// except std::bad_alloc.
std::filesystem::path get_user_config_dir(const UserStateEnv& env = UserStateEnv::from_process());

}  // namespace vt
