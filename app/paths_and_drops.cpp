/*
 * Turns dropped text into paths and works out the names that output files get. Names are put
 * together as UTF-8 strings and become std::filesystem::path again at the end, with the folder
 * part joined on separately. The functions share no state, and only next_free_name looks at the
 * disk.
 */
#include "app/paths_and_drops.hpp"

#include <algorithm>
#include <array>

#include "base/paths.hpp"
#include "base/strings.hpp"

namespace vt {

std::vector<std::string> split_dnd_files(std::string_view payload) {
    std::vector<std::string_view> pieces;
    const std::string_view s = trim_ascii(payload);
    std::size_t i = 0;
    while (i < s.size()) {
        if (s[i] == '{' || s[i] == '"') {
            // Braces, or the double quotes of Windows' "复制为路径", hold one path with spaces.
            const char closing = s[i] == '{' ? '}' : '"';
            const auto close = s.find(closing, i + 1);
            if (close == std::string_view::npos) {
                pieces.push_back(trim_ascii(s.substr(i + 1)));
                break;
            }
            pieces.push_back(s.substr(i + 1, close - i - 1));
            i = close + 1;
        } else {
            const auto start = i;
            // A brace or quote counts as a wrapper only at the start of a piece; inside a bare run
            // it is an ordinary character, and the run ends at the next white space.
            while (i < s.size() && !is_ascii_space(s[i])) {
                ++i;
            }
            pieces.push_back(s.substr(start, i - start));
        }
        // The next round has to start on a non-space character: on a space the bare branch would
        // take nothing, leave i where it is and loop forever.
        while (i < s.size() && is_ascii_space(s[i])) {
            ++i;
        }
    }
    std::vector<std::string> paths;
    for (auto piece : pieces) {
        piece = trim_ascii(piece);
        if (piece.empty()) {
            continue;
        }
        // Reaches quotes left inside another wrapper, as in {"C:\a b.mp4"}, where the brace branch
        // has removed only the braces.
        while (!piece.empty() && piece.front() == '"') {
            piece.remove_prefix(1);
        }
        while (!piece.empty() && piece.back() == '"') {
            piece.remove_suffix(1);
        }
        paths.emplace_back(piece);
    }
    return paths;
}

std::filesystem::path default_output_path(const std::filesystem::path& input,
                                          OutputMode output_mode, bool keep_ext) {
    static constexpr std::array<std::string_view, 4> kept = {".avi", ".mkv", ".mov", ".mp4"};
    const std::string ext = ascii_lower(path_to_utf8(input.extension()));
    std::string out_ext = ".mp4";
    // MKV mode wins over keep_ext. Otherwise, with keep_ext on, A.MOV gives A_with_time.mov, while
    // A.wmv falls back to A_with_time.mp4.
    if (output_mode == OutputMode::Mkv) {
        out_ext = ".mkv";
    } else if (keep_ext && std::find(kept.begin(), kept.end(), ext) != kept.end()) {
        out_ext = ext;
    }
    return input.parent_path() /
           path_from_utf8(path_to_utf8(input.stem()) + "_with_time" + out_ext);
}

std::filesystem::path output_in_folder(const std::filesystem::path& folder,
                                       const std::filesystem::path& input) {
    std::string ext = path_to_utf8(input.extension());
    if (ext.empty()) {
        ext = ".mp4";
    }
    return folder / path_from_utf8(path_to_utf8(input.stem()) + "_with_time" + ext);
}

bool is_video_extension(const std::filesystem::path& file) {
    const std::string ext = ascii_lower(path_to_utf8(file.extension()));
    return ext == ".mp4" || ext == ".avi" || ext == ".mov" || ext == ".mkv";
}

std::filesystem::path next_free_name(const std::filesystem::path& path) {
    const std::string stem = path_to_utf8(path.stem());
    const std::string extension = path_to_utf8(path.extension());
    for (int n = 1;; ++n) {
        std::filesystem::path candidate =
            path.parent_path() / path_from_utf8(stem + "_" + std::to_string(n) + extension);
        // A folder that cannot be looked into: the job reports it for this name.
        std::error_code ec;
        if (!std::filesystem::exists(candidate, ec) || ec) {
            return candidate;
        }
    }
}

}  // namespace vt
