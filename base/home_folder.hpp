#pragma once
// The user's home folder, found once for every module that needs it (the state and settings
// files, the error log's fallback, the font folders).

#include <filesystem>

namespace vt {

// The user's home folder: on Windows USERPROFILE, else HOMEDRIVE + HOMEPATH; elsewhere HOME,
// else (HOME unset or empty) the home folder the password database gives the current user.
// Empty when none of these names one. Thread-safe; never throws except std::bad_alloc.
std::filesystem::path home_folder();

}  // namespace vt
