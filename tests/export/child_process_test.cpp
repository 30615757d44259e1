/*
 * Runs small shell scripts as real processes through ChildProcess and checks what the parent sees:
 * exit codes, captured output, write errors and the effect of signals. A test starts a child, may
 * write to its input and close it, and then waits; the output is read after that, except where a
 * test needs a sign that the child is ready. A child ended by a signal reports the negative signal
 * number. The final test covers the cleaning of raw bytes into UTF-8 text.
 */
#include "export/child_process.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <fstream>

#include "base/paths.hpp"
#include "tests/support/test_support.hpp"

namespace vt {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class ChildProcessTest : public ::testing::Test {
protected:
    // A fake program: a shell script with the given body.
    std::string script(const std::string& name, const std::string& body) {
        const auto p = dir_ / name;
        // The temporary stream closes here, before the script is started: Linux refuses to execute
        // a file that is still open for writing.
        std::ofstream(p) << "#!/bin/sh\n" << body << "\n";
        ::chmod(p.c_str(), 0755);
        return path_to_utf8(p);
    }

    // Outlives the children, which are locals of the test bodies, so a script isn't deleted while
    // its shell may still be reading it.
    test::TempDir dir_;
};

TEST_F(ChildProcessTest, ExitCodeAndErrorOutputAreReported) {
    // The argument must arrive as one $1, spaces included. Standard output is captured only on
    // request; the error output is there without asking.
    ChildProcess child({script("fail", "echo \"bad: $1\" >&2; echo out; exit 1"), "arg with space"},
                       ChildOptions{.capture_stdout = true});
    child.close_stdin();
    EXPECT_EQ(child.wait(), 1);
    EXPECT_EQ(child.exit_status(), 1);
    EXPECT_EQ(child.stderr_text(), "bad: arg with space\n");
    EXPECT_EQ(child.stdout_text(), "out\n");
    EXPECT_FALSE(child.running());
}

TEST_F(ChildProcessTest, EarlyExitWhileWritingIsABrokenPipeNotACrash) {
    ChildProcess child({script("early", "head -c 1000 >/dev/null; echo gave up >&2; exit 3")},
                       ChildOptions{.stdin_pipe_size = 1 << 20});
    const std::vector<char> chunk(1 << 20, 'x');
    std::error_code error;
    // The first writes may succeed, as the pipe holds data nobody has read. Once it is full a
    // write blocks until the child exits, and then fails. The bound of 64 MiB ends the loop if no
    // error ever comes.
    for (int i = 0; i < 64 && !error; ++i) {
        error = child.write_stdin(chunk.data(), chunk.size());
    }
    EXPECT_EQ(error, std::errc::broken_pipe);
    // A later write reports the same, and the process is still alive to check it.
    EXPECT_EQ(child.write_stdin(chunk.data(), 10), std::errc::broken_pipe);
    child.close_stdin();
    // After our own close the error is a different one, which tells a closed input from a child
    // that has gone.
    EXPECT_EQ(child.write_stdin(chunk.data(), 10), std::errc::bad_file_descriptor);
    EXPECT_EQ(child.wait(), 3);
    EXPECT_EQ(child.stderr_text(), "gave up\n");
}

TEST_F(ChildProcessTest, ChattyChildNeverStallsTheWriter) {
    // The child fills its error pipe before reading any input: without a collector running
    // while we write, both sides would block for ever.
    ChildProcess child({script("chatty",
                               "head -c 600000 /dev/zero | tr '\\0' e >&2; "
                               "wc -c")},
                       ChildOptions{.capture_stdout = true});
    const std::vector<char> data(3 << 20, 'y');
    EXPECT_FALSE(child.write_stdin(data.data(), data.size()));
    // wc counts until end of input, so without this close the wait would never return.
    child.close_stdin();
    EXPECT_EQ(child.wait(), 0);
    EXPECT_EQ(child.stderr_text(), std::string(600000, 'e'));
    // stol skips the leading spaces that some versions of wc print before the count.
    EXPECT_EQ(std::stol(child.stdout_text()), 3 << 20);
}

TEST_F(ChildProcessTest, CapturedOutputKeepsHeadAndTailWithinTheLimit) {
    // The script writes 5 + 100000 + 5 bytes against a limit of 1000, so the middle has to go.
    ChildProcess child(
        {script("long", "echo HEAD >&2; head -c 100000 /dev/zero | tr '\\0' m >&2; echo TAIL >&2")},
        ChildOptions{.pipe_stdin = false, .capture_limit = 1000});
    EXPECT_EQ(child.wait(), 0);
    const auto text = child.stderr_text();
    EXPECT_EQ(text.rfind("HEAD\nmmm", 0), 0u);
    EXPECT_EQ(text.substr(text.size() - 9), "mmmmTAIL\n");
    EXPECT_NE(text.find("[...]"), std::string::npos);
    // The 100 bytes above the limit leave room for the note that marks the gap.
    EXPECT_LE(text.size(), 1100u);
}

TEST_F(ChildProcessTest, TerminateKillAndWaitFor) {
    // exec puts sleep in the shell's place, so the signal hits the sleeping process itself and no
    // orphan is left behind.
    ChildProcess child({script("sleeper", "exec sleep 30")}, ChildOptions{});
    EXPECT_EQ(child.wait_for(50ms), std::nullopt);
    EXPECT_TRUE(child.running());
    child.terminate();
    EXPECT_EQ(child.wait_for(10s), -SIGTERM);

    ChildProcess stubborn({script("stubborn", "trap '' TERM; echo ready; exec sleep 30")},
                          ChildOptions{.capture_stdout = true});
    // Waits until the trap is set; a SIGTERM sent earlier would end the shell. An ignored signal
    // stays ignored across exec, so sleep withstands it too.
    while (stubborn.stdout_text().empty()) {
        std::this_thread::sleep_for(5ms);
    }
    stubborn.terminate();
    EXPECT_EQ(stubborn.wait_for(200ms), std::nullopt);
    stubborn.kill();
    EXPECT_EQ(stubborn.wait(), -SIGKILL);
}

TEST_F(ChildProcessTest, BlockedSignalsOfTheParentDoNotReachTheChild) {
    sigset_t term, old;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    // A signal mask is inherited through fork and exec, so the child is started while SIGTERM is
    // blocked. If the child kept that mask, the signal would stay pending and sleep would run its
    // full 30 seconds.
    pthread_sigmask(SIG_BLOCK, &term, &old);
    ChildProcess child({script("sleeper", "exec sleep 30")}, ChildOptions{});
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    child.terminate();
    EXPECT_EQ(child.wait(), -SIGTERM);
}

TEST_F(ChildProcessTest, GrandchildHoldingTheErrorPipeDoesNotHoldUpWait) {
    // The background sleep inherits both output pipes, so they don't reach end of file when the
    // shell exits. It prints its process id so that the test can end it.
    ChildProcess child({script("forks", "sleep 30 & echo $!; echo done >&2; exit 0")},
                       ChildOptions{.capture_stdout = true});
    EXPECT_EQ(child.wait(), 0);
    EXPECT_EQ(child.stderr_text(), "done\n");
    ::kill(std::stoi(child.stdout_text()), SIGKILL);
}

TEST_F(ChildProcessTest, DestructorEndsARunningChild) {
    pid_t pid = -1;
    {
        ChildProcess child({script("sleeper", "exec sleep 30")}, ChildOptions{});
        pid = child.pid();
        ASSERT_GT(pid, 0);
    }
    // Signal 0 only asks whether the process exists. A zombie would still be found, so -1 shows
    // that the child was reaped as well as ended.
    EXPECT_EQ(::kill(pid, 0), -1);
}

TEST_F(ChildProcessTest, ChildReapedBySystemIsAnErrorNotACrash) {
    // With SIGCHLD ignored the system reaps children itself, and waiting for one fails.
    struct sigaction ignore {};
    struct sigaction old {};
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(::sigaction(SIGCHLD, &ignore, &old), 0);
    // Both ways of waiting must report the lost status, and neither may make one up.
    for (const bool timed : {false, true}) {
        SCOPED_TRACE(timed ? "wait_for" : "wait");
        ChildProcess child({script("quick", "echo gone >&2; exit 3")}, ChildOptions{});
        child.close_stdin();
        if (timed) {
            EXPECT_THROW(child.wait_for(10s), std::system_error);
        } else {
            EXPECT_THROW(child.wait(), std::system_error);
        }
        EXPECT_EQ(child.exit_status(), std::nullopt);
        EXPECT_FALSE(child.running());
        // The output is still collected in full, though the wait itself failed.
        EXPECT_EQ(child.stderr_text(), "gone\n");
    }
    ::sigaction(SIGCHLD, &old, nullptr);
}

TEST_F(ChildProcessTest, MissingOrNonExecutableProgramThrows) {
    EXPECT_THROW(ChildProcess({path_to_utf8(dir_ / "missing")}, ChildOptions{}), std::system_error);
    // Written without script(), which would make it executable.
    const auto p = dir_ / "plain";
    std::ofstream(p) << "#!/bin/sh\n";
    EXPECT_THROW(ChildProcess({path_to_utf8(p)}, ChildOptions{}), std::system_error);
}

TEST(CleanUtf8Text, DropsUndecodableBytesAndTrims) {
    // The bytes ff and fe never occur in UTF-8, and e9 94 is the start of a three-byte character
    // cut short. The space inside the text stays.
    EXPECT_EQ(clean_utf8_text("  \nError 错误\xff\xfe!\xe9\x94 \r\n"), "Error 错误!");
    EXPECT_EQ(clean_utf8_text("\xc0\xafok\xed\xa0\x80"), "ok");  // overlong, surrogate
    EXPECT_EQ(clean_utf8_text(" \t\n"), "");
}

}  // namespace
}  // namespace vt
