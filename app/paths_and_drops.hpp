#pragma once
// Pure helpers behind source and destination selection: the drop payload and output names.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/modes.hpp"

namespace vt {

// Splits a drop payload into paths: white-space separated, a path with spaces wrapped in braces
// ("{C:\a b\c.mp4} D:\d.avi") or in double quotes ("\"C:\a b\c.mp4\" \"D:\d.avi\"", as
// Windows' "复制为路径" gives them); an unclosed brace or quote takes the rest. Empty pieces are
// dropped; each piece is trimmed of white space and then of double quotes.
std::vector<std::string> split_dnd_files(std::string_view payload);

// The default output for `input`: its folder / (stem + "_with_time" + extension), where the
// extension is ".mkv" in MKV mode, else the input's own (lower-cased) when `keep_ext` is on and
// it is one of .avi .mkv .mov .mp4, else ".mp4".
std::filesystem::path default_output_path(const std::filesystem::path& input,
                                          OutputMode output_mode, bool keep_ext);

// The output for a folder dropped on the output entry: folder / (input stem + "_with_time" +
// the input's extension as written, or ".mp4" when it has none).
std::filesystem::path output_in_folder(const std::filesystem::path& folder,
                                       const std::filesystem::path& input);

// The first of `path`'s siblings NAME_1.EXT, NAME_2.EXT, ... (NAME and EXT: `path`'s stem and
// extension) that does not exist: a new file beside an output that is already there.
std::filesystem::path next_free_name(const std::filesystem::path& path);

// True for the extensions a dropped folder is searched for (.mp4 .avi .mov .mkv, any case).
bool is_video_extension(const std::filesystem::path& file);

}  // namespace vt
