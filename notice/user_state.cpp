#include "notice/user_state.hpp"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <system_error>
#include <utility>
#include <vector>

#ifdef _WIN32
#include <io.h>
#include <sys/stat.h>
#else
#include <pwd.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#endif

#include "base/paths.hpp"
#include "base/strings.hpp"

namespace vt {
namespace fs = std::filesystem;
using nlohmann::ordered_json;

namespace {

constexpr const char* STATE_FILE_NAME = "user_state.json";

#ifdef _WIN32
fs::path env_path(const wchar_t* name) {
    const wchar_t* value = ::_wgetenv(name);
    return value ? fs::path(value) : fs::path();
}
#else
fs::path env_path(const char* name) {
    const char* value = std::getenv(name);
    return value ? path_from_utf8(value) : fs::path();
}
#endif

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
    fs::path home = env_path("HOME");
    if (!home.empty()) {
        return home;
    }
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::string buffer(size > 0 ? static_cast<std::size_t>(size) : 16384, '\0');
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir) {
        return path_from_utf8(found->pw_dir);
    }
    return {};
#endif
}

// The folder the state would live in before any creation; empty when the home folder is
// needed but unknown.
fs::path config_base(const UserStateEnv& env) {
    if (env.platform.starts_with("win")) {
        if (!env.appdata.empty()) {
            return env.appdata;
        }
        return env.home.empty() ? fs::path() : env.home / "AppData" / "Roaming";
    }
    if (env.platform == "darwin") {
        return env.home.empty() ? fs::path() : env.home / "Library" / "Application Support";
    }
    if (!env.xdg_config_home.empty()) {
        return env.xdg_config_home;
    }
    return env.home.empty() ? fs::path() : env.home / ".config";
}

// A file descriptor closed on scope exit.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() { close(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    // Closes now so that a failing close (delayed write errors) can be seen.
    bool close() {
        if (fd_ < 0) {
            return true;
        }
#ifdef _WIN32
        const bool ok = ::_close(fd_) == 0;
#else
        const bool ok = ::close(fd_) == 0;
#endif
        fd_ = -1;
        return ok;
    }

private:
    int fd_;
};

// Removes the temporary file on every path that does not rename it into place.
class TempFileGuard {
public:
    explicit TempFileGuard(fs::path path) : path_(std::move(path)) {}
    ~TempFileGuard() {
        if (armed_) {
            std::error_code ec;
            fs::remove(path_, ec);
        }
    }
    TempFileGuard(const TempFileGuard&) = delete;
    TempFileGuard& operator=(const TempFileGuard&) = delete;
    void release() { armed_ = false; }

private:
    fs::path path_;
    bool armed_ = true;
};

int open_exclusive(const fs::path& path) {
#ifdef _WIN32
    return ::_wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
#else
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
#endif
}

bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
#ifdef _WIN32
        const int chunk = static_cast<int>(std::min<std::size_t>(bytes.size(), 1u << 30));
        const int n = ::_write(fd, bytes.data(), static_cast<unsigned>(chunk));
#else
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
#endif
        if (n <= 0) {
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

bool sync_to_disk(int fd) {
#ifdef _WIN32
    return ::_commit(fd) == 0;
#else
    return ::fsync(fd) == 0;
#endif
}

// Gives the new file the permission bits of the file it replaces (a user who made the file
// private keeps it private); a new file keeps the default mode.
bool keep_mode_of(const fs::path& existing, int fd) {
#ifndef _WIN32
    struct stat old {};
    if (::stat(existing.c_str(), &old) != 0) {
        return errno == ENOENT;
    }
    return ::fchmod(fd, old.st_mode & 07777) == 0;
#else
    (void)existing;
    (void)fd;
    return true;
#endif
}

// Makes the rename itself durable; a failure here does not undo a completed rename, so it is
// not reported.
void sync_folder(const fs::path& folder) {
#ifndef _WIN32
    Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.valid()) {
        ::fsync(dir.get());
    }
#else
    (void)folder;
#endif
}

