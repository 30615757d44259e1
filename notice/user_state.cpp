#include "notice/user_state.hpp"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>
#include <utility>
#include <vector>

#include "base/atomic_file.hpp"
#include "base/files.hpp"
#include "base/home_folder.hpp"
#include "base/limits.hpp"
#include "base/paths.hpp"
#include "base/strings.hpp"
#include "text/datetime.hpp"
#include "text/time_format.hpp"

namespace vt {
namespace fs = std::filesystem;
using nlohmann::ordered_json;

namespace {

constexpr const char* STATE_FILE_NAME = "user_state.json";

// Reads a decimal integer the way a scripting language's int() reads a text: white space
// around it, an optional sign, digits. Values beyond the range saturate (they can never equal
// the notice version anyway).
long long integer_from_text(std::string_view text) {
    text = trim_ascii(text);
    if (text.empty()) {
        throw std::runtime_error("notice_version is an empty text");
    }
    bool negative = false;
    if (text.front() == '+' || text.front() == '-') {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) {
        throw std::runtime_error("notice_version is not an integer text");
    }
    unsigned long long magnitude = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
    (void)ptr;
    if (ec == std::errc::result_out_of_range || magnitude > LLONG_MAX) {
        return negative ? LLONG_MIN : LLONG_MAX;
    }
    const auto value = static_cast<long long>(magnitude);
    return negative ? -value : value;
}

// Whether `value` is nested at most MAX_STATE_DEPTH deep. Walks with its own stack, so any
// depth can be measured.
bool within_state_depth(const ordered_json& value) {
    std::vector<std::pair<const ordered_json*, int>> pending{{&value, 1}};
    while (!pending.empty()) {
        const auto [node, depth] = pending.back();
        pending.pop_back();
        if (!node->is_structured()) {
            continue;
        }
        if (depth > MAX_STATE_DEPTH) {
            return false;
        }
        for (const auto& child : *node) {
            pending.emplace_back(&child, depth + 1);
        }
    }
    return true;
}

}  // namespace

fs::path get_user_state_path(const UserStateEnv& env) {
    return get_user_config_dir(env) / STATE_FILE_NAME;
}

ordered_json load_user_state(const UserStateEnv& env) {
    const fs::path path = get_user_state_path(env);
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) {
        return ordered_json::object();
    }
    const auto size = fs::file_size(path, ec);
    if (ec || size > MAX_KEPT_FILE_BYTES) {
        return ordered_json::object();
    }
    std::ifstream in(path, std::ios::binary);
    // At most the bound and one byte more: a file that grew since it was measured stays
    // bounded, and is broken.
    std::string bytes(static_cast<std::size_t>(MAX_KEPT_FILE_BYTES) + 1, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (in.bad() || static_cast<std::size_t>(in.gcount()) > MAX_KEPT_FILE_BYTES) {
        return ordered_json::object();
    }
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    // The parser itself keeps its own stack, but copying and writing a value recurse once per
    // level, so a value nested past the bound is cut off while parsing (never built) and the
    // whole file then counts as broken.
    bool too_deep = false;
    const ordered_json::parser_callback_t refuse_deep =
        [&too_deep](int depth, ordered_json::parse_event_t event, ordered_json&) {
            const bool opens = event == ordered_json::parse_event_t::object_start ||
                               event == ordered_json::parse_event_t::array_start;
            // `depth` counts the containers around the one that opens here.
            if (opens && depth >= MAX_STATE_DEPTH) {
                too_deep = true;
                return false;
            }
            return true;
        };
    ordered_json parsed = ordered_json::parse(bytes, refuse_deep, /*allow_exceptions=*/false);
    // A top level that is not an object holds none of the program's keys and cannot take
    // them: the file is as broken as one that does not parse.
    if (parsed.is_discarded() || too_deep || !parsed.is_object()) {
        return ordered_json::object();
    }
    return parsed;
}

bool save_user_state(const ordered_json& state, const UserStateEnv& env) {
    try {
        if (!within_state_depth(state)) {
            return false;
        }
        // dump() keeps non-ASCII characters as UTF-8 unless asked to escape them.
        const std::string text = state.dump(2);
        return write_file_atomically(get_user_state_path(env), text);
    } catch (...) {
        return false;
    }
}

bool json_truthy(const ordered_json& value) {
    switch (value.type()) {
        case ordered_json::value_t::null:
        case ordered_json::value_t::discarded:
            return false;
        case ordered_json::value_t::boolean:
            return value.get<bool>();
        case ordered_json::value_t::number_integer:
            return value.get<std::int64_t>() != 0;
        case ordered_json::value_t::number_unsigned:
            return value.get<std::uint64_t>() != 0;
        case ordered_json::value_t::number_float:
            return value.get<double>() != 0.0;
        case ordered_json::value_t::string:
            return !value.get_ref<const std::string&>().empty();
        case ordered_json::value_t::binary:
            return !value.get_binary().empty();
        case ordered_json::value_t::array:
        case ordered_json::value_t::object:
            return !value.empty();
    }
    return false;
}

long long notice_version_of(const ordered_json& state) {
    if (!state.is_object()) {
        throw std::runtime_error("user state is not a JSON object");
    }
    const auto it = state.find("notice_version");
    if (it == state.end()) {
        return 0;
    }
    const ordered_json& v = *it;
    switch (v.type()) {
        case ordered_json::value_t::boolean:
            return v.get<bool>() ? 1 : 0;
        case ordered_json::value_t::number_integer:
            return v.get<std::int64_t>();
        case ordered_json::value_t::number_unsigned: {
            const auto u = v.get<std::uint64_t>();
            return u > static_cast<std::uint64_t>(LLONG_MAX) ? LLONG_MAX
                                                             : static_cast<long long>(u);
        }
        case ordered_json::value_t::number_float: {
            const double d = std::trunc(v.get<double>());
            if (!std::isfinite(d)) {
                throw std::runtime_error("notice_version is not a finite number");
            }
            if (d >= 9.2e18 || d <= -9.2e18) {
                return d > 0 ? LLONG_MAX : LLONG_MIN;
            }
            return static_cast<long long>(d);
        }
        case ordered_json::value_t::string:
            return integer_from_text(v.get_ref<const std::string&>());
        default:
            throw std::runtime_error("notice_version is not a number");
    }
}

bool is_notice_accepted(const UserStateEnv& env) {
    const ordered_json state = load_user_state(env);
    const auto accepted = state.find("notice_accepted");
    if (accepted == state.end() || !json_truthy(*accepted)) {
        return false;
    }
    return notice_version_of(state) == NOTICE_VERSION;
}

bool set_notice_accepted(const UserStateEnv& env) {
    ordered_json state = load_user_state(env);
    // Set in this order so that keys new to the file are appended in this order.
    state["notice_version"] = NOTICE_VERSION;
    state["notice_accepted"] = true;
    state["accepted_at"] = format_datetime(now_local(), "%Y-%m-%d %H:%M:%S");
    return save_user_state(state, env);
}

}  // namespace vt
