#include "export/output_folder.hpp"

#include <system_error>

#include "base/files.hpp"
#include "base/paths.hpp"

namespace vt {

namespace fs = std::filesystem;

std::optional<std::string> output_write_problem(const fs::path& output) {
    std::error_code ec;
    const fs::path folder = output.parent_path().empty() ? fs::path(".") : output.parent_path();
    if (!fs::is_directory(folder, ec)) {
        return std::nullopt;
    }
    // A read-only file the user keeps is not replaced.
    if (fs::is_regular_file(output, ec) && !may_overwrite(output)) {
        return "无法覆盖输出文件：" + path_to_utf8(output) +
               "\n该文件为只读或没有写入权限，请选择其他文件名或保存位置。";
    }
    // The new file is written beside the output and renamed over it: that needs the folder's
    // rights, also when the output exists.
    if (!may_create_in(folder)) {
        return "无法写入输出文件夹：" + path_to_utf8(folder) +
               "\n请检查该文件夹的写入权限，或选择其他保存位置。";
    }
    return std::nullopt;
}

}  // namespace vt
