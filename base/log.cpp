/*
 * Builds the text of error entries and appends it to a log file, trying a second place when the
 * first cannot be opened. Callers turn an exception into text with describe or
 * describe_current_exception and pass it with a context to log_failure, which joins the two and
 * hands the entry to log_err. That function picks the path, writes, and turns to the per-user
 * folder if needed. One mutex guards both the path override and the writing.
 */
#include "base/log.hpp"

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <typeinfo>

#include "base/files.hpp"
#include "base/home_folder.hpp"
#include "base/paths.hpp"

namespace vt {
namespace {

std::mutex& log_mutex() {
    static std::mutex m;
    return m;
}

// Read and written only with log_mutex held; an empty path means no override.
std::filesystem::path& override_path() {
    static std::filesystem::path p;
    return p;
}

// Appends one entry; false when the file could not be opened.
bool append_entry(const std::filesystem::path& path, std::string_view msg) {
    // Binary append keeps the bytes as given: on Windows, text mode would turn each line feed into
    // two characters.
    const FilePtr f = open_file(path, "ab");
    if (!f) {
        return false;
    }
    // A string_view need not end in a zero byte, so the length is passed. The results are ignored:
    // true means opened, not written.
    std::fwrite(msg.data(), 1, msg.size(), f.get());
    std::fputc('\n', f.get());
    return true;
}

// The type's name as written in the code ("vt::ExportError"), the compiler's own when it cannot
// be demangled.
std::string type_name(const std::type_info& type) {
    int status = 0;
    // __cxa_demangle returns a buffer from malloc, hence std::free as the deleter.
    const std::unique_ptr<char, decltype(&std::free)> name(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), &std::free);
    return status == 0 && name ? std::string(name.get()) : std::string(type.name());
}

}  // namespace

std::string describe(const std::exception& e) {
    const auto* detailed = dynamic_cast<const DetailedError*>(&e);
    const std::string message =
        detailed && !detailed->log_text().empty() ? detailed->log_text() : std::string(e.what());
    return type_name(typeid(e)) + ": " + message;
}

std::string describe_current_exception() {
    try {
        // Outside a catch block the pointer is null, and rethrowing a null one is undefined.
        if (const std::exception_ptr current = std::current_exception()) {
            std::rethrow_exception(current);
        }
    } catch (const std::exception& e) {
        return describe(e);
    } catch (...) {
    }
    return "unknown error";
}

void log_failure(std::string_view context, std::string_view description) noexcept {
    try {
        std::string entry;
        // The 8 is the length of " error:\n".
        entry.reserve(context.size() + 8 + description.size());
        entry.append(context).append(" error:\n").append(description);
        log_err(entry);
    } catch (...) {
        // Out of memory while building the entry: say less rather than nothing.
        log_err("error");
    }
}

std::filesystem::path fallback_log_path(std::string_view xdg_state_home,
                                        const std::filesystem::path& home) {
    std::filesystem::path state = path_from_utf8(xdg_state_home);
    // A relative value such as "state" is passed over: with home /home/u the folder becomes
    // /home/u/.local/state.
    if (xdg_state_home.empty() || !state.is_absolute()) {
        if (home.empty()) {
            return {};
        }
        state = home / ".local" / "state";
    }
    return state / "veltaro" / "video_timestamp_add" / "run_log.txt";
}

std::filesystem::path fallback_log_path() {
#if defined(_WIN32)
    // The per-user, per-machine application data folder takes the place of XDG's state folder.
    std::filesystem::path local = env_path("LOCALAPPDATA");
    if (local.empty() || !local.is_absolute()) {
        const std::filesystem::path profile = env_path("USERPROFILE");
        if (profile.empty()) {
            return {};
        }
        local = profile / "AppData" / "Local";
    }
    return local / "veltaro" / "video_timestamp_add" / "run_log.txt";
#else
    return fallback_log_path(env_utf8("XDG_STATE_HOME").value_or(""), home_folder());
#endif
}

std::filesystem::path log_path() {
    return program_dir() / "run_log.txt";
}

void set_log_path_for_testing(const std::filesystem::path& path) {
    std::lock_guard lock(log_mutex());
    override_path() = path;
}

void log_err(std::string_view msg) noexcept {
    try {
        // Held through both attempts. The mutex is not recursive, so nothing called below may log.
        std::lock_guard lock(log_mutex());
        const auto path = override_path().empty() ? log_path() : override_path();
        if (append_entry(path, msg)) {
            return;
        }
        const auto fallback = fallback_log_path();
        if (fallback.empty()) {
            return;
        }
        std::error_code ec;
        // A failure here needs no check, as the append after it then cannot open the file.
        std::filesystem::create_directories(fallback.parent_path(), ec);
        append_entry(fallback, msg);
    } catch (...) {
        // The log must never take the program down.
    }
}

}  // namespace vt
