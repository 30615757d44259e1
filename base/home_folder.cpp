#include "base/home_folder.hpp"

#include <cstdlib>
#include <string>

#ifndef _WIN32
#include <pwd.h>
#include <unistd.h>
#endif

namespace vt {
namespace fs = std::filesystem;

namespace {

#ifdef _WIN32
fs::path env_path(const wchar_t* name) {
    const wchar_t* value = ::_wgetenv(name);
    return value ? fs::path(value) : fs::path();
}
#endif

}  // namespace

fs::path home_folder() {
#ifdef _WIN32
    fs::path home = env_path(L"USERPROFILE");
    if (home.empty()) {
        const fs::path drive = env_path(L"HOMEDRIVE");
        const fs::path rest = env_path(L"HOMEPATH");
        if (!drive.empty() && !rest.empty()) {
            home = drive / rest;
        }
    }
    return home;
#else
    if (const char* home = std::getenv("HOME"); home && *home) {
        return fs::path(home);
    }
    const long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::string buffer(size > 0 ? static_cast<std::size_t>(size) : 16384, '\0');
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir) {
        return fs::path(found->pw_dir);
    }
    return {};
#endif
}

}  // namespace vt
