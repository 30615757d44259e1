#include "base/atomic_file.hpp"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <random>
#include <string>
#include <system_error>
#include <utility>

#ifdef _WIN32
#include <io.h>
#include <sys/stat.h>
#else
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#endif

#include "base/owner_mark.hpp"
#include "base/paths.hpp"

namespace vt {
namespace fs = std::filesystem;

namespace {

// A file descriptor closed on scope exit.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() { close(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    // Closes now so that a failing close (delayed write errors) can be seen.
    bool close() {
        if (fd_ < 0) {
            return true;
        }
#ifdef _WIN32
        const bool ok = ::_close(fd_) == 0;
#else
        const bool ok = ::close(fd_) == 0;
#endif
        fd_ = -1;
        return ok;
    }

private:
    int fd_;
};

// Removes the temporary file on every path that does not rename it into place.
class TempFileGuard {
public:
    explicit TempFileGuard(fs::path path) : path_(std::move(path)) {}
    ~TempFileGuard() {
        if (armed_) {
            std::error_code ec;
            fs::remove(path_, ec);
        }
    }
    TempFileGuard(const TempFileGuard&) = delete;
    TempFileGuard& operator=(const TempFileGuard&) = delete;
    void release() { armed_ = false; }

private:
    fs::path path_;
    bool armed_ = true;
};

// A new file opened for writing; an existing file or link of that name is never opened (EEXIST).
// `owner_only`: readable and writable by the owner alone (0600), else as the user's mask lets
// files be. Windows opens it by its wide-character name.
int open_exclusive(const fs::path& path, bool owner_only = false) {
#ifdef _WIN32
    (void)owner_only;
    return ::_wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
#else
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, owner_only ? 0600 : 0666);
#endif
}

bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
#ifdef _WIN32
        const int chunk = static_cast<int>(std::min<std::size_t>(bytes.size(), 1u << 30));
        const int n = ::_write(fd, bytes.data(), static_cast<unsigned>(chunk));
#else
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
#endif
        if (n <= 0) {
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

bool sync_to_disk(int fd) {
#ifdef _WIN32
    return ::_commit(fd) == 0;
#else
    return ::fsync(fd) == 0;
#endif
}

// Gives the new file the permission bits of the file it replaces (a user who made the file
// private keeps it private); a new file keeps the default mode.
bool keep_mode_of(const fs::path& existing, int fd) {
#ifndef _WIN32
    struct stat old {};
    if (::stat(existing.c_str(), &old) != 0) {
        return errno == ENOENT;
    }
    return ::fchmod(fd, old.st_mode & 07777) == 0;
#else
    (void)existing;
    (void)fd;
    return true;
#endif
}

// Makes the rename itself durable; a failure here does not undo a completed rename, so it is
// not reported.
void sync_folder(const fs::path& folder) {
#ifndef _WIN32
    Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.valid()) {
        ::fsync(dir.get());
    }
#else
    (void)folder;
#endif
}

// The file a write to `target` really replaces: through a symbolic link, the link's target.
// Empty when a link cannot be resolved.
fs::path written_path(const fs::path& target) {
    std::error_code ec;
    if (!fs::is_symlink(target, ec)) {
        return target;
    }
    fs::path real = fs::weakly_canonical(target, ec);
    return ec ? fs::path() : real;
}

// Makes a new empty file in `folder` named `prefix` + a random hex number + `suffix`, opened
// for writing; an existing file or link is never opened (another name is tried). Sets `fd` and
// returns the path, or sets errno and returns an empty path.
fs::path create_unique(const fs::path& folder, const std::string& prefix, const std::string& suffix,
                       int& fd) {
    std::random_device random;
    for (int attempt = 0; attempt < 16; ++attempt) {
        char number[32];
        const auto end = std::to_chars(number, number + sizeof number, random(), 16).ptr;
        fs::path temp = folder / path_from_utf8(prefix + std::string(number, end) + suffix);
        fd = open_exclusive(temp);
        if (fd >= 0) {
            return temp;
        }
        if (errno != EEXIST) {
            return {};
        }
    }
    errno = EEXIST;
    return {};
}

fs::path folder_of(const fs::path& file) {
    return file.parent_path().empty() ? fs::path(".") : file.parent_path();
}

bool replace_file_atomically(const fs::path& target, std::string_view bytes) {
    const fs::path real = written_path(target);
    if (real.empty()) {
        return false;
    }
    const fs::path folder = folder_of(real);
    int raw_fd = -1;
    const fs::path temp =
        create_unique(folder, path_to_utf8(real.filename()) + ".tmp-", "", raw_fd);
    if (temp.empty()) {
        return false;
    }
    Fd fd(raw_fd);
    TempFileGuard guard(temp);
    if (!keep_mode_of(real, fd.get()) || !write_all(fd.get(), bytes) || !sync_to_disk(fd.get()) ||
        !fd.close()) {
        return false;
    }
    std::error_code ec;
    fs::rename(temp, real, ec);
    if (ec) {
        return false;
    }
    guard.release();
    sync_folder(folder);
    return true;
}

}  // namespace

