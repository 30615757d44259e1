/*
 * Looks for the home folder in the environment first and, outside Windows, in the password
 * database when HOME gives nothing. A source is tried only when the one before it gave no path.
 */
#include "base/home_folder.hpp"

#include <string>

#ifndef _WIN32
#include <pwd.h>
#include <unistd.h>
#endif

#include "base/files.hpp"
#include "base/paths.hpp"

namespace vt {
namespace fs = std::filesystem;

fs::path home_folder() {
#ifdef _WIN32
    fs::path home = env_path("USERPROFILE");
    if (home.empty()) {
        const fs::path drive = env_path("HOMEDRIVE");
        const fs::path rest = env_path("HOMEPATH");
        if (!drive.empty() && !rest.empty()) {
            home = drive / rest;
        }
    }
    return home;
#else
    if (fs::path home = env_path("HOME"); !home.empty()) {
        return home;
    }
    const long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when the system states no size, so 16384 bytes are used then.
    std::string buffer(size > 0 ? static_cast<std::size_t>(size) : 16384, '\0');
    passwd entry{};
    passwd* found = nullptr;
    // For a user without an entry getpwuid_r still returns 0 but leaves found null, so both are
    // tested.
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir) {
        return path_from_utf8(found->pw_dir);
    }
    return {};
#endif
}

}  // namespace vt
