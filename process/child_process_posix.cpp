// The POSIX child process: fork and exec (so that the child can be tied to this program before it
// runs), pipes, a poll loop for the output, waitid.
#include "process/child_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#if defined(__linux__)
#include <linux/close_range.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#endif

#include <cerrno>
#include <stdexcept>
#include <tuple>

extern char** environ;

namespace vt {
namespace {

std::system_error sys_error(int err, const std::string& what) {
    return std::system_error(err, std::generic_category(), what);
}

// Keeps SIGPIPE from ending the process while this thread writes to a pipe whose reader has
// gone: the signal is blocked for the write, and one raised by it is consumed before the mask
// is restored. Other threads and the process-wide disposition are left alone.
class SigpipeGuard {
public:
    SigpipeGuard() {
        sigemptyset(&pipe_set_);
        sigaddset(&pipe_set_, SIGPIPE);
        sigset_t pending;
        sigemptyset(&pending);
        sigpending(&pending);
        was_pending_ = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &pipe_set_, &old_mask_);
    }
    ~SigpipeGuard() {
        if (broke_ && !was_pending_) {
            const timespec zero{0, 0};
            while (sigtimedwait(&pipe_set_, nullptr, &zero) < 0 && errno == EINTR) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &old_mask_, nullptr);
    }
    SigpipeGuard(const SigpipeGuard&) = delete;
    SigpipeGuard& operator=(const SigpipeGuard&) = delete;
    void mark_broken() { broke_ = true; }

private:
    sigset_t pipe_set_;
    sigset_t old_mask_;
    bool was_pending_ = false;
    bool broke_ = false;
};

struct PipeFds {
    int read = -1;
    int write = -1;
};

PipeFds make_pipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        throw sys_error(errno, "pipe");
    }
    return {fds[0], fds[1]};
}

std::size_t grow_pipe(int fd, std::size_t wanted) {
#ifdef F_SETPIPE_SZ
    // Unprivileged processes are capped by /proc/sys/fs/pipe-max-size; halve until granted.
    for (std::size_t size = wanted; size >= 65536; size /= 2) {
        if (::fcntl(fd, F_SETPIPE_SZ, static_cast<int>(size)) >= 0) {
            break;
        }
    }
    const int got = ::fcntl(fd, F_GETPIPE_SZ);
    return got > 0 ? static_cast<std::size_t>(got) : 0;
#else
    (void)fd;
    (void)wanted;
    return 0;
#endif
}

void close_fd(int& fd) noexcept {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

// What the child does between fork and exec, prepared in the parent: after fork only
// async-signal-safe calls are allowed (another thread may hold the allocator's lock).
struct ChildSetup {
    int std_fds[3] = {-1, -1, -1};  // the descriptors to become 0, 1, 2; -1: /dev/null
    int report_fd = -1;             // where an errno goes when exec fails (close-on-exec)
    pid_t parent = 0;
    char* const* argv = nullptr;
};

// Closes every descriptor from `from` on except `keep`.
void close_descriptors_from(int from, int keep) noexcept {
#if defined(__linux__) && defined(SYS_close_range)
    const auto range = [](unsigned first, unsigned last) {
        return first > last || ::syscall(SYS_close_range, first, last, 0) == 0;
    };
    if (range(static_cast<unsigned>(from), static_cast<unsigned>(keep) - 1) &&
        range(static_cast<unsigned>(keep) + 1, ~0u)) {
        return;
    }
#endif
    rlimit limit{};
    const long last = ::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
                          ? static_cast<long>(limit.rlim_cur)
                          : 65536;
    for (long fd = from; fd < last; ++fd) {
        if (fd != keep) {
            ::close(static_cast<int>(fd));
        }
    }
}

[[noreturn]] void fail_in_child(int report_fd, int error) noexcept {
    while (::write(report_fd, &error, sizeof error) < 0 && errno == EINTR) {
    }
    ::_exit(127);
}

// The child's side of the start. Never returns.
[[noreturn]] void run_child(const ChildSetup& setup) noexcept {
    // A clean signal state: a blocked or ignored SIGPIPE in the parent would otherwise reach
    // the program; handlers the parent installed mean nothing after exec anyway.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int signal : {SIGPIPE, SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
        struct sigaction action {};
        action.sa_handler = SIG_DFL;
        ::sigaction(signal, &action, nullptr);
    }
#if defined(__linux__)
    // The child ends with this program however it ends (a crash, a kill, a power button): the
    // system sends SIGKILL when the thread that started it is gone. If the program already went
    // before that was set, the child was handed to another parent: it ends at once.
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) {
        fail_in_child(setup.report_fd, errno);
    }
    if (::getppid() != setup.parent) {
        ::_exit(127);
    }
