// The drop-payload splitter, two ways. Any payload: every path it gives is a piece of the
// payload with no double quote at either end. Paths turned into a payload the way a desktop
// writes one (braces around a path with white space in it, bare otherwise) come back as they
// were, as long as the payload can express them at all.

#include <fuzzer/FuzzedDataProvider.h>

#include <string>
#include <vector>

#include "app/paths_and_drops.hpp"
#include "base/strings.hpp"
#include "fuzz/check.hpp"

namespace {

using vt::fuzz::check;

bool has_white_space(std::string_view s) {
    return s.find_first_of(" \t\n\r\f\v") != std::string_view::npos;
}

// A path survives the trip when trimming leaves it as it is, and its braces or white space do
// not cut it: braces hold any text but '}', a bare path holds neither white space nor a
// leading '{'.
bool expressible(std::string_view path) {
    if (path.empty() || vt::trim_ascii(path) != path || path.front() == '"' || path.back() == '"') {
        return false;
    }
    if (has_white_space(path)) {
        return path.find('}') == std::string_view::npos;
    }
    return path.front() != '{';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view payload(reinterpret_cast<const char*>(data), size);
    for (const std::string& path : vt::split_dnd_files(payload)) {
        check(payload.find(path) != std::string_view::npos, "a path is not part of the payload",
              path);
        check(path.empty() || (path.front() != '"' && path.back() != '"'),
              "a path keeps a double quote at an end", path);
    }

    FuzzedDataProvider input(data, size);
    std::vector<std::string> paths;
    std::string built;
    while (input.remaining_bytes() > 0 && paths.size() < 8) {
        std::string path = input.ConsumeRandomLengthString(64);
        if (!expressible(path)) {
            continue;
        }
        if (!built.empty()) {
            built += input.ConsumeBool() ? "\t" : " ";
        }
        const bool braced =
            has_white_space(path) || (path.find('}') == std::string::npos && input.ConsumeBool());
        built += braced ? "{" + path + "}" : path;
        paths.push_back(std::move(path));
    }
    check(vt::split_dnd_files(built) == paths, "a desktop payload does not split into its paths",
          built);
    return 0;
}
