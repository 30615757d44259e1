#pragma once
// A child process started directly from an argument vector (never through a shell), with its
// standard input on a pipe and its output collected on a background thread. One contract, two
// implementations: posix_spawn on POSIX systems (child_process_posix.cpp), CreateProcessW on
// Windows (child_process_windows.cpp).

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "export/ffmpeg_locator.hpp"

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
    // POSIX: signals the parent blocks or ignores are reset for the child. Windows: the
    // arguments reach the child as one UTF-16 command line quoted so that the C runtime's
    // parser (CommandLineToArgvW) gives them back unchanged; only the three standard handles
    // are inherited. Throws std::system_error when the pipes cannot be made or the program
    // cannot be started (missing, not executable).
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

    // After wait: the exit code, or on POSIX minus the signal number when a signal ended the
    // child.
    std::optional<int> exit_status() const { return status_; }

    // The collected output. Complete once wait() or a successful wait_for() returned.
    std::string stderr_text() const;
    std::string stdout_text() const;

private:
    struct Capture {
        int fd = -1;
        std::string head;
        std::string tail;
        bool truncated = false;
        void append(const char* data, std::size_t n, std::size_t limit);
        std::string text() const;
    };

#ifdef _WIN32
    using Handle = void*;  // a Windows HANDLE
    // Waits up to `timeout_ms` (~0u: no limit) for the child to exit; true when it has, and
    // its exit status is then stored.
    bool reap(unsigned long timeout_ms);
    void collect_output();
    void stop_collector() noexcept;
    static void close_handle(Handle& h) noexcept;
    void end_child(unsigned exit_code) noexcept;

    unsigned long pid_ = 0;
    Handle process_ = nullptr;
    Handle stdin_ = nullptr;
    Handle wake_ = nullptr;  // an event: the collector stops waiting for new output
    Handle out_handle_ = nullptr;
    Handle err_handle_ = nullptr;
    std::size_t stdin_capacity_ = 0;
    std::size_t capture_limit_ = 0;
    std::optional<int> status_;
#else
    // Reaps the child if it has exited (waiting for that when `block`). True when there is
    // nothing left to wait for: reaped, or found gone (wait_error_ set).
    bool reap(bool block);
    void collect_output();
    void stop_collector() noexcept;
    static void close_fd(int& fd) noexcept;

    pid_t pid_ = -1;
    int stdin_fd_ = -1;
    int wake_read_fd_ = -1;  // tells the collector thread that the child has been reaped
    int wake_write_fd_ = -1;
    std::size_t stdin_capacity_ = 0;
    std::size_t capture_limit_ = 0;
    std::optional<int> status_;
    int wait_error_ = 0;  // errno of a wait that failed: the child is gone, its status unknown
#endif
    int exit_status_or_throw() const;
    mutable std::mutex capture_mutex_;
    Capture err_;
    Capture out_;
    std::thread collector_;
    std::mutex reap_mutex_;
};

#ifdef _WIN32
inline constexpr int TERMINATED_EXIT_CODE = 143;  // as a shell reports a SIGTERM'd child
inline constexpr int KILLED_EXIT_CODE = 137;      // as a shell reports a SIGKILL'd child
#endif

// utf8_lossy with white space trimmed at both ends: a child's output as message text.
std::string clean_utf8_text(std::string_view bytes);

}  // namespace vt
