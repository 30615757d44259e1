/*
 * Holds a job's output under a temporary name from construction until one of two renames gives it
 * the real one. `done_` records that the temporary name has been given up, and the destructor
 * deletes the file while it is unset. The remaining methods serve messages, so the user reads
 * about the chosen path and not the temporary one.
 */
#include "export/replaced_output.hpp"

#include <system_error>

#include "base/atomic_file.hpp"
#include "base/paths.hpp"
#include "export/export_error.hpp"
#include "export/output_folder.hpp"

namespace vt::detail {

namespace fs = std::filesystem;

ReplacedOutput::ReplacedOutput(const fs::path& output) : output_(output) {
    // A folder, a device or a pipe (through a link too) is no file to replace: FFmpeg would
    // block on a pipe for ever, or write into a device.
    if (const auto refusal = output_kind_problem(output)) {
        throw ExportError(*refusal);
    }
    // What a crashed or killed run left beside this output goes now.
    remove_stale_sibling_temps(output, "part");
    // Making the file comes last: a constructor that throws gets no destructor call, so nothing
    // that needs removing may exist before a later throw.
    try {
        temp_ = make_sibling_temp_file(output, "part");
    } catch (const std::system_error& e) {
        const std::string where = path_to_utf8(folder());
        if (e.code() == std::errc::filename_too_long) {
            throw ExportError("输出文件名太长：" + path_to_utf8(output.filename()) +
                              "\n请缩短文件名后重试。\n系统信息：" + e.what());
        }
        if (e.code() == std::errc::no_space_on_device) {
            throw ExportError("磁盘空间不足：保存位置 " + where +
                              " 所在的磁盘已满，无法写入输出文件。\n"
                              "请清理磁盘空间，或选择其他保存位置后重试。\n系统信息：" +
                              e.what());
        }
        throw ExportError("无法在保存位置写入输出文件：" + where +
                          "\n请检查该文件夹是否还在、是否有写入权限，或选择其他保存位置。\n"
                          "系统信息：" +
                          e.what());
    }
}

ReplacedOutput::~ReplacedOutput() {
    if (!done_) {
        // The error code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ignored;
        fs::remove(temp_, ignored);
    }
}

fs::path ReplacedOutput::folder() const {
    return output_.parent_path().empty() ? fs::path(".") : output_.parent_path();
}

std::string ReplacedOutput::naming_output(std::string text) const {
    const std::string from = path_to_utf8(temp_);
    const std::string to = path_to_utf8(output_);
    if (from.empty()) {
        return text;
    }
    // The search resumes after the inserted path, so the replacement is never searched itself. An
    // empty `from` would match at every position and never end, hence the early return above.
    for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) {
        text.replace(at, from.size(), to);
    }
    return text;
}

void ReplacedOutput::commit() {
    try {
        replace_file_with(temp_, output_);
        // Set only once the replacement has worked; if it throws, the flag stays false and the
        // destructor still removes the temporary file.
        done_ = true;
    } catch (const std::system_error& e) {
        throw ExportError("视频已生成，但无法放到保存位置：" + path_to_utf8(output_) +
                          "\n请检查该文件是否被其他程序占用，或选择其他保存位置。\n系统信息：" +
                          e.what());
    }
}

std::optional<fs::path> ReplacedOutput::keep_partial() {
    std::error_code ec;
    // symlink_status looks at the link itself, so even a link that points to nothing counts as an
    // earlier entry. The test must precede the rename, which can replace an existing file.
    const bool earlier = fs::exists(fs::symlink_status(output_, ec));
    if (earlier || !fs::is_regular_file(temp_, ec) || fs::file_size(temp_, ec) == 0) {
        return std::nullopt;  // the destructor removes what there is
    }
    fs::rename(temp_, output_, ec);
    if (ec) {
        return std::nullopt;
    }
    done_ = true;
    return output_;
}

}  // namespace vt::detail