// Replaces `target` with `bytes` through a temporary file in the same folder, so readers and
// crashes see the old content or the new one and nothing in between.
bool replace_file_atomically(const fs::path& target, std::string_view bytes) {
    std::error_code ec;
    fs::path real = target;
    // Write through a symbolic link rather than replacing the link itself.
    if (fs::is_symlink(target, ec)) {
        real = fs::weakly_canonical(target, ec);
        if (ec || real.empty()) {
            return false;
        }
    }
    const fs::path folder = real.parent_path().empty() ? fs::path(".") : real.parent_path();

    std::random_device random;
    for (int attempt = 0; attempt < 16; ++attempt) {
        char suffix[32];
        const auto end = std::to_chars(suffix, suffix + sizeof suffix, random(), 16).ptr;
        fs::path temp =
            folder / (path_to_utf8(real.filename()) + ".tmp-" + std::string(suffix, end));
        Fd fd(open_exclusive(temp));
        if (!fd.valid()) {
            if (errno == EEXIST) {
                continue;
            }
            return false;
        }
        TempFileGuard guard(temp);
        if (!keep_mode_of(real, fd.get()) || !write_all(fd.get(), bytes) ||
            !sync_to_disk(fd.get()) || !fd.close()) {
            return false;
        }
        fs::rename(temp, real, ec);
        if (ec) {
            return false;
        }
        guard.release();
        sync_folder(folder);
        return true;
    }
    return false;
}

// Reads a decimal integer the way a scripting language's int() reads a text: white space
// around it, an optional sign, digits. Values beyond the range saturate (they can never equal
// the notice version anyway).
long long integer_from_text(std::string_view text) {
    text = trim_ascii(text);
    if (text.empty()) {
        throw std::runtime_error("notice_version is an empty text");
    }
    bool negative = false;
    if (text.front() == '+' || text.front() == '-') {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) {
        throw std::runtime_error("notice_version is not an integer text");
    }
    unsigned long long magnitude = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
    (void)ptr;
    if (ec == std::errc::result_out_of_range || magnitude > LLONG_MAX) {
        return negative ? LLONG_MIN : LLONG_MAX;
    }
    const auto value = static_cast<long long>(magnitude);
    return negative ? -value : value;
}

std::string local_time_text(std::time_t when) {
    std::tm parts{};
#ifdef _WIN32
    ::localtime_s(&parts, &when);
#else
    ::localtime_r(&when, &parts);
#endif
    char buffer[64];
    const std::size_t n = std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S", &parts);
    return std::string(buffer, n);
}

// Whether `value` is nested at most MAX_STATE_DEPTH deep. Walks with its own stack, so any
// depth can be measured.
bool within_state_depth(const ordered_json& value) {
    std::vector<std::pair<const ordered_json*, int>> pending{{&value, 1}};
    while (!pending.empty()) {
        const auto [node, depth] = pending.back();
        pending.pop_back();
        if (!node->is_structured()) {
            continue;
        }
        if (depth > MAX_STATE_DEPTH) {
            return false;
        }
        for (const auto& child : *node) {
            pending.emplace_back(&child, depth + 1);
        }
    }
    return true;
}

}  // namespace

UserStateEnv UserStateEnv::from_process() {
    UserStateEnv env;
#if defined(_WIN32)
    env.platform = "win32";
    env.appdata = env_path(L"APPDATA");
    env.xdg_config_home = env_path(L"XDG_CONFIG_HOME");
#else
#if defined(__APPLE__)
    env.platform = "darwin";
#else
    env.platform = "linux";
#endif
    env.appdata = env_path("APPDATA");
    env.xdg_config_home = env_path("XDG_CONFIG_HOME");
#endif
    env.home = home_folder();
    env.program_dir = vt::program_dir();
    return env;
}

fs::path get_user_config_dir(const UserStateEnv& env) {
    const fs::path base = config_base(env);
    if (!base.empty()) {
        const fs::path dir = base / "veltaro" / "video_timestamp_add";
        std::error_code ec;
        fs::create_directories(dir, ec);
        if (!ec && fs::is_directory(dir, ec)) {
            return dir;
        }
    }
    return env.program_dir.empty() ? fs::path(".") : env.program_dir;
}

fs::path get_user_state_path(const UserStateEnv& env) {
    return get_user_config_dir(env) / STATE_FILE_NAME;
}

