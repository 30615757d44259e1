// The Windows child process: CreateProcessW with a UTF-16 command line, anonymous pipes for the
// standard handles, one collector thread that drains the output pipes, and one job object for
// the whole program that ends every child with it.
#include "process/child_process.hpp"

#include <windows.h>

#include <stdexcept>

#include "process/child_command_line.hpp"

namespace vt {
namespace {

std::system_error win_error(DWORD err, const std::string& what) {
    return std::system_error(static_cast<int>(err), std::system_category(), what);
}

std::wstring widen(const std::string& utf8) {
    if (utf8.empty()) {
        return {};
    }
    const int n =
        ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    if (n <= 0) {
        throw win_error(::GetLastError(), "not UTF-8: " + utf8);
    }
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
    return wide;
}

// A HANDLE closed when it goes out of scope unless released.
class OwnedHandle {
public:
    OwnedHandle() = default;
    explicit OwnedHandle(HANDLE h) : h_(h == INVALID_HANDLE_VALUE ? nullptr : h) {}
    ~OwnedHandle() { reset(); }
    OwnedHandle(const OwnedHandle&) = delete;
    OwnedHandle& operator=(const OwnedHandle&) = delete;
    OwnedHandle(OwnedHandle&& o) noexcept : h_(o.release()) {}
    OwnedHandle& operator=(OwnedHandle&& o) noexcept {
        reset();
        h_ = o.release();
        return *this;
    }
    HANDLE get() const { return h_; }
    HANDLE release() {
        HANDLE h = h_;
        h_ = nullptr;
        return h;
    }
    void reset() {
        if (h_) {
            ::CloseHandle(h_);
            h_ = nullptr;
        }
    }

private:
    HANDLE h_ = nullptr;
};

// An anonymous pipe whose child end is inheritable and whose parent end is not, so that no
// other child started meanwhile can hold the parent's end open.
struct Pipe {
    OwnedHandle read;
    OwnedHandle write;
};

Pipe make_pipe(bool child_reads, DWORD size) {
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    HANDLE r = nullptr;
    HANDLE w = nullptr;
    if (!::CreatePipe(&r, &w, &sa, size)) {
        throw win_error(::GetLastError(), "CreatePipe");
    }
    Pipe p{OwnedHandle(r), OwnedHandle(w)};
    HANDLE parent_end = child_reads ? w : r;
    if (!::SetHandleInformation(parent_end, HANDLE_FLAG_INHERIT, 0)) {
        throw win_error(::GetLastError(), "SetHandleInformation");
    }
    return p;
}

OwnedHandle open_null(bool for_reading) {
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    HANDLE h = ::CreateFileW(L"NUL", for_reading ? GENERIC_READ : GENERIC_WRITE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        throw win_error(::GetLastError(), "cannot open NUL");
    }
    return OwnedHandle(h);
}

// The attribute list that limits what the child inherits to the given handles.
class InheritList {
public:
    explicit InheritList(std::vector<HANDLE> handles) : handles_(std::move(handles)) {
        SIZE_T size = 0;
        ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        storage_.resize(size);
        list_ = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
        if (!::InitializeProcThreadAttributeList(list_, 1, 0, &size)) {
            throw win_error(::GetLastError(), "InitializeProcThreadAttributeList");
        }
        if (!::UpdateProcThreadAttribute(list_, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST,
                                         handles_.data(), handles_.size() * sizeof(HANDLE), nullptr,
                                         nullptr)) {
            const DWORD err = ::GetLastError();
            ::DeleteProcThreadAttributeList(list_);
            throw win_error(err, "UpdateProcThreadAttribute");
        }
    }
    ~InheritList() { ::DeleteProcThreadAttributeList(list_); }
    InheritList(const InheritList&) = delete;
    InheritList& operator=(const InheritList&) = delete;
    LPPROC_THREAD_ATTRIBUTE_LIST get() const { return list_; }

private:
    std::vector<HANDLE> handles_;
    std::vector<char> storage_;
    LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

// Buffer of the output pipes: large enough that a chatty child rarely waits for the collector.
constexpr DWORD OUTPUT_PIPE_SIZE = 1 << 16;

void close_handle(HANDLE& h) noexcept {
    if (h) {
        ::CloseHandle(h);
        h = nullptr;
    }
}

// The job object every child runs in. Its one handle is never closed by the program: the
// system closes it when the program ends, in any way, and then ends every process in the job.
// Null when the system refuses one (the children then run as before, unbound).
HANDLE children_job() {
    static const HANDLE job = [] {
        HANDLE made = ::CreateJobObjectW(nullptr, nullptr);
        if (!made) {
            return HANDLE{nullptr};
        }
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        if (!::SetInformationJobObject(made, JobObjectExtendedLimitInformation, &limits,
                                       sizeof limits)) {
            ::CloseHandle(made);
            return HANDLE{nullptr};
        }
        return made;
    }();
    return job;
}

}  // namespace

struct ChildProcess::Platform {
    HANDLE process = nullptr;
    HANDLE stdin_handle = nullptr;
    HANDLE wake = nullptr;  // an event: the collector stops waiting for new output
    HANDLE out_handle = nullptr;
    HANDLE err_handle = nullptr;

