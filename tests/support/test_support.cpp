#include "tests/support/test_support.hpp"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>

extern char** environ;

namespace vt::test {

TempDir::TempDir() {
    static std::atomic<int> counter{0};
    std::random_device rd;
    std::ostringstream name;
    name << "vt_test_" << ::getpid() << "_" << counter++ << "_" << rd();
    path_ = std::filesystem::temp_directory_path() / name.str();
    std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

ScopedEnv::ScopedEnv(std::string name, const std::optional<std::string>& value)
    : name_(std::move(name)) {
    if (const char* old = std::getenv(name_.c_str())) {
        old_ = old;
    }
    if (value) {
        ::setenv(name_.c_str(), value->c_str(), 1);
    } else {
        ::unsetenv(name_.c_str());
    }
}

ScopedEnv::~ScopedEnv() {
    if (old_) {
        ::setenv(name_.c_str(), old_->c_str(), 1);
    } else {
        ::unsetenv(name_.c_str());
    }
}

namespace {
std::filesystem::path installed_font(const char* path) {
    std::filesystem::path p(path);
    if (!std::filesystem::is_regular_file(p)) {
        ADD_FAILURE() << "font missing: " << p << " (install the Debian font packages)";
        return {};
    }
    return p;
}
}  // namespace

std::filesystem::path dejavu_sans() {
    return installed_font("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
}

std::filesystem::path noto_sans_cjk() {
    return installed_font("/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc");
}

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

std::string ffprobe_text(const std::vector<std::string>& args) {
    TempDir dir;
    const auto out = dir / "report.txt";
    std::vector<std::string> argv = {"ffprobe", "-v", "error"};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.insert(argv.end(), {"-o", out.string()});
    if (const int rc = run_program(argv); rc != 0) {
        ADD_FAILURE() << "ffprobe failed (exit " << rc << ")";
        return {};
    }
    std::ifstream in(out, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace vt::test
