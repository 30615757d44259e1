/*
 * Chooses the per-user folder in two steps: a base path is worked out from the facts in a
 * UserStateEnv alone, then the program's subfolder is created under it. Only the second step
 * touches the disk, and failure in either leads to the program folder.
 */
#include "base/user_folder.hpp"

#include <system_error>

#include "base/files.hpp"
#include "base/home_folder.hpp"
#include "base/paths.hpp"

namespace vt {
namespace fs = std::filesystem;

namespace {

// The folder the state would live in before any creation; empty when the home folder is
// needed but unknown.
fs::path config_base(const UserStateEnv& env) {
    if (env.platform.starts_with("win")) {
        if (!env.appdata.empty()) {
            return env.appdata;
        }
        // An empty home must stay an empty result: joined anyway, it would give the relative path
        // AppData/Roaming, created under the working directory.
        return env.home.empty() ? fs::path() : env.home / "AppData" / "Roaming";
    }
    if (env.platform == "darwin") {
        return env.home.empty() ? fs::path() : env.home / "Library" / "Application Support";
    }
    if (!env.xdg_config_home.empty()) {
        return env.xdg_config_home;
    }
    return env.home.empty() ? fs::path() : env.home / ".config";
}

}  // namespace

UserStateEnv UserStateEnv::from_process() {
    UserStateEnv env;
    env.platform = std::string(SYSTEM_NAME);
    env.appdata = env_path("APPDATA");
    env.xdg_config_home = env_path("XDG_CONFIG_HOME");
    env.home = home_folder();
    env.program_dir = vt::program_dir();
    return env;
}

fs::path get_user_config_dir(const UserStateEnv& env) {
    const fs::path base = config_base(env);
    if (!base.empty()) {
        const fs::path dir = base / "veltaro" / "video_timestamp_add";
        std::error_code ec;
        // An existing folder is no error here, so repeated calls succeed; with `ec`, failures
        // don't throw.
        fs::create_directories(dir, ec);
        if (!ec && fs::is_directory(dir, ec)) {
            return dir;
        }
    }
    // This fallback is neither created nor checked.
    return env.program_dir.empty() ? fs::path(".") : env.program_dir;
}

}  // namespace vt