#endif
    for (int target = 0; target < 3; ++target) {
        int fd = setup.std_fds[target];
        if (fd < 0) {
            fd = ::open("/dev/null", target == 0 ? O_RDONLY : O_WRONLY);
            if (fd < 0) {
                fail_in_child(setup.report_fd, errno);
            }
        }
        if (fd == target) {
            // Kept across exec: the pipe was made close-on-exec.
            ::fcntl(fd, F_SETFD, 0);
        } else if (::dup2(fd, target) < 0) {
            fail_in_child(setup.report_fd, errno);
        }
    }
    close_descriptors_from(3, setup.report_fd);
    ::execve(setup.argv[0], setup.argv, environ);
    fail_in_child(setup.report_fd, errno);
}

// Starts the child; its id, or throws std::system_error (the program cannot be run).
pid_t start_child(ChildSetup setup, const std::string& program) {
    PipeFds report = make_pipe();
    setup.report_fd = report.write;
    setup.parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) {
        const int error = errno;
        close_fd(report.read);
        close_fd(report.write);
        throw sys_error(error, "cannot start " + program);
    }
    if (pid == 0) {
        run_child(setup);
    }
    close_fd(report.write);
    // The report pipe closes at exec: no bytes mean the program runs.
    int error = 0;
    ssize_t got;
    do {
        got = ::read(report.read, &error, sizeof error);
    } while (got < 0 && errno == EINTR);
    close_fd(report.read);
    if (got == static_cast<ssize_t>(sizeof error)) {
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        throw sys_error(error, "cannot start " + program);
    }
    return pid;
}

}  // namespace

struct ChildProcess::Platform {
    int stdin_fd = -1;
    int out_fd = -1;
    int err_fd = -1;
    int wake_read_fd = -1;  // tells the collector thread that the child has been reaped
    int wake_write_fd = -1;

    Platform() = default;
    Platform(const Platform&) = delete;
    Platform& operator=(const Platform&) = delete;
    ~Platform() {
        for (int* fd : {&stdin_fd, &out_fd, &err_fd, &wake_read_fd, &wake_write_fd}) {
            close_fd(*fd);
        }
    }
};

void ChildProcess::PlatformDeleter::operator()(Platform* platform) const noexcept {
    delete platform;
}

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const ChildOptions& options)
    : platform_(new Platform), capture_limit_(std::max<std::size_t>(options.capture_limit, 2)) {
    if (argv.empty()) {
        throw std::invalid_argument("ChildProcess: empty argument vector");
    }
    PipeFds in, out, err, wake;
    auto close_all = [&] {
        for (int* fd : {&in.read, &in.write, &out.read, &out.write, &err.read, &err.write,
                        &wake.read, &wake.write}) {
            close_fd(*fd);
        }
    };
    try {
        ChildSetup setup;
        if (options.pipe_stdin) {
            in = make_pipe();
            setup.std_fds[0] = in.read;
        }
        if (options.capture_stdout) {
            out = make_pipe();
            setup.std_fds[1] = out.write;
        }
        if (options.capture_stderr) {
            err = make_pipe();
            setup.std_fds[2] = err.write;
        }
        if (options.capture_stdout || options.capture_stderr) {
            wake = make_pipe();
        }
        if (options.pipe_stdin && options.stdin_pipe_size > 0) {
            stdin_capacity_ = grow_pipe(in.write, options.stdin_pipe_size);
        }
        std::vector<char*> args;
        args.reserve(argv.size() + 1);
        for (const auto& a : argv) {
            args.push_back(const_cast<char*>(a.c_str()));
        }
        args.push_back(nullptr);
        setup.argv = args.data();
        pid_ = start_child(setup, argv[0]);
    } catch (...) {
        close_all();
        throw;
    }

    close_fd(in.read);
    close_fd(out.write);
    close_fd(err.write);
    Platform& p = *platform_;
    p.stdin_fd = in.write;
    p.out_fd = out.read;
    p.err_fd = err.read;
    p.wake_read_fd = wake.read;
    p.wake_write_fd = wake.write;
    start_collector(p.out_fd >= 0 || p.err_fd >= 0);
}