    Platform() = default;
    Platform(const Platform&) = delete;
    Platform& operator=(const Platform&) = delete;
    ~Platform() {
        for (HANDLE* h : {&stdin_handle, &out_handle, &err_handle, &wake, &process}) {
            close_handle(*h);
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
    const std::wstring program = widen(argv[0]);
    std::wstring command_line = widen(windows_command_line(argv));

    Pipe in, out, err;
    OwnedHandle child_in, child_out, child_err;
    if (options.pipe_stdin) {
        const auto size =
            static_cast<DWORD>(std::min<std::size_t>(options.stdin_pipe_size, 1u << 24));
        in = make_pipe(true, size);
        child_in = std::move(in.read);
    } else {
        child_in = open_null(true);
    }
    if (options.capture_stdout) {
        out = make_pipe(false, OUTPUT_PIPE_SIZE);
        child_out = std::move(out.write);
    } else {
        child_out = open_null(false);
    }
    if (options.capture_stderr) {
        err = make_pipe(false, OUTPUT_PIPE_SIZE);
        child_err = std::move(err.write);
    } else {
        child_err = open_null(false);
    }
    OwnedHandle wake(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!wake.get()) {
        throw win_error(::GetLastError(), "CreateEvent");
    }

    InheritList inherit({child_in.get(), child_out.get(), child_err.get()});
    STARTUPINFOEXW si{};
    si.StartupInfo.cb = sizeof si;
    si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    si.StartupInfo.hStdInput = child_in.get();
    si.StartupInfo.hStdOutput = child_out.get();
    si.StartupInfo.hStdError = child_err.get();
    if (options.launch.use_startup_info) {
        si.StartupInfo.dwFlags |= options.launch.startup_flags;
        si.StartupInfo.wShowWindow = static_cast<WORD>(options.launch.show_window);
    }
    si.lpAttributeList = inherit.get();
    PROCESS_INFORMATION pi{};
    // The program is named apart from the command line, so nothing is looked up on the search
    // path and a path with spaces cannot be misread.
    // Started suspended and put in the job before it runs a single instruction, so that not even
    // a child it starts at once escapes the job.
    if (!::CreateProcessW(
            program.c_str(), command_line.data(), nullptr, nullptr, TRUE,
            options.launch.creation_flags | EXTENDED_STARTUPINFO_PRESENT | CREATE_SUSPENDED,
            nullptr, nullptr, &si.StartupInfo, &pi)) {
        throw win_error(::GetLastError(), "cannot start " + argv[0]);
    }
    if (const HANDLE job = children_job()) {
        // A refusal (a program already in a job that allows no nesting, before Windows 8)
        // leaves the child unbound rather than not started.
        ::AssignProcessToJobObject(job, pi.hProcess);
    }
    if (::ResumeThread(pi.hThread) == static_cast<DWORD>(-1)) {
        const DWORD error = ::GetLastError();
        ::TerminateProcess(pi.hProcess, KILLED_EXIT_CODE);
        ::CloseHandle(pi.hThread);
        ::CloseHandle(pi.hProcess);
        throw win_error(error, "cannot start " + argv[0]);
    }
    ::CloseHandle(pi.hThread);
    Platform& p = *platform_;
    p.process = pi.hProcess;
    pid_ = pi.dwProcessId;
    p.stdin_handle = in.write.release();
    p.out_handle = out.read.release();
    p.err_handle = err.read.release();
    p.wake = wake.release();
    // The child's ends close here, when child_* go out of scope: only the child holds them now.
    start_collector(p.out_handle || p.err_handle);
}

// Anonymous pipes cannot be waited on, so the collector asks each pipe how much it holds and
// reads only that: a read never blocks, and once the child has exited (everything it wrote is
// then in the pipes) the collector drains them and stops, even when a grandchild still holds
// a write end.
void ChildProcess::collect_output() {
    Platform& p = *platform_;
    char buffer[16384];
    bool draining = false;
    for (;;) {
        bool got_any = false;
        bool any_open = false;
        for (auto [handle, capture] :
             {std::pair{&p.out_handle, &out_}, std::pair{&p.err_handle, &err_}}) {
            if (!*handle) {
                continue;
            }
            DWORD available = 0;
            if (!::PeekNamedPipe(*handle, nullptr, 0, nullptr, &available, nullptr)) {
                // Every write end is closed (ERROR_BROKEN_PIPE) or the pipe failed.
                std::lock_guard lock(capture_mutex_);
                close_handle(*handle);
                continue;
            }
            any_open = true;
            if (available == 0) {
                continue;
            }
            DWORD got = 0;
            const DWORD want = std::min<DWORD>(available, sizeof buffer);
            if (::ReadFile(*handle, buffer, want, &got, nullptr) && got > 0) {
                std::lock_guard lock(capture_mutex_);
                capture->append(buffer, got, capture_limit_);
                got_any = true;
            }
        }
        if (!any_open) {
            break;
        }
        if (got_any) {
            continue;
        }
        if (draining) {
            break;
        }
        // Nothing to read: sleep until the child exits, the owner stops us, or a moment passes
        // for new output.
        HANDLE waits[2] = {p.process, p.wake};
        const DWORD w = ::WaitForMultipleObjects(2, waits, FALSE, 5);
        if (w == WAIT_OBJECT_0 || w == WAIT_OBJECT_0 + 1 || w == WAIT_FAILED) {
            draining = true;
        }
    }
    std::lock_guard lock(capture_mutex_);
    close_handle(p.out_handle);
    close_handle(p.err_handle);
}

void ChildProcess::stop_collector() noexcept {
    if (collector_.joinable()) {
        if (platform_->wake) {
            ::SetEvent(platform_->wake);
        }
        collector_.join();
    }
}

std::error_code ChildProcess::write_stdin(const void* data, std::size_t size) {
    const HANDLE input = platform_->stdin_handle;
    if (!input) {
        return std::make_error_code(std::errc::bad_file_descriptor);
    }
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
        DWORD written = 0;
        if (!::WriteFile(input, p, chunk, &written, nullptr)) {
            const DWORD err = ::GetLastError();
            // The reader has closed its end or exited.
            if (err == ERROR_BROKEN_PIPE || err == ERROR_NO_DATA) {
                return std::make_error_code(std::errc::broken_pipe);
            }
            return {static_cast<int>(err), std::system_category()};
        }
        p += written;
        size -= written;
    }
    return {};
}

void ChildProcess::close_stdin() noexcept {
    close_handle(platform_->stdin_handle);
}

bool ChildProcess::reap(std::optional<std::chrono::milliseconds> timeout) {
    if (status_) {
        return true;
    }
    // INFINITE is ~0u: a finite wait stays below it.
    const DWORD timeout_ms =
        timeout ? static_cast<DWORD>(std::min<std::chrono::milliseconds::rep>(
                      std::max<std::chrono::milliseconds::rep>(timeout->count(), 0), INFINITE - 1))
                : INFINITE;
    const DWORD w = ::WaitForSingleObject(platform_->process, timeout_ms);
    if (w == WAIT_TIMEOUT) {
        return false;
    }
    if (w != WAIT_OBJECT_0) {
        throw win_error(::GetLastError(), "cannot wait for the child");
    }
    DWORD code = 0;
    if (!::GetExitCodeProcess(platform_->process, &code)) {
        throw win_error(::GetLastError(), "cannot read the child's exit code");
    }
    std::lock_guard lock(reap_mutex_);
    status_ = static_cast<int>(code);
    return true;
}

namespace {

// Ends the child with `exit_code` unless it has been reaped (`status` set, under `reap_mutex`).
// The handle keeps the process object alive, so its id cannot have been reused.
void end_child(std::mutex& reap_mutex, const std::optional<int>& status, HANDLE process,
               UINT exit_code, bool& ended_by_owner) noexcept {
    std::lock_guard lock(reap_mutex);
    if (!status && process && ::TerminateProcess(process, exit_code)) {
        ended_by_owner = true;
    }
}

}  // namespace

void ChildProcess::terminate() noexcept {
    end_child(reap_mutex_, status_, platform_->process, TERMINATED_EXIT_CODE, ended_by_owner_);
}

void ChildProcess::kill() noexcept {
    end_child(reap_mutex_, status_, platform_->process, KILLED_EXIT_CODE, ended_by_owner_);
}

}  // namespace vt
