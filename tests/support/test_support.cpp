#include "tests/support/test_support.hpp"

#include <thread>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <random>
#include <sstream>

#include "base/paths.hpp"

#ifdef _WIN32
#include <process.h>
#include <stdlib.h>
#include <windows.h>
#else
#include <signal.h>
#ifdef __linux__
#include <sched.h>
#include <sys/mount.h>
#endif
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "base/files.hpp"
#include "ffmpeg/ffmpeg_locator.hpp"
#include "process/child_process.hpp"

namespace vt::test {

TempDir::TempDir() {
    static std::atomic<int> counter{0};
    std::random_device rd;
    std::ostringstream name;
#ifdef _WIN32
    const int pid = ::_getpid();
#else
    const int pid = ::getpid();
#endif
    name << "vt_test_" << pid << "_" << counter++ << "_" << rd();
    path_ = std::filesystem::temp_directory_path() / name.str();
    std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

namespace {

#ifdef _WIN32
// The C runtime keeps a narrow (ANSI code page) and a wide copy of the environment; setting the
// wide one keeps a UTF-8 value's characters and updates both.
std::optional<std::string> get_env(const std::string& name) {
    if (const wchar_t* v = ::_wgetenv(path_from_utf8(name).c_str())) {
        return path_to_utf8(std::filesystem::path(v));
    }
    return std::nullopt;
}
void set_env(const std::string& name, const std::optional<std::string>& value) {
    // An empty value removes the variable, as on Windows it cannot be set empty.
    ::_wputenv_s(path_from_utf8(name).c_str(), value ? path_from_utf8(*value).c_str() : L"");
}
#else
std::optional<std::string> get_env(const std::string& name) {
    if (const char* v = std::getenv(name.c_str())) {
        return std::string(v);
    }
    return std::nullopt;
}
void set_env(const std::string& name, const std::optional<std::string>& value) {
    if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
    } else {
        ::unsetenv(name.c_str());
    }
}
#endif

}  // namespace

ScopedEnv::ScopedEnv(std::string name, const std::optional<std::string>& value)
    : name_(std::move(name)), old_(get_env(name_)) {
    set_env(name_, value);
}

ScopedEnv::~ScopedEnv() {
    set_env(name_, old_);
}

namespace {
// The fonts of the Debian packages, under VT_TEST_FONT_DIR when it is set (a Windows build run
// under Wine is given the folder as Wine sees it), else /usr/share/fonts.
std::filesystem::path installed_font(const char* relative) {
    const auto dir = get_env("VT_TEST_FONT_DIR").value_or("/usr/share/fonts");
    const auto p = path_from_utf8(dir) / path_from_utf8(relative);
    if (!std::filesystem::is_regular_file(p)) {
        ADD_FAILURE() << "font missing: " << p << " (install the Debian font packages)";
        return {};
    }
    return p;
}
}  // namespace

std::filesystem::path dejavu_sans() {
    return installed_font("truetype/dejavu/DejaVuSans.ttf");
}

std::filesystem::path noto_sans_cjk() {
    return installed_font("opentype/noto/NotoSansCJK-Regular.ttc");
}

namespace {

// argv with its program looked up on the search path when it names no folder; empty (and the
// test failed) when it is not found.
std::vector<std::string> resolved(const std::vector<std::string>& argv) {
    std::vector<std::string> args = argv;
    if (args.empty()) {
        ADD_FAILURE() << "no program to run";
        return {};
    }
    if (args[0].find_first_of("/\\") == std::string::npos) {
        const auto found = find_on_search_path(args[0], env_utf8("PATH").value_or(""));
        if (found.empty()) {
            ADD_FAILURE() << args[0] << " not found on the search path (install ffmpeg)";
            return {};
        }
        args[0] = path_to_utf8(found);
    }
    return args;
}

}  // namespace

ProgramRun run_capturing(const std::vector<std::string>& argv) {
    ProgramRun run;
    const auto args = resolved(argv);
    if (args.empty()) {
        return run;
    }
    ChildOptions options;
    options.pipe_stdin = false;
    options.capture_stdout = true;
    options.capture_stderr = true;
    options.capture_limit = 64 << 20;
    // Hidden, as the jobs start FFmpeg.
    options.launch = hidden_window_launch_options();
    try {
        ChildProcess child(args, options);
        run.status = child.wait();
        run.output = child.stdout_text();
        run.error_output = child.stderr_text();
    } catch (const std::exception& e) {
        ADD_FAILURE() << "cannot run " << args[0] << ": " << e.what();
    }
    return run;
}

int run_program(const std::vector<std::string>& argv) {
    const ProgramRun run = run_capturing(argv);
    std::cerr << run.error_output;
    return run.status;
}

std::string program_output(const std::vector<std::string>& argv) {
    const ProgramRun run = run_capturing(argv);
    EXPECT_EQ(run.status, 0) << (argv.empty() ? "" : argv[0]) << " failed: " << run.error_output;
    return run.output;
}

bool run_ffmpeg(const std::vector<std::string>& args) {
    const std::filesystem::path given = env_path("VT_TEST_FFMPEG_EXE");
    std::vector<std::string> argv = {given.empty() ? std::string("ffmpeg") : path_to_utf8(given),
                                     "-y", "-hide_banner", "-loglevel", "error"};
    argv.insert(argv.end(), args.begin(), args.end());
    const int rc = run_program(argv);
    if (rc != 0) {
        std::string line;
        for (const auto& a : argv) {
            line += a + " ";
        }
        ADD_FAILURE() << "ffmpeg failed (exit " << rc << "): " << line;
        return false;
    }
    return true;
}

std::string ffprobe_text(const std::vector<std::string>& args) {
    TempDir dir;
    const auto out = dir / "report.txt";
    std::vector<std::string> argv = {"ffprobe", "-v", "error"};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.insert(argv.end(), {"-o", path_to_utf8(out)});
    if (const int rc = run_program(argv); rc != 0) {
        ADD_FAILURE() << "ffprobe failed (exit " << rc << ")";
        return {};
    }
    std::ifstream in(out, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

#ifdef __linux__
SmallDisk::SmallDisk(const std::filesystem::path& folder, std::size_t bytes) : folder_(folder) {
    // A program with more than one thread (one under ThreadSanitizer, say) cannot have a mount
    // namespace of its own: the disk is then mounted in the machine's, and the destructor takes
    // it away again.
    static const bool private_mounts = [] {
        return ::unshare(CLONE_NEWNS) == 0 &&
               // Nothing mounted from here on reaches the machine's own view of its disks.
               ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    }();
    (void)private_mounts;
    std::filesystem::create_directories(folder);
    const std::string options = "size=" + std::to_string(bytes);
    if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) != 0) {
        ADD_FAILURE() << "cannot mount a small disk at " << folder << ": " << std::strerror(errno);
        return;
    }
    mounted_ = true;
}

SmallDisk::~SmallDisk() {
    if (mounted_) {
        ::umount2(folder_.c_str(), MNT_DETACH);
    }
}
#endif

bool process_gone(long pid) {
#ifdef _WIN32
    HANDLE h = ::OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
    if (!h) {
        return true;
    }
    const bool gone = ::WaitForSingleObject(h, 0) != WAIT_TIMEOUT;
    ::CloseHandle(h);
    return gone;
#else
    // An ended process stays a zombie until its parent (or, for an orphan, the system's first
    // process) collects it: its state letter says so.
    if (const auto stat = read_file("/proc/" + std::to_string(pid) + "/stat")) {
        const auto close = stat->rfind(')');
        return close != std::string::npos && close + 2 < stat->size() &&
               ((*stat)[close + 2] == 'Z' || (*stat)[close + 2] == 'X');
    }
    return ::kill(static_cast<pid_t>(pid), 0) != 0;
#endif
}

#ifndef _WIN32
std::string as_ordinary_user(const std::function<std::string()>& work) {
    int report[2];
    if (::pipe(report) != 0) {
        ADD_FAILURE() << "pipe failed";
        return {};
    }
    const pid_t child = ::fork();
    if (child < 0) {
        ADD_FAILURE() << "fork failed";
        ::close(report[0]);
        ::close(report[1]);
        return {};
    }
    if (child == 0) {
        ::close(report[0]);
        std::string text = ::setgid(65534) != 0 || ::setuid(65534) != 0 ? "setuid failed" : work();
        for (std::size_t at = 0; at < text.size();) {
            const ssize_t n = ::write(report[1], text.data() + at, text.size() - at);
            if (n <= 0) {
                break;
            }
            at += static_cast<std::size_t>(n);
        }
        ::_exit(0);
    }
    ::close(report[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(report[0], buffer, sizeof buffer)) > 0;) {
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(report[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return text;
}
#endif

}  // namespace vt::test
