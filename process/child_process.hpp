#pragma once
// A child process started directly from an argument vector (never through a shell), with its
// standard input on a pipe and its output collected on a background thread. One contract for
// every system: what the systems share is in child_process.cpp, and each system's own part in
// its file, fork and exec on POSIX systems (child_process_posix.cpp), CreateProcessW on Windows
// (child_process_windows.cpp). The child never outlives this program, however the program ends
// (a crash, a kill, the task manager): on Linux the system kills it when the thread that started
// it ends (the parent-death signal), on Windows it runs in a job object that kills its processes
// when the program's last handle to it closes.

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "process/launch_options.hpp"

namespace vt {

struct ChildOptions {
    bool pipe_stdin = true;       // false: the child reads /dev/null (NUL on Windows)
    bool capture_stdout = false;  // false: the child's standard output goes to /dev/null
    bool capture_stderr = true;   // false: /dev/null
    // Asked-for capacity of the standard-input pipe in bytes (0: the system default). The
    // largest size the system grants, up to this, is used; a refusal is not an error. On
    // Windows the size is a hint to the pipe's buffer.
    std::size_t stdin_pipe_size = 0;
    // Most bytes kept of each captured stream: the first half and the last half are kept and
    // the middle is dropped, so a chatty child cannot fill memory.
    std::size_t capture_limit = 1 << 20;
    // Windows process-creation options (creation flags, the start-up record's show state);
    // the POSIX launcher has no console windows to hide and ignores them.
    LaunchOptions launch{};
};

// Owns one child process, its pipes and the thread that collects its output. The destructor
// closes the input, kills the child when it still runs, reaps it and joins the thread, so
// every path releases everything. Neither copyable nor movable.
// Thread use: one thread drives the object (write, close, wait, terminate); terminate() and
// kill() may also be called from another thread while a write blocks.
class ChildProcess {
public:
    // Starts argv[0] (a path; no search-path lookup) with the arguments argv[1..], all UTF-8.
    // POSIX: signals the parent blocks or ignores are reset for the child, and only the three
    // standard descriptors are passed on. Linux: the child is killed when the calling thread
    // ends, so the thread that starts a child keeps it to its end (as every job does). Windows: the
    // arguments reach the child as one UTF-16 command line quoted so that the C runtime's
    // parser (CommandLineToArgvW) gives them back unchanged; only the three standard handles
    // are inherited; the child starts suspended and runs once it is in the program's job
    // object. Throws std::system_error when the pipes cannot be made or the program cannot be
    // started (missing, not executable).
    ChildProcess(const std::vector<std::string>& argv, const ChildOptions& options);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // The child's process id.
    pid_t pid() const { return static_cast<pid_t>(pid_); }

    // Writes all `size` bytes to the child's standard input, blocking while the pipe is full.
    // Returns an empty error code on success; errc::broken_pipe when the child has closed its
    // input or exited (the process is never killed by SIGPIPE), errc::bad_file_descriptor when
    // the input is closed or was never piped, or the system's error.
    std::error_code write_stdin(const void* data, std::size_t size);

    // Granted capacity of the input pipe in bytes, 0 when unknown (always on Windows).
    std::size_t stdin_pipe_capacity() const { return stdin_capacity_; }

    // Closes the child's standard input (end of data). Idempotent, never fails.
    void close_stdin() noexcept;

    // Waits for the child to exit, without a time limit, then for its output to be collected.
    // Returns the exit status (see exit_status()). Throws std::system_error when the child
    // cannot be waited for, for example because SIGCHLD is ignored and the system has reaped
    // it by itself; its exit status is then unknown.
    int wait();

    // Waits at most `timeout`; the exit status when the child has exited, else nothing. Throws
    // as wait() does.
    std::optional<int> wait_for(std::chrono::milliseconds timeout);

    // True until the child has been reaped by wait() or wait_for(), or has been found gone
    // without an exit status.
    bool running();

    // Asks the child to end (SIGTERM) / ends it (SIGKILL). Nothing happens once it was reaped
    // or found gone. Windows has no request a console program without a console can receive,
    // so there both end the child at once (TerminateProcess), with TERMINATED_EXIT_CODE and
    // KILLED_EXIT_CODE as its exit status.
    void terminate() noexcept;
    void kill() noexcept;

    // True once terminate() or kill() was sent to the running child: an end by force is then
    // this program's own doing, not the system's or another program's.
    bool ended_by_owner() const {
        std::lock_guard lock(reap_mutex_);
        return ended_by_owner_;
    }

    // After wait: the exit code, or on POSIX minus the signal number when a signal ended the
    // child.
    std::optional<int> exit_status() const { return status_; }

    // The collected output. Complete once wait() or a successful wait_for() returned.
    std::string stderr_text() const;
    std::string stdout_text() const;

private:
    // One captured stream: its first half and its last half, within the capture limit.
    struct Capture {
        std::string head;
        std::string tail;
        bool truncated = false;
        void append(const char* data, std::size_t n, std::size_t limit);
        std::string text() const;
    };
    // The system's own part, defined by each platform's file (child_process_posix.cpp,
    // child_process_windows.cpp): the child's id and handles, which it closes when it goes.
    struct Platform;
    // Deletes the platform part where its type is known.
    struct PlatformDeleter {
        void operator()(Platform* platform) const noexcept;
    };

    // The platform's half. Reaps the child once it has exited, waiting up to `timeout` for
    // that (nothing: without a limit); true when there is nothing left to wait for (reaped, or
    // found gone with wait_error_ set). Throws std::system_error when the wait itself fails.
    bool reap(std::optional<std::chrono::milliseconds> timeout);
    // The collector thread's body: reads the captured streams until they end, or until the
    // child is gone and the pipes are drained.
    void collect_output();
    // Wakes the collector and joins it.
    void stop_collector() noexcept;

    // The shared half (child_process.cpp). Starts the collector when a stream is captured; when
    // the thread cannot start, ends and reaps the child and throws.
    void start_collector(bool capturing);
    int exit_status_or_throw() const;

    std::unique_ptr<Platform, PlatformDeleter> platform_;
    std::int64_t pid_ = -1;
    std::size_t stdin_capacity_ = 0;
    std::size_t capture_limit_ = 0;
    std::optional<int> status_;
    int wait_error_ = 0;  // errno of a wait that failed: the child is gone, its status unknown
    mutable std::mutex capture_mutex_;
    Capture err_;
    Capture out_;
    std::thread collector_;
    mutable std::mutex reap_mutex_;
    bool ended_by_owner_ = false;  // under reap_mutex_
};

// The exit status Windows reports for a child ended by terminate() or kill() (TerminateProcess
// with these codes), as a shell reports a child ended by SIGTERM or SIGKILL.
inline constexpr int TERMINATED_EXIT_CODE = 143;
inline constexpr int KILLED_EXIT_CODE = 137;

// utf8_lossy with white space trimmed at both ends: a child's output as message text.
std::string clean_utf8_text(std::string_view bytes);

}  // namespace vt
