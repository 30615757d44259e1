// What the POSIX and the Windows child process share: the bounded output capture, the waits
// built on each system's reap(), the collector's start and the collected text.
#include "process/child_process.hpp"

#include <algorithm>
#include <cerrno>

#include "base/strings.hpp"
#include "base/utf8.hpp"

namespace vt {

std::string clean_utf8_text(std::string_view bytes) {
    return std::string(trim_ascii(utf8_lossy(bytes)));
}

void ChildProcess::Capture::append(const char* data, std::size_t n, std::size_t limit) {
    const std::size_t half = limit / 2;
    const std::size_t to_head = std::min(n, half > head.size() ? half - head.size() : 0);
    head.append(data, to_head);
    if (to_head == n) {
        return;
    }
    tail.append(data + to_head, n - to_head);
    if (tail.size() > 2 * half) {
        tail.erase(0, tail.size() - half);
        truncated = true;
    }
}

std::string ChildProcess::Capture::text() const {
    if (!truncated) {
        return head + tail;
    }
    return head + "\n[...]\n" + tail;
}

ChildProcess::~ChildProcess() {
    close_stdin();
    if (running()) {
        kill();
        try {
            reap(std::nullopt);
        } catch (const std::system_error&) {
            // Nothing left to wait for; the handles go with the platform part.
        }
    }
    stop_collector();
}

void ChildProcess::start_collector(bool capturing) {
    if (!capturing) {
        return;
    }
    try {
        collector_ = std::thread([this] { collect_output(); });
    } catch (...) {
        // Without a collector the child could stall on a full pipe: end it now.
        kill();
        try {
            reap(std::nullopt);
        } catch (const std::system_error&) {
        }
        throw;
    }
}

int ChildProcess::wait() {
    reap(std::nullopt);
    stop_collector();
    return exit_status_or_throw();
}

std::optional<int> ChildProcess::wait_for(std::chrono::milliseconds timeout) {
    if (!reap(std::max(timeout, std::chrono::milliseconds(0)))) {
        return std::nullopt;
    }
    stop_collector();
    return exit_status_or_throw();
}

bool ChildProcess::running() {
    try {
        return !reap(std::chrono::milliseconds(0));
    } catch (const std::system_error&) {
        return false;
    }
}

int ChildProcess::exit_status_or_throw() const {
    if (!status_) {
        throw std::system_error(wait_error_ != 0 ? wait_error_ : ECHILD, std::generic_category(),
                                "cannot wait for the child");
    }
    return *status_;
}

std::string ChildProcess::stderr_text() const {
    std::lock_guard lock(capture_mutex_);
    return err_.text();
}

std::string ChildProcess::stdout_text() const {
    std::lock_guard lock(capture_mutex_);
    return out_.text();
}

}  // namespace vt
