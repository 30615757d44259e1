#include "export/output_folder.hpp"

#include <system_error>

#include "base/files.hpp"
#include "base/paths.hpp"

namespace vt {

namespace fs = std::filesystem;

namespace {

// The longest name of one folder entry on the systems the program runs on, in bytes of UTF-8.
constexpr std::size_t NAME_LIMIT = 255;

}  // namespace

std::optional<std::string> output_kind_problem(const fs::path& output) {
    const std::string shown = path_to_utf8(output);
    std::error_code ec;
    const fs::file_status status = fs::status(output, ec);
    if (output.filename().empty() || fs::is_directory(status)) {
        return "输出视频路径是一个文件夹，不是文件：" + shown +
               "\n请在文件夹后写上输出视频的文件名（例如 视频_with_time.mp4）。";
    }
    const char* kind = fs::is_fifo(status)             ? "管道（FIFO）"
                       : fs::is_character_file(status) ? "设备"
                       : fs::is_block_file(status)     ? "设备"
                       : fs::is_socket(status)         ? "套接字"
                       : fs::is_other(status)          ? "特殊文件"
                                                       : nullptr;
    if (kind) {
        return std::string("输出视频路径是一个") + kind + "，不是普通文件：" + shown +
               "\n视频只能保存为普通文件，请选择其他文件名或保存位置。";
    }
    const std::size_t name_bytes = path_to_utf8(output.filename()).size();
    if (name_bytes > NAME_LIMIT) {
        return "输出文件名太长（" + std::to_string(name_bytes) + " 字节，系统最多允许 " +
               std::to_string(NAME_LIMIT) + " 字节）：" + path_to_utf8(output.filename()) +
               "\n请缩短文件名后重试。";
    }
    return std::nullopt;
}

std::optional<std::string> output_write_problem(const fs::path& output) {
    if (auto problem = output_kind_problem(output)) {
        return problem;
    }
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