bool write_file_atomically(const fs::path& target, std::string_view bytes) {
    try {
        return replace_file_atomically(target, bytes);
    } catch (...) {
        // Only allocation can throw here; the contract is a plain false.
        return false;
    }
}

namespace {

// The longest name a folder entry may have: 255 bytes on Linux's file systems, 255 UTF-16 units
// on Windows' (a UTF-8 name of 255 bytes never has more units than that).
constexpr std::size_t NAME_LIMIT = 255;
// The longest owner mark ("<pid>x<started>", 20 digits each) and random part (32 bits in hex).
constexpr std::size_t MARK_LIMIT = 41;
constexpr std::size_t RANDOM_LIMIT = 8;

// `text` cut to at most `limit` bytes, never inside a UTF-8 sequence.
std::string utf8_prefix(const std::string& text, std::size_t limit) {
    if (text.size() <= limit) {
        return text;
    }
    std::size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
        --end;
    }
    return text.substr(0, end);
}

// What every temporary name for `real` begins with: its stem, shortened so that the whole name
// (with the longest mark and random part, and the extension) stays within the name limit,
// then "." + tag + "-".
std::string sibling_temp_prefix(const fs::path& real, std::string_view tag) {
    const std::string ext = path_to_utf8(real.extension());
    const std::size_t fixed = 1 + tag.size() + 1 + MARK_LIMIT + 1 + RANDOM_LIMIT + ext.size();
    const std::size_t room = fixed < NAME_LIMIT ? NAME_LIMIT - fixed : 0;
    return utf8_prefix(path_to_utf8(real.stem()), room) + "." + std::string(tag) + "-";
}

bool is_hex_number(std::string_view text) {
    return !text.empty() && text.size() <= 16 &&
           text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

}  // namespace

fs::path make_sibling_temp_file(const fs::path& target, std::string_view tag) {
    const fs::path real = written_path(target);
    if (real.empty()) {
        throw std::system_error(std::make_error_code(std::errc::no_such_file_or_directory),
                                "cannot resolve " + path_to_utf8(target));
    }
    int raw_fd = -1;
    const fs::path temp =
        create_unique(folder_of(real),
                      sibling_temp_prefix(real, tag) + owner_mark_text(this_process_mark()) + "-",
                      path_to_utf8(real.extension()), raw_fd);
    if (temp.empty()) {
        throw std::system_error(errno, std::generic_category(),
                                "cannot create a file in " + path_to_utf8(folder_of(real)));
    }
    Fd fd(raw_fd);
    TempFileGuard guard(temp);
    if (!keep_mode_of(real, fd.get()) || !fd.close()) {
        throw std::system_error(errno, std::generic_category(),
                                "cannot prepare " + path_to_utf8(temp));
    }
    guard.release();
    return temp;
}

int remove_stale_sibling_temps(const fs::path& target, std::string_view tag) {
    const fs::path real = written_path(target);
    if (real.empty()) {
        return 0;
    }
    const std::string prefix = sibling_temp_prefix(real, tag);
    const std::string ext = path_to_utf8(real.extension());
    int removed = 0;
    std::error_code ec;
    fs::directory_iterator it(folder_of(real), ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const std::string name = path_to_utf8(it->path().filename());
        if (name.size() <= prefix.size() + ext.size() || name.rfind(prefix, 0) != 0 ||
            name.compare(name.size() - ext.size(), ext.size(), ext) != 0) {
            continue;
        }
        // mark + "-" + random number
        const std::string_view middle =
            std::string_view(name).substr(prefix.size(), name.size() - prefix.size() - ext.size());
        const auto dash = middle.rfind('-');
        if (dash == std::string_view::npos || !is_hex_number(middle.substr(dash + 1))) {
            continue;
        }
        const auto mark = parse_owner_mark(middle.substr(0, dash));
        std::error_code kind;
        if (!mark || !it->is_regular_file(kind) || it->is_symlink(kind) || !owner_is_gone(*mark)) {
            continue;
        }
        std::error_code gone;
        if (fs::remove(it->path(), gone)) {
            ++removed;
        }
    }
    return removed;
}

void replace_file_with(const fs::path& temp, const fs::path& target) {
    const fs::path real = written_path(target);
    if (real.empty()) {
        throw std::system_error(std::make_error_code(std::errc::no_such_file_or_directory),
                                "cannot resolve " + path_to_utf8(target));
    }
    fs::rename(temp, real);  // throws filesystem_error, a system_error
    sync_folder(folder_of(real));
}

std::error_code write_new_file(const fs::path& path, std::string_view bytes) {
    Fd fd(open_exclusive(path, true));
    if (!fd.valid()) {
        return {errno, std::generic_category()};
    }
    TempFileGuard guard(path);
    if (!write_all(fd.get(), bytes)) {
        return {errno != 0 ? errno : EIO, std::generic_category()};
    }
    if (!fd.close() && errno != EINTR) {
        return {errno, std::generic_category()};
    }
    guard.release();
    return {};
}

}  // namespace vt