ordered_json load_user_state(const UserStateEnv& env) {
    const fs::path path = get_user_state_path(env);
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) {
        return ordered_json::object();
    }
    std::ifstream in(path, std::ios::binary);
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (!in.good() && !in.eof()) {
        return ordered_json::object();
    }
    // The parser itself keeps its own stack, but copying and writing a value recurse once per
    // level, so a value nested past the bound is cut off while parsing (never built) and the
    // whole file then counts as broken.
    bool too_deep = false;
    const ordered_json::parser_callback_t refuse_deep =
        [&too_deep](int depth, ordered_json::parse_event_t event, ordered_json&) {
            const bool opens = event == ordered_json::parse_event_t::object_start ||
                               event == ordered_json::parse_event_t::array_start;
            // `depth` counts the containers around the one that opens here.
            if (opens && depth >= MAX_STATE_DEPTH) {
                too_deep = true;
                return false;
            }
            return true;
        };
    ordered_json parsed = ordered_json::parse(bytes, refuse_deep, /*allow_exceptions=*/false);
    if (parsed.is_discarded() || too_deep) {
        return ordered_json::object();
    }
    return parsed;
}

bool save_user_state(const ordered_json& state, const UserStateEnv& env) {
    try {
        if (!within_state_depth(state)) {
            return false;
        }
        // dump() keeps non-ASCII characters as UTF-8 unless asked to escape them.
        const std::string text = state.dump(2);
        return replace_file_atomically(get_user_state_path(env), text);
    } catch (...) {
        return false;
    }
}

bool write_file_atomically(const fs::path& target, std::string_view bytes) {
    try {
        return replace_file_atomically(target, bytes);
    } catch (...) {
        return false;
    }
}

bool json_truthy(const ordered_json& value) {
    switch (value.type()) {
        case ordered_json::value_t::null:
        case ordered_json::value_t::discarded:
            return false;
        case ordered_json::value_t::boolean:
            return value.get<bool>();
        case ordered_json::value_t::number_integer:
            return value.get<std::int64_t>() != 0;
        case ordered_json::value_t::number_unsigned:
            return value.get<std::uint64_t>() != 0;
        case ordered_json::value_t::number_float:
            return value.get<double>() != 0.0;
        case ordered_json::value_t::string:
            return !value.get_ref<const std::string&>().empty();
        case ordered_json::value_t::binary:
            return !value.get_binary().empty();
        case ordered_json::value_t::array:
        case ordered_json::value_t::object:
            return !value.empty();
    }
    return false;
}

long long notice_version_of(const ordered_json& state) {
    if (!state.is_object()) {
        throw std::runtime_error("user state is not a JSON object");
    }
    const auto it = state.find("notice_version");
    if (it == state.end()) {
        return 0;
    }
    const ordered_json& v = *it;
    switch (v.type()) {
        case ordered_json::value_t::boolean:
            return v.get<bool>() ? 1 : 0;
        case ordered_json::value_t::number_integer:
            return v.get<std::int64_t>();
        case ordered_json::value_t::number_unsigned: {
            const auto u = v.get<std::uint64_t>();
            return u > static_cast<std::uint64_t>(LLONG_MAX) ? LLONG_MAX
                                                             : static_cast<long long>(u);
        }
        case ordered_json::value_t::number_float: {
            const double d = std::trunc(v.get<double>());
            if (!std::isfinite(d)) {
                throw std::runtime_error("notice_version is not a finite number");
            }
            if (d >= 9.2e18 || d <= -9.2e18) {
                return d > 0 ? LLONG_MAX : LLONG_MIN;
            }
            return static_cast<long long>(d);
        }
        case ordered_json::value_t::string:
            return integer_from_text(v.get_ref<const std::string&>());
        default:
            throw std::runtime_error("notice_version is not a number");
    }
}

bool is_notice_accepted(const UserStateEnv& env) {
    const ordered_json state = load_user_state(env);
    if (!state.is_object()) {
        throw std::runtime_error("user state is not a JSON object");
    }
    const auto accepted = state.find("notice_accepted");
    if (accepted == state.end() || !json_truthy(*accepted)) {
        return false;
    }
    return notice_version_of(state) == NOTICE_VERSION;
}

bool set_notice_accepted(const UserStateEnv& env) {
    ordered_json state = load_user_state(env);
    if (!state.is_object()) {
        throw std::runtime_error("user state is not a JSON object");
    }
    // Set in this order so that keys new to the file are appended in this order.
    state["notice_version"] = NOTICE_VERSION;
    state["notice_accepted"] = true;
    state["accepted_at"] = local_time_text(std::time(nullptr));
    return save_user_state(state, env);
}

}  // namespace vt
