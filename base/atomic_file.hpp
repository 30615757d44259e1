#pragma once
// Replacing a small file so that readers and crashes see the old content or the new one, never
// a part of it (the state file, the settings file).

#include <filesystem>
#include <string_view>

namespace vt {

// Replaces the file at `target` with `bytes`: the text goes to a new temporary file in the same
// folder, which takes the old file's permission bits, is flushed to disk and then renamed over
// the old file (through a symbolic link, the link's target is replaced). Returns false, leaving
// the old file and no temporary file, on any failure; never throws.
bool write_file_atomically(const std::filesystem::path& target, std::string_view bytes);

}  // namespace vt
