#pragma once
// Fixtures shared by the test programs.

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/clips.hpp"  // make_clip, kept here for the tests that include only this

namespace vt::test {

// A fresh, empty folder under the system temporary folder, removed when the object dies.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& name) const {
        return path_ / name;
    }

private:
    std::filesystem::path path_;
};

// Sets (or, with nothing, unsets) an environment variable for one scope and restores it after.
class ScopedEnv {
public:
    ScopedEnv(std::string name, const std::optional<std::string>& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

// Path of a font installed by the Debian packages the scripts install. Fails the calling test
// loudly (ADD_FAILURE and an empty path) when the file is missing.
std::filesystem::path dejavu_sans();    // fonts-dejavu-core: DejaVuSans.ttf
std::filesystem::path noto_sans_cjk();  // fonts-noto-cjk: NotoSansCJK-Regular.ttc

// ffprobe's report: runs "ffprobe -v error" with `args` and returns what it prints; fails the
// calling test (and returns "") when it fails.
std::string ffprobe_text(const std::vector<std::string>& args);

// A program's exit status (-1 when it could not be run) and what it wrote.
struct ProgramRun {
    int status = -1;
    std::string output;        // standard output
    std::string error_output;  // standard error
};

// The one way the tests run a program: directly (no shell), argv[0] looked up on the search
// path when it names no folder, hidden as the jobs start FFmpeg, to its end, with both output
// streams collected. Its status whatever it is; fails the test when it cannot start.
ProgramRun run_capturing(const std::vector<std::string>& argv);

// run_capturing's exit status; the error output goes to the test's log.
int run_program(const std::vector<std::string>& argv);

// run_capturing's standard output; fails the test when the program exits non-zero.
std::string program_output(const std::vector<std::string>& argv);

// Runs the FFmpeg program with `args` after "-y -hide_banner -loglevel error": the one named by
// VT_TEST_FFMPEG_EXE when it is set (a test run under Wine is given it by path, as Windows'
// child processes are started by path, not looked up), else "ffmpeg" on the search path. False,
// and the calling test failed with the whole command, when it does not exit with 0.
bool run_ffmpeg(const std::vector<std::string>& args);

#ifndef _WIN32
// Runs `work` in a forked copy of this process as the user and group nobody (65534), where file
// permissions count as they do for a user (they do not for root), and returns the text it gives
// back; "setuid failed" when the copy cannot become nobody. The copy has none of this process's
// other threads.
std::string as_ordinary_user(const std::function<std::string()>& work);
#endif

#ifdef __linux__
// A small file system of its own (tmpfs of `bytes` bytes) mounted at the new folder `folder` for
// the object's life, where a write meets a full disk. It is mounted in a mount namespace of this
// test program's own where one can be made (on first use, while the program has one thread),
// so nothing stays mounted on the machine even if the program dies; else in the machine's, and
// unmounted by the destructor. `mounted()` is false, with the reason added as a test failure,
// when the system does not allow it.
class SmallDisk {
public:
    SmallDisk(const std::filesystem::path& folder, std::size_t bytes);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    bool mounted() const { return mounted_; }

private:
    std::filesystem::path folder_;
    bool mounted_ = false;
};
#endif

// True when no running process has the id `pid`: it never was, it has ended, or it has ended
// and waits only to be collected by its parent.
bool process_gone(long pid);

// Waits until `condition` holds, looking every 10 ms, at most `limit`; whether it came to hold.
// For conditions another thread or process brings about (not for timing what this program does).
bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds limit);

}  // namespace vt::test
