#include "process/child_process.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "base/paths.hpp"
#include "process/child_command_line.hpp"
#include "tests/support/test_support.hpp"

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <sys/stat.h>
#endif

namespace vt {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

#ifdef _WIN32
constexpr int TERMINATED_STATUS = TERMINATED_EXIT_CODE;
constexpr int KILLED_STATUS = KILLED_EXIT_CODE;
#else
constexpr int TERMINATED_STATUS = -SIGTERM;
constexpr int KILLED_STATUS = -SIGKILL;
#endif

// The helper program built beside the test program (tests/process/child_helper.cpp).
std::string helper() {
    return path_to_utf8(program_dir() / CHILD_HELPER_NAME);
}

bool process_alive(long pid) {
    return !test::process_gone(pid);
}

void end_process(long pid) {
#ifdef _WIN32
    if (HANDLE h = ::OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(pid))) {
        ::TerminateProcess(h, 1);
        ::CloseHandle(h);
    }
#else
    ::kill(static_cast<pid_t>(pid), SIGKILL);
#endif
}

std::vector<std::string> split_at_nul(const std::string& text) {
    std::vector<std::string> parts;
    std::size_t begin = 0;
    for (std::size_t end; (end = text.find('\0', begin)) != std::string::npos; begin = end + 1) {
        parts.push_back(text.substr(begin, end - begin));
    }
    return parts;
}

class ChildProcessTest : public ::testing::Test {
protected:
    test::TempDir dir_;
};

TEST_F(ChildProcessTest, ExitCodeAndErrorOutputAreReported) {
    ChildProcess child({helper(), "fail", "1", "arg with space"},
                       ChildOptions{.capture_stdout = true});
    child.close_stdin();
    EXPECT_EQ(child.wait(), 1);
    EXPECT_EQ(child.exit_status(), 1);
    EXPECT_EQ(child.stderr_text(), "bad: arg with space\n");
    EXPECT_EQ(child.stdout_text(), "out\n");
    EXPECT_FALSE(child.running());
}

// Every argument arrives as it was given, also where a command line must quote it (Windows).
TEST_F(ChildProcessTest, ArgumentsArriveUnchanged) {
    const std::vector<std::string> args = {
        "plain",
        "with space",
        "",
        "tab\there",
        "quote\"inside",
        "\"quoted\"",
        "back\\slash",
        "trailing\\",
        "trailing space\\",
        "two\\\\\"quote",
        "视频 1.mkv",
        "C:\\用户\\视频 文件夹\\",
        "-filter_complex",
        "[0:v]pad=ceil(iw/2)*2:ceil(ih/2)*2[v];[v]format=yuv420p",
        "%1 ^& | < > $HOME",
    };
    std::vector<std::string> argv = {helper(), "args"};
    argv.insert(argv.end(), args.begin(), args.end());
    ChildProcess child(argv, ChildOptions{.pipe_stdin = false, .capture_stdout = true});
    ASSERT_EQ(child.wait(), 0) << child.stderr_text();
    EXPECT_EQ(split_at_nul(child.stdout_text()), args);
}

// A program in a folder with a Chinese name and a space is started by its path.
TEST_F(ChildProcessTest, ProgramInAChineseFolderStarts) {
    const fs::path folder = dir_.path() / path_from_utf8("子进程 测试");
    fs::create_directories(folder);
    const fs::path copy = folder / path_from_utf8(CHILD_HELPER_NAME);
    fs::copy_file(path_from_utf8(helper()), copy);
#ifndef _WIN32
    fs::permissions(copy, fs::perms::owner_exec, fs::perm_options::add);
#endif
    ChildProcess child({path_to_utf8(copy), "fail", "4", "中文"}, ChildOptions{});
    child.close_stdin();
    EXPECT_EQ(child.wait(), 4);
    EXPECT_EQ(child.stderr_text(), "bad: 中文\n");
}

TEST_F(ChildProcessTest, HiddenWindowLaunchOptionsStartTheChild) {
    ChildOptions options{.pipe_stdin = false, .capture_stdout = true};
    options.launch = hidden_window_launch_options();
    ChildProcess child({helper(), "args", "hidden"}, options);
    EXPECT_EQ(child.wait(), 0);
    EXPECT_EQ(split_at_nul(child.stdout_text()), std::vector<std::string>{"hidden"});
}

