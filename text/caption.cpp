#include "text/caption.hpp"

#include "text/time_format.hpp"
#include "text/white_space.hpp"

namespace vt {
namespace {

// The separator as typed, with backslash-n written as a line feed and backslash-t as a tab. One
// left-to-right pass gives the same text as replacing every "\n" first and then every "\t".
void append_separator(std::string& out, std::string_view separator) {
    if (separator.find('\\') == std::string_view::npos) {
        out.append(separator);
        return;
    }
    for (std::size_t i = 0; i < separator.size(); ++i) {
        const char next = i + 1 < separator.size() ? separator[i + 1] : '\0';
        if (separator[i] == '\\' && (next == 'n' || next == 't')) {
            out.push_back(next == 'n' ? '\n' : '\t');
            ++i;
        } else {
            out.push_back(separator[i]);
        }
    }
}

// Removes white space from the end of `out`, but not before `from`.
void trim_end(std::string& out, std::size_t from) {
    while (const std::size_t n =
               space_before(std::string_view(out).substr(from), out.size() - from)) {
        out.erase(out.size() - n);
    }
}

// Removes the white space that starts at `from`.
void trim_start(std::string& out, std::size_t from) {
    std::size_t end = from;
    while (const std::size_t n = space_at(out, end)) {
        end += n;
    }
    out.erase(from, end - from);
}

// The body with the weekday between date and time: date, weekday, time, each part trimmed where
// it meets a separator; or the whole text and then the weekday when the pattern starts with its
// time. False when `fmt` cannot be written.
bool append_weekday_between(std::string& out, const DateTime& dt, std::string_view fmt,
                            std::string_view week, std::string_view separator) {
    const std::size_t split = time_part_start(fmt);
    if (split == 0) {
        if (!try_append_formatted(out, dt, fmt)) {
            return false;
        }
        if (!week.empty()) {
            append_separator(out, separator);
            out.append(week);
        }
        return true;
    }
    const std::size_t date_start = out.size();
    if (!try_append_formatted(out, dt, fmt.substr(0, split))) {
        return false;
    }
    trim_end(out, date_start);
    if (!week.empty()) {
        append_separator(out, separator);
        out.append(week);
    }
    const std::size_t before_time = out.size();
    append_separator(out, separator);
    const std::size_t time_start = out.size();
    if (!try_append_formatted(out, dt, fmt.substr(split))) {
        return false;
    }
    trim_start(out, time_start);
    if (out.size() == time_start) {
        out.erase(before_time);  // no time text, so no separator for it
    }
    return true;
}

// The caption through `fmt`, written into `out` from scratch. False when `fmt` cannot be
// written; `out` then holds a partial caption that the caller replaces.
bool compose_with(std::string& out, const DateTime& dt, std::string_view fmt,
                  const TextOptions& options) {
    out.clear();
    const std::string_view custom = options.custom_text;
    const std::string_view separator = options.separator;
    const bool show_week = options.weekday_enabled && format_has_date(fmt);
    const std::string_view week = show_week ? weekday_cn(dt) : std::string_view();

    if (!custom.empty() && !options.custom_after_date) {
        out.append(custom);
        append_separator(out, separator);
    }
    if (show_week && options.weekday_after_date) {
        if (!append_weekday_between(out, dt, fmt, week, separator)) {
            return false;
        }
    } else {
        if (!week.empty()) {
            out.append(week);
            append_separator(out, separator);
        }
        if (!try_append_formatted(out, dt, fmt)) {
            return false;
        }
    }
    if (!custom.empty() && options.custom_after_date) {
        append_separator(out, separator);
        out.append(custom);
    }
    return true;
}

}  // namespace

void compose_display_text(std::string& out, const DateTime& dt, std::string_view time_fmt,
                          const TextOptions& options) {
    const std::string_view fallback = options.default_time_format;
    const std::string_view fmt = time_fmt.empty() ? fallback : time_fmt;
    if (!compose_with(out, dt, fmt, options) && !compose_with(out, dt, fallback, options)) {
        // Not even the default of the options can be written: the built-in one, so that a
        // caption always appears.
        compose_with(out, dt, DEFAULT_TIME_FORMAT, options);
    }
}

std::string compose_display_text(const DateTime& dt, std::string_view time_fmt,
                                 const TextOptions& options) {
    std::string out;
    compose_display_text(out, dt, time_fmt, options);
    return out;
}

}  // namespace vt
