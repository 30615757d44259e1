/*
 * Puts system calls that differ between Windows and POSIX behind one set of functions, with the
 * branch chosen at compile time. Text and paths cross this boundary as UTF-8 or
 * std::filesystem::path, and the Windows branches widen them for the wide-character calls.
 * read_file and the Windows folder probe both go through open_file, and env_path builds on
 * env_utf8.
 */
#include "base/files.hpp"

#include <cstdlib>

#include "base/paths.hpp"

#if defined(_WIN32)
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <cwchar>
#include <random>
#include <string>
#include <system_error>

#include "base/utf8.hpp"
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace vt {

FilePtr open_file(const std::filesystem::path& path, const char* mode) {
#if defined(_WIN32)
    std::wstring wide_mode;
    for (const char* c = mode; *c; ++c) {
        wide_mode.push_back(static_cast<wchar_t>(*c));
    }
    return FilePtr(::_wfopen(path.c_str(), wide_mode.c_str()));
#else
    return FilePtr(std::fopen(path.c_str(), mode));
#endif
}

std::optional<std::string> read_file(const std::filesystem::path& path) {
    const FilePtr file = open_file(path, "rb");
    if (!file) {
        return std::nullopt;
    }
    std::string content;
    char buffer[65536];
    std::size_t n = 0;
    // A 150000-byte file arrives as 65536, 65536 and 18928 bytes, and then a read of 0 ends the
    // loop.
    while ((n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) {
        content.append(buffer, n);
    }
    // fread gives 0 at the end of the file and on an error alike, so only this test keeps a partly
    // read file from passing as whole. An empty file yields an empty string, not nullopt.
    if (std::ferror(file.get())) {
        return std::nullopt;
    }
    return content;
}

std::optional<std::string> env_utf8(const char* name) {
#if defined(_WIN32)
    std::wstring wide_name;
    for (const char* c = name; *c; ++c) {
        // Going through unsigned char stops sign extension: where char is signed, byte 0xE9 would
        // otherwise become 0xFFE9 instead of 0x00E9.
        wide_name.push_back(static_cast<wchar_t>(static_cast<unsigned char>(*c)));
    }
    const wchar_t* value = ::_wgetenv(wide_name.c_str());
    if (value == nullptr) {
        return std::nullopt;
    }
    // wchar_t is 16 bits wide here, so each unit is copied unchanged and surrogate pairs stay
    // intact.
    const std::u16string text(value, value + std::wcslen(value));
    return utf8_from_utf16(text);
#else
    const char* value = std::getenv(name);
    if (value == nullptr) {
        return std::nullopt;
    }
    return std::string(value);
#endif
}

std::vector<std::string> program_arguments(int argc, char** argv) {
#if defined(_WIN32)
    (void)argc;
    (void)argv;
    int n = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &n);
    std::vector<std::string> out;
    // If the split fails, `wide` is null and the result is an empty list, without even argv[0].
    for (int i = 0; wide != nullptr && i < n; ++i) {
        out.push_back(utf8_from_utf16(std::u16string(wide[i], wide[i] + std::wcslen(wide[i]))));
    }
    ::LocalFree(wide);
    return out;
#else
    return std::vector<std::string>(argv, argv + argc);
#endif
}

std::filesystem::path env_path(const char* name) {
    const auto value = env_utf8(name);
    return value ? path_from_utf8(*value) : std::filesystem::path();
}

bool may_execute(const std::filesystem::path& path) {
#if defined(_WIN32)
    (void)path;
    return true;
#else
    return ::access(path.c_str(), X_OK) == 0;
#endif
}

bool seek_file(std::FILE* file, std::uint64_t offset) {
#if defined(_WIN32)
    return ::_fseeki64(file, static_cast<long long>(offset), SEEK_SET) == 0;
#else
    return ::fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
#endif
}

std::int64_t file_position(std::FILE* file) {
#if defined(_WIN32)
    return ::_ftelli64(file);
#else
    return ::ftello(file);
#endif
}

bool may_create_in(const std::filesystem::path& folder) {
#if defined(_WIN32)
    std::random_device random;
    const std::filesystem::path probe =
        folder / ("~vt_write_test_" + std::to_string(random()) + ".tmp");
    // The temporary FilePtr closes the file at the end of this statement; Windows would refuse to
    // remove it while it was still open.
    const bool ok = open_file(probe, "wb") != nullptr;
    std::error_code ignored;
    std::filesystem::remove(probe, ignored);
    return ok;
#else
    // Making an entry in a folder takes both write and search permission.
    return ::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
#endif
}

bool may_overwrite(const std::filesystem::path& file) {
#if defined(_WIN32)
    std::error_code ec;
    const auto perms = std::filesystem::status(file, ec).permissions();
    return ec || (perms & std::filesystem::perms::owner_write) != std::filesystem::perms::none;
#else
    return ::faccessat(AT_FDCWD, file.c_str(), W_OK, AT_EACCESS) == 0;
#endif
}

bool running_under_wine() {
#if defined(_WIN32)
    // Looked up once, on the first call; ntdll exports this function only under Wine.
    static const bool wine = [] {
        const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
        return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
    }();
    return wine;
#else
    return false;
#endif
}

void use_utf8_console() {
#if defined(_WIN32)
    ::SetConsoleOutputCP(CP_UTF8);
#endif
}

void end_process_now(int status) {
#if defined(_WIN32)
    std::_Exit(status);
#else
    std::quick_exit(status);
#endif
}

}  // namespace vt
