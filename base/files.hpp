#pragma once
// Opening files and reading the environment with any characters in names and values.

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vt {

struct FileCloser {
    void operator()(std::FILE* file) const noexcept { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// Opens `path` as std::fopen does with `mode` ("rb", "wb", "ab", ...). On Windows the file is
// opened through the wide-character _wfopen, so a name in any script opens, whatever the
// machine's code page; elsewhere the path's bytes are passed on. Null on failure, with errno
// set by the C library.
FilePtr open_file(const std::filesystem::path& path, const char* mode);

// The whole content of `path`, read in binary mode; nothing when it cannot be opened or read.
std::optional<std::string> read_file(const std::filesystem::path& path);

// The environment variable `name` as UTF-8 text; nothing when it is unset. On Windows it is
// read through the wide-character environment, so a value in any script survives; elsewhere
// the bytes are given as they are. Not safe against a concurrent change of the environment.
std::optional<std::string> env_utf8(const char* name);

// The program's command-line arguments as UTF-8, argv[0] first. On Windows main()'s argv is in
// the machine's code page, so the program's UTF-16 command line is split again (by
// CommandLineToArgvW) and `argc`/`argv` are not used; elsewhere they are given as they are.
std::vector<std::string> program_arguments(int argc, char** argv);

// A path taken from the environment variable `name` (see env_utf8); empty when it is unset or
// empty.
std::filesystem::path env_path(const char* name);

}  // namespace vt
