#pragma once
// Writing the program's own files, the one way for every system: a new file that never was
// (the temporary subtitle file), and replacing a small file so that readers and crashes see
// the old content or the new one, never a part of it (the state file, the settings file).

#include <filesystem>
#include <string_view>
#include <system_error>

namespace vt {

// Replaces the file at `target` with `bytes`: the text goes to a new temporary file in the same
// folder, which takes the old file's permission bits, is flushed to disk and then renamed over
// the old file (through a symbolic link, the link's target is replaced). Returns false, leaving
// the old file and no temporary file, on any failure; never throws.
bool write_file_atomically(const std::filesystem::path& target, std::string_view bytes);

// Writes `bytes` into a new file at `path`, readable and writable by its owner alone where the
// system has such rights. A file or link already of that name is never opened:
// errc::file_exists then. Returns an empty error code, or the system's error, with no file left
// behind. Never throws.
std::error_code write_new_file(const std::filesystem::path& path, std::string_view bytes);

// Creates a new empty file beside `target` (through a symbolic link, beside the link's
// target) to write a replacement into: `target`'s stem, ".", `tag`, "-", this process's owner
// mark (owner_mark.hpp), "-", a random number and `target`'s extension
// ("clip.part-4242x98765-3fa9c1.mp4"), so programs that choose a format by the extension choose
// the same one. The stem is shortened (never inside a UTF-8 sequence) so that the name fits the
// system's limit of 255 bytes for any output name that fits it. Made exclusively: an existing
// file or link of that name is never opened. It takes the permission bits of the file it will
// replace. Returns its path; throws std::system_error when it cannot be made (folder missing,
// not writable, full).
std::filesystem::path make_sibling_temp_file(const std::filesystem::path& target,
                                             std::string_view tag);

// Removes the temporary files beside `target` that make_sibling_temp_file made for it with
// `tag` and whose owner is gone (a crashed or killed run); those of running programs, links and
// anything not named so stay. Returns how many it removed. Never throws except std::bad_alloc.
int remove_stale_sibling_temps(const std::filesystem::path& target, std::string_view tag);

// Renames `temp` (made by make_sibling_temp_file) over `target` in one step: readers see the
// old file or the new one, never a part. Throws std::system_error on failure, leaving both
// files as they were.
void replace_file_with(const std::filesystem::path& temp, const std::filesystem::path& target);

}  // namespace vt
