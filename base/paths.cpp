#include "base/paths.hpp"

#include <system_error>

#if defined(_WIN32)
#include <windows.h>

#include "base/utf8.hpp"
#endif

namespace vt {

#if defined(_WIN32)

// Windows names are UTF-16; the conversions here never throw, where std::filesystem's own
// u8string conversions do on bytes that are not UTF-8 (and unpaired surrogates).
std::filesystem::path path_from_utf8(std::string_view text) {
    const std::u16string wide = utf16_from_utf8(text);
    return std::filesystem::path(std::wstring(wide.begin(), wide.end()));
}

std::string path_to_utf8(const std::filesystem::path& path) {
    const std::wstring& wide = path.native();
    return utf8_from_utf16(std::u16string(wide.begin(), wide.end()));
}

std::filesystem::path program_dir() {
    // The buffer grows until the whole name fits: a program in a deep folder has a long one.
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n =
            ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) {
            break;
        }
        if (n < buffer.size()) {
            buffer.resize(n);
            const std::filesystem::path exe(buffer);
            if (exe.has_parent_path()) {
                return exe.parent_path();
            }
            break;
        }
        if (buffer.size() >= 32768) {
            break;
        }
        buffer.resize(buffer.size() * 2);
    }
    std::error_code ec;
    auto cwd = std::filesystem::current_path(ec);
    return ec ? std::filesystem::path(".") : cwd;
}

#else

std::filesystem::path path_from_utf8(std::string_view text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

std::string path_to_utf8(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::filesystem::path program_dir() {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec && exe.has_parent_path()) {
        return exe.parent_path();
    }
    auto cwd = std::filesystem::current_path(ec);
    return ec ? std::filesystem::path(".") : cwd;
}

#endif

std::filesystem::path resource_dir() {
    return program_dir();
}

std::string path_for_display(const std::filesystem::path& path) {
    std::filesystem::path shown = path;
    shown.make_preferred();
    return path_to_utf8(shown);
}

}  // namespace vt
