#pragma once
// Helpers shared by the notice tests: a Unix-like user environment rooted in a temporary
// folder, and whole-file reads and writes.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "notice/user_state.hpp"

namespace vt::test {

// XDG_CONFIG_HOME = root/config, home = root/home, program folder = root/program.
inline UserStateEnv linux_env(const std::filesystem::path& root) {
    UserStateEnv env;
    env.platform = "linux";
    env.xdg_config_home = root / "config";
    env.home = root / "home";
    env.program_dir = root / "program";
    return env;
}

// Where linux_env(root) keeps the state file.
inline std::filesystem::path state_file_in(const std::filesystem::path& root) {
    return root / "config" / "veltaro" / "video_timestamp_add" / "user_state.json";
}

inline std::string read_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_bytes(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace vt::test
