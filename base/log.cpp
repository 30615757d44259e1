#include "base/log.hpp"

#include <cstdio>
#include <mutex>

#include "base/paths.hpp"

namespace vt {
namespace {

std::mutex& log_mutex() {
    static std::mutex m;
    return m;
}

std::filesystem::path& override_path() {
    static std::filesystem::path p;
    return p;
}

}  // namespace

std::filesystem::path log_path() {
    return program_dir() / "run_log.txt";
}

void set_log_path_for_testing(const std::filesystem::path& path) {
    std::lock_guard lock(log_mutex());
    override_path() = path;
}

void log_err(std::string_view msg) noexcept {
    try {
        std::lock_guard lock(log_mutex());
        const auto path = override_path().empty() ? log_path() : override_path();
        std::FILE* f = std::fopen(path.c_str(), "ab");
        if (!f) {
            return;
        }
        std::fwrite(msg.data(), 1, msg.size(), f);
        std::fputc('\n', f);
        std::fclose(f);
    } catch (...) {
        // The log must never take the program down.
    }
}

}  // namespace vt
