/*
 * Finds the FFmpeg program by trying places in a fixed order and returning the first that is a
 * regular file. Search path, environment and folders come in through a context, which
 * from_process() fills from the running process. An empty path means that nothing was found. The
 * launch options at the end keep a console window from showing on Windows.
 */
#include "export/ffmpeg_locator.hpp"

#include <unistd.h>

#include <array>
#include <cstdlib>
#include <system_error>
#include <vector>

#include "base/paths.hpp"
#include "base/strings.hpp"

namespace vt {
namespace {

#ifdef _WIN32
constexpr char PATH_LIST_SEPARATOR = ';';
#else
constexpr char PATH_LIST_SEPARATOR = ':';
#endif

// Unset and blank variables both count as absent, as does a context without a getenv function.
// Surrounding blanks are cut, so " /opt/ffmpeg " gives "/opt/ffmpeg".
std::optional<std::string> env_value(const FfmpegLookupContext& context, const char* name) {
    if (!context.getenv) {
        return std::nullopt;
    }
    auto value = context.getenv(name);
    if (!value) {
        return std::nullopt;
    }
    std::string t(trim_ascii(*value));
    if (t.empty()) {
        return std::nullopt;
    }
    return t;
}

bool may_execute(const std::filesystem::path& p) {
#ifdef _WIN32
    (void)p;
    return true;
#else
    return ::access(p.c_str(), X_OK) == 0;
#endif
}

}  // namespace

FfmpegLookupContext FfmpegLookupContext::from_process() {
    FfmpegLookupContext context;
    // getenv gives null for an unset variable, and a string must not be built from null.
    if (const char* path = std::getenv("PATH")) {
        context.search_path = path;
    }
    context.getenv = [](const std::string& name) -> std::optional<std::string> {
        if (const char* v = std::getenv(name.c_str())) {
            return std::string(v);
        }
        return std::nullopt;
    };
    context.exe_dir = vt::program_dir();
    context.program_dir = vt::program_dir();
    context.resource_dir = vt::resource_dir();
    return context;
}

bool is_executable_file(const std::filesystem::path& p) {
    if (p.empty()) {
        return false;
    }
    std::error_code ec;
    // The error_code overload makes a missing or unreachable path false instead of throwing. Links
    // are followed, so a link to a program counts.
    return std::filesystem::is_regular_file(p, ec);
}

std::filesystem::path find_on_search_path(std::string_view name, std::string_view search_path) {
    std::size_t begin = 0;
    // With ':' as separator, "/a::/b" gives "/a", an empty element and "/b"; begin then becomes 7,
    // past the size of 6, and the loop ends.
    while (begin <= search_path.size()) {
        auto end = search_path.find(PATH_LIST_SEPARATOR, begin);
        if (end == std::string_view::npos) {
            end = search_path.size();
        }
        const auto dir = search_path.substr(begin, end - begin);
        // An empty element would mean the current directory; a program placed there by someone
        // else must not be picked up unless the user named the directory explicitly.
        if (!dir.empty()) {
            auto candidate = std::filesystem::path(dir) / name;
            if (is_executable_file(candidate) && may_execute(candidate)) {
                return candidate;
            }
        }
        begin = end + 1;
    }
    return {};
}

std::filesystem::path resolve_ffmpeg_path(const FfmpegLookupContext& context) {
    std::vector<std::filesystem::path> env_candidates;
    // These name the program file itself; a folder given here fails the regular-file test later.
    for (const char* name : {"FFMPEG", "FFMPEG_PATH", "FFMPEG_BIN"}) {
        if (auto v = env_value(context, name)) {
            env_candidates.emplace_back(*v);
        }
    }
    if (auto home = env_value(context, "FFMPEG_HOME")) {
        const std::filesystem::path h(*home);
        env_candidates.push_back(h / "ffmpeg.exe");
        env_candidates.push_back(h / "bin" / "ffmpeg.exe");
        // Outside Windows the program has no ".exe"; those names come after the Windows ones,
        // so the Windows order is unchanged.
        env_candidates.push_back(h / "ffmpeg");
        env_candidates.push_back(h / "bin" / "ffmpeg");
    }

    // The search path wins over the variables: the candidates gathered above are tried only when
    // this finds nothing.
    if (auto p = find_on_search_path("ffmpeg", context.search_path); is_executable_file(p)) {
        return p;
    }
    for (const auto& c : env_candidates) {
        if (is_executable_file(c)) {
            return c;
        }
    }

    static constexpr std::array<const char*, 7> SUB_PATHS = {
        ".", "bin", "ffmpeg", "ffmpeg/bin", "resources", "resources/ffmpeg", "resources/bin"};
    for (const auto* base : {&context.exe_dir, &context.program_dir, &context.resource_dir}) {
        // Joined to an empty base, "bin/ffmpeg" would be looked up relative to the current
        // directory.
        if (base->empty()) {
            continue;
        }
        for (const char* sub : SUB_PATHS) {
            for (const char* exe : {"ffmpeg.exe", "ffmpeg"}) {
                auto candidate = *base / sub / exe;
                if (is_executable_file(candidate)) {
                    // Removes the "." step, so "/app/./ffmpeg" is returned as "/app/ffmpeg".
                    return candidate.lexically_normal();
                }
            }
        }
    }

    // The last resort, reached only when no ffmpeg was found in any place above.
    if (auto p = find_on_search_path("avconv", context.search_path); is_executable_file(p)) {
        return p;
    }
    return {};
}

std::filesystem::path resolve_ffmpeg_path() {
    return resolve_ffmpeg_path(FfmpegLookupContext::from_process());
}

LaunchOptions hidden_window_launch_options() {
#ifdef _WIN32
    return LaunchOptions{CREATE_NO_WINDOW_FLAG, true, STARTF_USESHOWWINDOW_FLAG, SW_HIDE_STATE};
#else
    return LaunchOptions{};
#endif
}

}  // namespace vt
