/*
 * Finds a program to run as FFmpeg by trying candidate paths from the strongest source to the
 * weakest and returning the first that passes a file test. A context supplies the search path, a
 * variable reader and the base folders; lookup rules, given or built for the running system, say
 * how a command name becomes file names and which files count. The search path goes through those
 * rules, while paths from variables and base folders need only be regular files. Nothing found is
 * an empty path, not an exception.
 */
#include "ffmpeg/ffmpeg_locator.hpp"

#include <algorithm>
#include <system_error>
#include <vector>

#include "base/files.hpp"
#include "base/paths.hpp"
#include "base/strings.hpp"

namespace vt {
namespace {

// An unset variable, a blank one and a context without a reader all give nothing, so callers never
// build a candidate from an empty string. " /opt/ffmpeg " gives "/opt/ffmpeg".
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

CommandLookupRules system_rules(
    const std::function<std::optional<std::string>(const std::string&)>& getenv) {
    if constexpr (ON_WINDOWS) {
        // The string read from PATHEXT is a temporary that lives until this statement ends. That
        // is long enough because windows() copies each extension it keeps and stores no view of
        // the list.
        return CommandLookupRules::windows(getenv ? getenv("PATHEXT") : std::nullopt);
    } else {
        return CommandLookupRules::posix();
    }
}

bool ends_with_ascii_nocase(std::string_view text, std::string_view end) {
    // The length test must come first: with a shorter text the subtraction would wrap round and
    // substr would throw.
    return text.size() >= end.size() &&
           ascii_lower(std::string(text.substr(text.size() - end.size()))) ==
               ascii_lower(std::string(end));
}

}  // namespace

CommandLookupRules CommandLookupRules::posix() {
    CommandLookupRules rules;
    rules.separator = ':';
    // A file without execute permission is refused here, so the search goes on to later folders
    // instead of stopping at it.
    rules.runnable = [](const std::filesystem::path& p) {
        return is_executable_file(p) && may_execute(p);
    };
    return rules;
}

CommandLookupRules CommandLookupRules::windows(std::optional<std::string_view> pathext) {
    CommandLookupRules rules;
    rules.separator = ';';
    rules.strip_quotes = true;
    rules.runnable = [](const std::filesystem::path& p) { return is_executable_file(p); };
    std::string_view list = pathext ? trim_ascii(*pathext) : std::string_view();
    if (list.empty()) {
        list = ".COM;.EXE;.BAT;.CMD";
    }
    std::size_t begin = 0;
    // With `<=` an empty last element is still visited; the loop ends because begin becomes size +
    // 1 after the last one.
    while (begin <= list.size()) {
        std::size_t end = list.find(';', begin);
        if (end == std::string_view::npos) {
            end = list.size();
        }
        const std::string ext =
            ascii_lower(std::string(trim_ascii(list.substr(begin, end - begin))));
        // Comparing in lower case also drops repeats: ".EXE;.BAT;.exe;.COM" leaves ".exe", ".com",
        // in that order.
        if ((ext == ".exe" || ext == ".com") &&
            std::find(rules.extensions.begin(), rules.extensions.end(), ext) ==
                rules.extensions.end()) {
            rules.extensions.push_back(ext);
        }
        begin = end + 1;
    }
    if (rules.extensions.empty()) {
        // CreateProcessW itself always tries ".exe".
        rules.extensions.push_back(".exe");
    }
    return rules;
}

FfmpegLookupContext FfmpegLookupContext::from_process() {
    FfmpegLookupContext context;
    // PATH is copied now and an unset one becomes "", which searches no folder; the other
    // variables are read only when the lookup calls the reader.
    context.search_path = env_utf8("PATH").value_or("");
    context.getenv = [](const std::string& name) { return env_utf8(name.c_str()); };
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
    // The error_code overload turns an unreadable or missing path into false instead of an
    // exception, so one bad candidate can't end the lookup.
    return std::filesystem::is_regular_file(p, ec);
}

std::filesystem::path find_on_search_path(std::string_view name, std::string_view search_path,
                                          const CommandLookupRules& rules) {
    // Default-constructed rules have no `runnable`, and calling an empty std::function would
    // throw.
    if (name.empty() || !rules.runnable) {
        return {};
    }
    // The names the command may have: as it is when it already carries an executable extension,
    // else with each extension in order.
    std::vector<std::string> names;
    for (const std::string& ext : rules.extensions) {
        if (ends_with_ascii_nocase(name, ext)) {
            // assign also discards names pushed by earlier rounds: with ".com", ".exe" the name
            // "ffmpeg.exe" first adds "ffmpeg.exe.com", then is left alone in the list.
            names.assign(1, std::string(name));
            break;
        }
        names.push_back(std::string(name) + ext);
    }
    if (rules.extensions.empty()) {
        names.assign(1, std::string(name));
    }
    std::size_t begin = 0;
    while (begin <= search_path.size()) {
        auto end = search_path.find(rules.separator, begin);
        if (end == std::string_view::npos) {
            end = search_path.size();
        }
        std::string_view dir = search_path.substr(begin, end - begin);
        // The size test keeps a lone quote from counting as both the opening and the closing one.
        if (rules.strip_quotes && dir.size() >= 2 && dir.front() == '"' && dir.back() == '"') {
            dir = dir.substr(1, dir.size() - 2);
        }
        // An empty element would mean the current directory; a program placed there by someone
        // else must not be picked up unless the user named the directory explicitly.
        if (!dir.empty()) {
            const std::filesystem::path folder = path_from_utf8(dir);
            // Folders are the outer loop, so an earlier folder wins over an earlier extension.
            for (const std::string& file : names) {
                auto candidate = folder / path_from_utf8(file);
                if (rules.runnable(candidate)) {
                    return candidate;
                }
            }
        }
        begin = end + 1;
    }
    return {};
}

std::filesystem::path find_on_search_path(std::string_view name, std::string_view search_path) {
    return find_on_search_path(
        name, search_path, system_rules([](const std::string& n) { return env_utf8(n.c_str()); }));
}

std::filesystem::path resolve_ffmpeg_path(const FfmpegLookupContext& context) {
    // Collected here but tested only after the search path has failed, so a variable does not
    // override an "ffmpeg" found there.
    std::vector<std::filesystem::path> env_candidates;
    for (const char* name : {"FFMPEG", "FFMPEG_PATH", "FFMPEG_BIN"}) {
        if (auto v = env_value(context, name)) {
            env_candidates.push_back(path_from_utf8(*v));
        }
    }
    if (auto home = env_value(context, "FFMPEG_HOME")) {
        const std::filesystem::path h = path_from_utf8(*home);
        env_candidates.push_back(h / "ffmpeg.exe");
        env_candidates.push_back(h / "bin" / "ffmpeg.exe");
        // Outside Windows the program has no ".exe"; those names come after the Windows ones,
        // so the Windows order is unchanged.
        env_candidates.push_back(h / "ffmpeg");
        env_candidates.push_back(h / "bin" / "ffmpeg");
    }

    const CommandLookupRules rules =
        context.command_lookup ? *context.command_lookup : system_rules(context.getenv);
    // The second test rejects the empty path of a failed search, and also a non-file that a
    // caller's own `runnable` accepted.
    if (auto p = find_on_search_path("ffmpeg", context.search_path, rules); is_executable_file(p)) {
        return p;
    }
    for (const auto& c : env_candidates) {
        if (is_executable_file(c)) {
            return c;
        }
    }

    const std::filesystem::path SUB_PATHS[] = {".",
                                               "bin",
                                               "ffmpeg",
                                               std::filesystem::path("ffmpeg") / "bin",
                                               "resources",
                                               std::filesystem::path("resources") / "ffmpeg",
                                               std::filesystem::path("resources") / "bin"};
    for (const auto* base : {&context.exe_dir, &context.program_dir, &context.resource_dir}) {
        // Joining onto an empty base would give a relative path, which would be looked up in the
        // current directory.
        if (base->empty()) {
            continue;
        }
        for (const std::filesystem::path& sub : SUB_PATHS) {
            for (const char* exe : {"ffmpeg.exe", "ffmpeg"}) {
                auto candidate = *base / sub / exe;
                if (is_executable_file(candidate)) {
                    // Removes the "." step: "/opt/app/./ffmpeg" is returned as "/opt/app/ffmpeg".
                    return candidate.lexically_normal();
                }
            }
        }
    }

    if (auto p = find_on_search_path("avconv", context.search_path, rules); is_executable_file(p)) {
        return p;
    }
    return {};
}

std::filesystem::path resolve_ffmpeg_path() {
    return resolve_ffmpeg_path(FfmpegLookupContext::from_process());
}

}  // namespace vt