void ChildProcess::collect_output() {
    Platform& p = *platform_;
    char buffer[16384];
    bool draining = false;
    while (p.out_fd >= 0 || p.err_fd >= 0) {
        pollfd fds[3];
        nfds_t n = 0;
        int out_index = -1;
        int err_index = -1;
        if (p.out_fd >= 0) {
            out_index = static_cast<int>(n);
            fds[n++] = {p.out_fd, POLLIN, 0};
        }
        if (p.err_fd >= 0) {
            err_index = static_cast<int>(n);
            fds[n++] = {p.err_fd, POLLIN, 0};
        }
        const int wake_index = static_cast<int>(n);
        if (!draining) {
            fds[n++] = {p.wake_read_fd, POLLIN, 0};
        }
        // Once the child is reaped, everything it wrote is already in the pipes; a grandchild
        // that inherited the write end must not keep us waiting for an end of file.
        const int ready = ::poll(fds, n, draining ? 0 : -1);
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        if (ready == 0) {
            break;
        }
        if (!draining && (fds[wake_index].revents & (POLLIN | POLLHUP | POLLERR))) {
            draining = true;
        }
        for (auto [index, fd, capture] :
             {std::tuple{out_index, &p.out_fd, &out_}, std::tuple{err_index, &p.err_fd, &err_}}) {
            if (index < 0 || !(fds[index].revents & (POLLIN | POLLHUP | POLLERR))) {
                continue;
            }
            const ssize_t got = ::read(*fd, buffer, sizeof buffer);
            if (got > 0) {
                std::lock_guard lock(capture_mutex_);
                capture->append(buffer, static_cast<std::size_t>(got), capture_limit_);
            } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
                std::lock_guard lock(capture_mutex_);
                close_fd(*fd);
            }
        }
    }
}

void ChildProcess::stop_collector() noexcept {
    if (collector_.joinable()) {
        if (platform_->wake_write_fd >= 0) {
            const char byte = 1;
            [[maybe_unused]] auto ignored = ::write(platform_->wake_write_fd, &byte, 1);
        }
        collector_.join();
    }
}

std::error_code ChildProcess::write_stdin(const void* data, std::size_t size) {
    const int fd = platform_->stdin_fd;
    if (fd < 0) {
        return std::make_error_code(std::errc::bad_file_descriptor);
    }
    SigpipeGuard guard;
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            const int err = errno;
            if (err == EPIPE) {
                guard.mark_broken();
            }
            return {err, std::generic_category()};
        }
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return {};
}

void ChildProcess::close_stdin() noexcept {
    close_fd(platform_->stdin_fd);
}

bool ChildProcess::reap(std::optional<std::chrono::milliseconds> timeout) {
    // waitid has no time limit of its own: look, then look again every few milliseconds.
    const auto deadline =
        std::chrono::steady_clock::now() + timeout.value_or(std::chrono::milliseconds(0));
    for (;;) {
        if (status_ || wait_error_ != 0) {
            return true;
        }
        // Wait without reaping first, so that a concurrent kill() (under the mutex) can never
        // hit a recycled process id.
        siginfo_t info{};
        int rc;
        do {
            rc = ::waitid(P_PID, static_cast<id_t>(pid_), &info,
                          WEXITED | WNOWAIT | (timeout ? WNOHANG : 0));
        } while (rc < 0 && errno == EINTR);
        if (rc < 0) {
            // Nothing left to wait for (ECHILD when SIGCHLD is ignored and the system reaped
            // the child by itself). The id may already name another process: never signal it
            // again.
            const int error = errno;
            std::lock_guard lock(reap_mutex_);
            wait_error_ = error;
            return true;
        }
        if (info.si_pid != 0) {
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::lock_guard lock(reap_mutex_);
    int status = 0;
    while (::waitpid(static_cast<pid_t>(pid_), &status, 0) < 0 && errno == EINTR) {
    }
    status_ =
        WIFEXITED(status) ? WEXITSTATUS(status) : (WIFSIGNALED(status) ? -WTERMSIG(status) : -1);
    return true;
}

void ChildProcess::terminate() noexcept {
    std::lock_guard lock(reap_mutex_);
    if (!status_ && wait_error_ == 0 && pid_ > 0) {
        ::kill(static_cast<pid_t>(pid_), SIGTERM);
        ended_by_owner_ = true;
    }
}

void ChildProcess::kill() noexcept {
    std::lock_guard lock(reap_mutex_);
    if (!status_ && wait_error_ == 0 && pid_ > 0) {
        ::kill(static_cast<pid_t>(pid_), SIGKILL);
        ended_by_owner_ = true;
    }
}

}  // namespace vt