TEST_F(ChildProcessTest, EarlyExitWhileWritingIsABrokenPipeNotACrash) {
    ChildProcess child({helper(), "give-up", "1000", "3"},
                       ChildOptions{.stdin_pipe_size = 1 << 20});
    const std::vector<char> chunk(1 << 20, 'x');
    std::error_code error;
    for (int i = 0; i < 64 && !error; ++i) {
        error = child.write_stdin(chunk.data(), chunk.size());
    }
    EXPECT_EQ(error, std::errc::broken_pipe);
    // A later write reports the same, and the process is still alive to check it.
    EXPECT_EQ(child.write_stdin(chunk.data(), 10), std::errc::broken_pipe);
    child.close_stdin();
    EXPECT_EQ(child.write_stdin(chunk.data(), 10), std::errc::bad_file_descriptor);
    EXPECT_EQ(child.wait(), 3);
    EXPECT_EQ(child.stderr_text(), "gave up\n");
}

TEST_F(ChildProcessTest, ChattyChildNeverStallsTheWriter) {
    // The child fills its error pipe before reading any input: without a collector running
    // while we write, both sides would block for ever.
    ChildProcess child({helper(), "chatty", "600000"}, ChildOptions{.capture_stdout = true});
    const std::vector<char> data(3 << 20, 'y');
    EXPECT_FALSE(child.write_stdin(data.data(), data.size()));
    child.close_stdin();
    EXPECT_EQ(child.wait(), 0);
    EXPECT_EQ(child.stderr_text(), std::string(600000, 'e'));
    EXPECT_EQ(std::stol(child.stdout_text()), 3 << 20);
}

TEST_F(ChildProcessTest, CapturedOutputKeepsHeadAndTailWithinTheLimit) {
    ChildProcess child({helper(), "long", "100000"},
                       ChildOptions{.pipe_stdin = false, .capture_limit = 1000});
    EXPECT_EQ(child.wait(), 0);
    const auto text = child.stderr_text();
    EXPECT_EQ(text.rfind("HEAD\nmmm", 0), 0u);
    EXPECT_EQ(text.substr(text.size() - 9), "mmmmTAIL\n");
    EXPECT_NE(text.find("[...]"), std::string::npos);
    EXPECT_LE(text.size(), 1100u);
}

TEST_F(ChildProcessTest, TerminateKillAndWaitFor) {
    ChildProcess child({helper(), "sleep"}, ChildOptions{});
    EXPECT_EQ(child.wait_for(50ms), std::nullopt);
    EXPECT_TRUE(child.running());
    child.terminate();
    EXPECT_EQ(child.wait_for(10s), TERMINATED_STATUS);

    ChildProcess stubborn({helper(), "stubborn"}, ChildOptions{.capture_stdout = true});
    // Its first line says it has set itself up to refuse; a minute is beyond any real start.
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (stubborn.stdout_text().empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(5ms);
    }
    ASSERT_FALSE(stubborn.stdout_text().empty()) << "the helper never said it was ready";
#ifndef _WIN32
    // Only POSIX has a request the child can refuse; on Windows terminate() ends it at once.
    stubborn.terminate();
    EXPECT_EQ(stubborn.wait_for(200ms), std::nullopt);
#endif
    stubborn.kill();
    EXPECT_EQ(stubborn.wait(), KILLED_STATUS);
}

TEST_F(ChildProcessTest, GrandchildHoldingTheErrorPipeDoesNotHoldUpWait) {
    ChildProcess child({helper(), "grandchild"}, ChildOptions{.capture_stdout = true});
    EXPECT_EQ(child.wait(), 0);
    EXPECT_EQ(child.stderr_text(), "done\n");
    const long grandchild = std::stol(child.stdout_text());
    EXPECT_TRUE(process_alive(grandchild));
    end_process(grandchild);
}

TEST_F(ChildProcessTest, DestructorEndsARunningChild) {
    long pid = -1;
    {
        ChildProcess child({helper(), "sleep"}, ChildOptions{});
        pid = child.pid();
        ASSERT_GT(pid, 0);
    }
    EXPECT_FALSE(process_alive(pid));
}

