/*
 * Names a job's scratch folder after the process that made it, and deletes such folders once that
 * process has ended. make_job_folder puts the process id and start time into the name;
 * remove_stale_job_folders reads them back with parse_owner_mark and asks owner_is_gone before it
 * deletes. The same helpers supply the start time for writing and for checking, so the two numbers
 * compare exactly. Doubt counts in favour of a living owner, since a wrong answer would delete
 * files still in use.
 */
#include "base/owner_mark.hpp"

#include <charconv>
#include <system_error>

#include "base/paths.hpp"
#include "base/temp_folder.hpp"

#if defined(_WIN32)
#include <windows.h>
#else
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "base/files.hpp"
#endif

namespace vt {

namespace fs = std::filesystem;

namespace {

// The largest 64-bit value, 18446744073709551615, has 20 digits; a greater number of that length
// fails in from_chars as out of range. For an unsigned type from_chars takes neither sign nor
// leading space, and the check of `end` refuses trailing text such as "12a".
std::optional<std::uint64_t> parse_digits(std::string_view text) {
    if (text.empty() || text.size() > 20) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

#if defined(_WIN32)

std::uint64_t as_number(const FILETIME& t) {
    // The cast comes before the shift because shifting a 32-bit DWORD by 32 is undefined.
    return (static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
}

// The creation time of `process`, or nothing.
std::optional<std::uint64_t> creation_time(HANDLE process) {
    FILETIME created{}, exited{}, kernel{}, user{};
    if (!::GetProcessTimes(process, &created, &exited, &kernel, &user)) {
        return std::nullopt;
    }
    return as_number(created);
}

#else

// What /proc says of process `pid`: its state letter and its start time, or nothing when it has
// no entry (or the system has no /proc).
struct ProcEntry {
    char state = '?';
    std::uint64_t started = 0;
};

std::optional<ProcEntry> proc_entry(std::int64_t pid) {
    const auto text = read_file("/proc/" + std::to_string(pid) + "/stat");
    if (!text) {
        return std::nullopt;
    }
    // "pid (name) state ppid ...": the name may hold spaces and parentheses, so the fields are
    // counted from the last ')'. The start time is field 22; the state is field 3.
    const auto close = text->rfind(')');
    if (close == std::string::npos) {
        return std::nullopt;
    }
    std::string_view rest(*text);
    // `rest` is a view into `text`. For "7 (a) b) S 1 ..." it starts at " S 1 ...", so the first
    // value read is field 3.
    rest.remove_prefix(close + 1);
    ProcEntry entry;
    for (int field = 3; field <= 22; ++field) {
        while (!rest.empty() && rest.front() == ' ') {
            rest.remove_prefix(1);
        }
        const auto end = rest.find(' ');
        const std::string_view value = rest.substr(0, end);
        if (field == 3 && !value.empty()) {
            entry.state = value.front();
        }
        if (field == 22) {
            const auto started = parse_digits(value);
            if (!started) {
                return std::nullopt;
            }
            entry.started = *started;
        }
        // No further space means this was the last field; text that ends before field 22 has no
        // start time to give.
        if (end == std::string_view::npos) {
            if (field < 22) {
                return std::nullopt;
            }
            break;
        }
        rest.remove_prefix(end);
    }
    return entry;
}

#endif

}  // namespace

OwnerMark this_process_mark() {
    // Worked out once, on the first call; initialisation of a local static is thread-safe.
    static const OwnerMark mark = [] {
        OwnerMark m;
#if defined(_WIN32)
        m.pid = static_cast<std::int64_t>(::GetCurrentProcessId());
        m.started = creation_time(::GetCurrentProcess()).value_or(0);
#else
        m.pid = static_cast<std::int64_t>(::getpid());
        if (const auto entry = proc_entry(m.pid)) {
            m.started = entry->started;
        }
#endif
        return m;
    }();
    return mark;
}

std::string owner_mark_text(const OwnerMark& mark) {
    return std::to_string(mark.pid) + "x" + std::to_string(mark.started);
}

std::optional<OwnerMark> parse_owner_mark(std::string_view text) {
    const auto x = text.find('x');
    if (x == std::string_view::npos) {
        return std::nullopt;
    }
    const auto pid = parse_digits(text.substr(0, x));
    const auto started = parse_digits(text.substr(x + 1));
    // An id above INT64_MAX would turn negative in the cast below. A start time of 0 is accepted,
    // since this_process_mark writes it when the time is unknown.
    if (!pid || !started || *pid == 0 || *pid > static_cast<std::uint64_t>(INT64_MAX)) {
        return std::nullopt;
    }
    return OwnerMark{static_cast<std::int64_t>(*pid), *started};
}

bool owner_is_gone(const OwnerMark& mark) {
    // To kill, 0 and negative ids mean process groups, so they must not reach it.
    if (mark.pid <= 0) {
        return false;
    }
#if defined(_WIN32)
    // The cast to DWORD would cut a larger id down to another process's: 4294967297 would become
    // 1.
    if (mark.pid > 0xFFFFFFFFll) {
        return true;
    }
    HANDLE process =
        ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(mark.pid));
    if (!process) {
        // No such process; a process this user may not see is someone else's, still alive.
        return ::GetLastError() == ERROR_INVALID_PARAMETER;
    }
    bool gone = false;
    DWORD code = 0;
    // A process that has ended can still be opened while someone holds a handle to it, so opening
    // it proves nothing by itself.
    if (::GetExitCodeProcess(process, &code) && code != STILL_ACTIVE) {
        gone = true;
    } else if (const auto created = creation_time(process); created && mark.started != 0) {
        gone = *created != mark.started;
    }
    ::CloseHandle(process);
    return gone;
#else
    // Beyond the range of a 32-bit pid_t no process can have the id, and the cast for kill would
    // change it.
    if (mark.pid > static_cast<std::int64_t>(INT32_MAX)) {
        return true;
    }
    if (const auto entry = proc_entry(mark.pid)) {
        // A zombie has ended; it only waits for its parent to collect its status.
        if (entry->state == 'Z' || entry->state == 'X') {
            return true;
        }
        // With no recorded start time a reused id cannot be told from the owner, so the process
        // counts as the owner.
        return mark.started != 0 && entry->started != mark.started;
    }
    // Signal 0 sends nothing and only checks that the process exists.
    if (::kill(static_cast<pid_t>(mark.pid), 0) == 0) {
        return false;  // a system without /proc: the id alone tells
    }
    // Other errors, such as EPERM for another user's process, mean that it exists.
    return errno == ESRCH;
#endif
}

std::optional<fs::path> make_job_folder(const fs::path& parent) {
    // The name, for example "vt-job-1234x5678-abcdef", must keep the layout that
    // remove_stale_job_folders takes apart.
    return make_private_temp_folder(
        parent, std::string(JOB_FOLDER_PREFIX) + owner_mark_text(this_process_mark()) + "-");
}

int remove_stale_job_folders(const fs::path& parent) {
    int removed = 0;
    std::error_code ec;
    // If `parent` cannot be read, `ec` is set, the loop does not run and the result is 0.
    fs::directory_iterator it(parent, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const std::string name = path_to_utf8(it->path().filename());
        if (name.rfind(JOB_FOLDER_PREFIX, 0) != 0) {
            continue;
        }
        // "vt-job-" + mark + "-" + six characters.
        const std::string_view rest = std::string_view(name).substr(JOB_FOLDER_PREFIX.size());
        // In "1234x5678-abcdef" the last dash is at 9 and the size is 16, which leaves 16 - 9 - 1
        // = 6 characters.
        const auto dash = rest.rfind('-');
        if (dash == std::string_view::npos || rest.size() - dash - 1 != 6) {
            continue;
        }
        const auto mark = parse_owner_mark(rest.substr(0, dash));
        std::error_code kind;
        // is_directory follows links, so a link to a folder is ruled out separately. The owner is
        // looked up last, only for real folders with a valid mark.
        if (!mark || !it->is_directory(kind) || it->is_symlink(kind) || !owner_is_gone(*mark)) {
            continue;
        }
        std::error_code gone;
        // On an error remove_all returns the largest unsigned value, which is also above 0, so the
        // error code must be checked too.
        if (fs::remove_all(it->path(), gone) > 0 && !gone) {
            ++removed;
        }
    }
    return removed;
}

}  // namespace vt
