#pragma once
// A scratch folder of this process's own.

#include <filesystem>
#include <optional>
#include <string_view>

namespace vt {

// Makes a new, empty folder in `parent` named `prefix` followed by six random characters, that
// only the current user can use, and returns its path; nothing when it cannot be made. It never
// reuses a folder that exists. POSIX systems make it with mkdtemp (mode 0700); on Windows the
// name is drawn at random until a new one is created (the user's temporary folder is private
// to the user already). The caller removes it. Thread-safe; never throws except
// std::bad_alloc.
std::optional<std::filesystem::path> make_private_temp_folder(const std::filesystem::path& parent,
                                                              std::string_view prefix);

}  // namespace vt