// However the program that started a child ends (killed outright, or asked to end and not
// cleaning up), the child ends with it: nothing is left running for good.
TEST_F(ChildProcessTest, ChildEndsWithTheProgramThatStartedIt) {
    struct Case {
        const char* how;
        void (ChildProcess::*end)() noexcept;
    };
    for (const Case& c :
         {Case{"kill", &ChildProcess::kill}, Case{"terminate", &ChildProcess::terminate}}) {
        SCOPED_TRACE(c.how);
        ChildProcess keeper({helper(), "keeper"}, ChildOptions{.capture_stdout = true});
        ASSERT_TRUE(test::wait_until(
            [&] { return keeper.stdout_text().find('\n') != std::string::npos; }, 10s))
            << "the helper never said its child's id";
        const long pid = std::stol(keeper.stdout_text());
        ASSERT_TRUE(process_alive(pid));
        (keeper.*c.end)();
        keeper.wait();
        EXPECT_TRUE(test::wait_until([&] { return test::process_gone(pid); }, 2s))
            << "the child outlived the program that started it";
        end_process(pid);
    }
}

TEST_F(ChildProcessTest, MissingOrNonExecutableProgramThrows) {
    EXPECT_THROW(ChildProcess({path_to_utf8(dir_ / "missing")}, ChildOptions{}), std::system_error);
    // A file that is no program: without the execute bit on POSIX, not an executable image on
    // Windows.
    const auto p = dir_ / "plain.exe";
    std::ofstream(p) << "#!/bin/sh\nnot a program\n";
    EXPECT_THROW(ChildProcess({path_to_utf8(p)}, ChildOptions{}), std::system_error);
}

#ifndef _WIN32
// Signals and the system reaping children by itself exist only on POSIX systems.
TEST_F(ChildProcessTest, BlockedSignalsOfTheParentDoNotReachTheChild) {
    sigset_t term, old;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &term, &old);
    ChildProcess child({helper(), "sleep"}, ChildOptions{});
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    child.terminate();
    EXPECT_EQ(child.wait(), -SIGTERM);
}

TEST_F(ChildProcessTest, ChildReapedBySystemIsAnErrorNotACrash) {
    // With SIGCHLD ignored the system reaps children itself, and waiting for one fails.
    struct sigaction ignore {};
    struct sigaction old {};
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(::sigaction(SIGCHLD, &ignore, &old), 0);
    for (const bool timed : {false, true}) {
        SCOPED_TRACE(timed ? "wait_for" : "wait");
        ChildProcess child({helper(), "fail", "3", "gone"}, ChildOptions{});
        child.close_stdin();
        if (timed) {
            EXPECT_THROW(child.wait_for(10s), std::system_error);
        } else {
            EXPECT_THROW(child.wait(), std::system_error);
        }
        EXPECT_EQ(child.exit_status(), std::nullopt);
        EXPECT_FALSE(child.running());
        EXPECT_EQ(child.stderr_text(), "bad: gone\n");
    }
    ::sigaction(SIGCHLD, &old, nullptr);
}
#endif

// The command line Windows gets, checked as text on every system; the round trip through a
// real child is ArgumentsArriveUnchanged.
TEST(WindowsCommandLine, QuotesOnlyWhatTheRuntimeWouldSplitOrUnescape) {
    struct Case {
        std::vector<std::string> argv;
        std::string line;
    };
    const Case cases[] = {
        {{"C:\\ffmpeg\\ffmpeg.exe", "-y"}, "C:\\ffmpeg\\ffmpeg.exe -y"},
        {{"C:\\Program Files\\ffmpeg.exe", ""}, "\"C:\\Program Files\\ffmpeg.exe\" \"\""},
        {{"a\\\\b", "a b\\\\"}, "a\\\\b \"a b\\\\\\\\\""},
        {{"say \"hi\""}, "\"say \\\"hi\\\"\""},
        {{"x\\\"y"}, "\"x\\\\\\\"y\""},
        {{"视频 1.mkv"}, "\"视频 1.mkv\""},
        {{"tab\tand\nline"}, "\"tab\tand\nline\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(windows_command_line(c.argv), c.line);
    }
}

TEST(CleanUtf8Text, DropsUndecodableBytesAndTrims) {
    EXPECT_EQ(clean_utf8_text("  \nError 错误\xff\xfe!\xe9\x94 \r\n"), "Error 错误!");
    EXPECT_EQ(clean_utf8_text("\xc0\xafok\xed\xa0\x80"), "ok");  // overlong, surrogate
    EXPECT_EQ(clean_utf8_text(" \t\n"), "");
}

}  // namespace
}  // namespace vt
