/*
 * Opens files, reads them whole, and fetches environment variables and the command line. The
 * platform differences sit in open_file, env_utf8 and program_arguments: on Windows these use
 * wide-character calls and convert the text, elsewhere the bytes pass straight through. read_file
 * builds on open_file, and env_path on env_utf8, so neither needs a branch of its own.
 */
#include "base/files.hpp"

#include <cstdlib>

#include "base/paths.hpp"

#if defined(_WIN32)
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <cwchar>

#include "base/utf8.hpp"
#endif

namespace vt {

FilePtr open_file(const std::filesystem::path& path, const char* mode) {
#if defined(_WIN32)
    // The path is already wide on Windows, so only the mode needs widening; a cast per character
    // is enough for its ASCII letters.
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
    // fread gives 0 both at the end of the file and on an error; ferror below tells the two apart.
    while ((n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) {
        content.append(buffer, n);
    }
    // What was read before an error is dropped, so a caller never gets part of a file. An empty
    // file gives an empty string, not nullopt.
    if (std::ferror(file.get())) {
        return std::nullopt;
    }
    return content;
}

std::optional<std::string> env_utf8(const char* name) {
#if defined(_WIN32)
    std::wstring wide_name;
    for (const char* c = name; *c; ++c) {
        wide_name.push_back(static_cast<wchar_t>(static_cast<unsigned char>(*c)));
    }
    const wchar_t* value = ::_wgetenv(wide_name.c_str());
    if (value == nullptr) {
        return std::nullopt;
    }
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
    // When the split fails, wide is null and the result is an empty list, without even the
    // program's name.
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

}  // namespace vt
