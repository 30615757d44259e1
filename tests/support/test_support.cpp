#include "tests/support/test_support.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <random>
#include <sstream>

#include "base/paths.hpp"

#ifdef _WIN32
#include <process.h>
#include <stdlib.h>

#include "export/child_process.hpp"
#else
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;
#endif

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

#ifdef _WIN32
// Through the program's own child process; its error output is copied to the test's log.
int run_program(const std::vector<std::string>& argv) {
    try {
        ChildProcess child(argv, ChildOptions{.pipe_stdin = false});
        const int status = child.wait();
        std::cerr << child.stderr_text();
        return status;
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return -1;
    }
}
#else
int run_program(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const auto& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) {
        return -1;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
#endif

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

}  // namespace vt::test
