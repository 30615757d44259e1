#include "export/output_folder.hpp"

#include <system_error>

#include "base/paths.hpp"

#ifdef _WIN32
#include <fstream>
#include <random>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace vt {

namespace fs = std::filesystem;

namespace {

#ifdef _WIN32
// Windows grants writes through access lists that a mode test does not see: a real file is
// made in the folder and removed again.
bool can_create_in(const fs::path& folder) {
    std::random_device random;
    const fs::path probe = folder / ("~vt_write_test_" + std::to_string(random()) + ".tmp");
    bool ok = false;
    {
        std::ofstream file(probe, std::ios::binary);
        ok = static_cast<bool>(file);
    }
    std::error_code ignored;
    fs::remove(probe, ignored);
    return ok;
}

bool can_overwrite(const fs::path& file) {
    std::error_code ec;
    const auto perms = fs::status(file, ec).permissions();
    return ec || (perms & fs::perms::owner_write) != fs::perms::none;
}
#else
// The effective user's rights, as the later open() by FFmpeg will see them.
bool can_create_in(const fs::path& folder) {
    return ::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

bool can_overwrite(const fs::path& file) {
    return ::faccessat(AT_FDCWD, file.c_str(), W_OK, AT_EACCESS) == 0;
}
#endif

}  // namespace

std::optional<std::string> output_write_problem(const fs::path& output) {
    std::error_code ec;
    const fs::path folder = output.parent_path().empty() ? fs::path(".") : output.parent_path();
    if (!fs::is_directory(folder, ec)) {
        return std::nullopt;
    }
    // An existing file is overwritten in place, which needs the file's rights, not the folder's.
    if (fs::is_regular_file(output, ec)) {
        if (!can_overwrite(output)) {
            return "无法覆盖输出文件：" + path_to_utf8(output) +
                   "\n该文件为只读或没有写入权限，请选择其他文件名或保存位置。";
        }
        return std::nullopt;
    }
    if (!can_create_in(folder)) {
        return "无法写入输出文件夹：" + path_to_utf8(folder) +
               "\n请检查该文件夹的写入权限，或选择其他保存位置。";
    }
    return std::nullopt;
}

}  // namespace vt
