#include "text/time_format.hpp"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <utility>

#include "base/strings.hpp"

namespace vt {
namespace {

void append_number(std::string& out, int value, int width) {
    char digits[16];
    if (value < 0) {
        out.push_back('-');
        value = -value;
    }
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    const auto length = static_cast<int>(end - digits);
    if (length < width) {
        out.append(static_cast<std::size_t>(width - length), '0');
    }
    out.append(digits, end);
}

// "+HHMM" (with seconds when the offset has them), as Python's %z writes a fixed offset.
void append_offset(std::string& out, int offset_seconds, bool with_colons) {
    out.push_back(offset_seconds < 0 ? '-' : '+');
    const int magnitude = std::abs(offset_seconds);
    append_number(out, magnitude / 3600, 2);
    if (with_colons) {
        out.push_back(':');
    }
    append_number(out, magnitude / 60 % 60, 2);
    if (magnitude % 60 != 0) {
        if (with_colons) {
            out.push_back(':');
        }
        append_number(out, magnitude % 60, 2);
    }
}

// The directives written here rather than by strftime: they must not depend on the machine's
// locale or time zone, and %f is not a strftime directive at all. False for any other.
bool append_own(std::string& out, const DateTime& dt, char directive) {
    switch (directive) {
        case 'Y':
            append_number(out, dt.year, 4);
            return true;
        case 'y':
            append_number(out, dt.year % 100, 2);
            return true;
        case 'm':
            append_number(out, dt.month, 2);
            return true;
        case 'd':
            append_number(out, dt.day, 2);
            return true;
        case 'H':
            append_number(out, dt.hour, 2);
            return true;
        case 'I':
            append_number(out, dt.hour % 12 == 0 ? 12 : dt.hour % 12, 2);
            return true;
        case 'M':
            append_number(out, dt.minute, 2);
            return true;
        case 'S':
            append_number(out, dt.second, 2);
            return true;
        case 'f':
            append_number(out, dt.microsecond, 6);
            return true;
        case 'p':
            out.append(dt.hour < 12 ? "AM" : "PM");
            return true;
        case '%':
            out.push_back('%');
            return true;
        case 'z':
            if (dt.utc_offset_seconds) {
                append_offset(out, *dt.utc_offset_seconds, false);
            }
            return true;
        case 'Z':
            if (dt.utc_offset_seconds) {
                out.append("UTC");
                if (*dt.utc_offset_seconds != 0) {
                    append_offset(out, *dt.utc_offset_seconds, true);
                }
            }
            return true;
        default:
            return false;
    }
}

std::tm to_tm(const DateTime& dt) {
    std::tm tm{};
    tm.tm_year = dt.year - 1900;
    tm.tm_mon = dt.month - 1;
    tm.tm_mday = dt.day;
    tm.tm_hour = dt.hour;
    tm.tm_min = dt.minute;
    tm.tm_sec = dt.second;
    tm.tm_wday = iso_weekday(dt) % 7;
    tm.tm_yday = static_cast<int>(days_from_civil(dt.year, dt.month, dt.day) -
                                  days_from_civil(dt.year, 1, 1));
    tm.tm_isdst = -1;
    return tm;
}

// One conversion ("%", flags, width, modifier and the conversion character) written by the
// C library. False when it cannot be written.
bool append_platform(std::string& out, const DateTime& dt, std::string_view conversion) {
    if (static_cast<unsigned char>(conversion.back()) >= 0x80) {
        // A '%' before a non-ASCII character (say "%年") is no directive: keep it as typed.
        out.append(conversion);
        return true;
    }
    char format[64];
    if (conversion.size() + 2 > sizeof format) {
        return false;
    }
    // A leading space tells an empty conversion (0 bytes written) from a full buffer.
    format[0] = ' ';
    std::memcpy(format + 1, conversion.data(), conversion.size());
    format[conversion.size() + 1] = '\0';
    const std::tm tm = to_tm(dt);
    char buffer[512];
    const std::size_t written = std::strftime(buffer, sizeof buffer, format, &tm);
    if (written == 0) {
        return false;
    }
    out.append(buffer + 1, written - 1);
    return true;
}

}  // namespace

std::optional<Directive> read_directive(std::string_view pattern, std::size_t pos) {
    Directive d;
    std::size_t end = pos + 1;
    while (end < pattern.size() &&
           std::string_view("_-0^#").find(pattern[end]) != std::string_view::npos) {
        ++end;
    }
    d.flags = pattern.substr(pos + 1, end - pos - 1);
    for (; end < pattern.size() && is_ascii_digit(pattern[end]); ++end) {
        d.width = std::min(d.width * 10 + (pattern[end] - '0'), MAX_DIRECTIVE_WIDTH + 1);
    }
    if (end < pattern.size() && (pattern[end] == 'E' || pattern[end] == 'O')) {
        d.modifier = pattern[end++];
    }
    if (end >= pattern.size()) {
        return std::nullopt;
    }
    d.conversion = pattern[end];
    d.length = end + 1 - pos;
    return d;
}

bool try_append_formatted(std::string& out, const DateTime& dt, std::string_view pattern) {
    const std::size_t start = out.size();
    std::size_t pos = 0;
    while (pos < pattern.size()) {
        const std::size_t percent = pattern.find('%', pos);
        if (percent == std::string_view::npos) {
            out.append(pattern.substr(pos));
            break;
        }
        out.append(pattern.substr(pos, percent - pos));
        const auto directive = read_directive(pattern, percent);
        if (!directive || directive->width > MAX_DIRECTIVE_WIDTH) {
            out.resize(start);
            return false;
        }
        const std::string_view conversion = pattern.substr(percent, directive->length);
        if (!(directive->length == 2 && append_own(out, dt, directive->conversion)) &&
            !append_platform(out, dt, conversion)) {
            out.resize(start);
            return false;
        }
        pos = percent + directive->length;
    }
    return true;
}

void append_formatted(std::string& out, const DateTime& dt, std::string_view pattern) {
    if (!try_append_formatted(out, dt, pattern)) {
        throw FormatError("invalid time-format pattern: \"" + std::string(pattern) + "\"");
    }
}

std::string format_datetime(const DateTime& dt, std::string_view pattern) {
    std::string out;
    append_formatted(out, dt, pattern);
    return out;
}

bool format_has_date(std::string_view fmt) {
    const auto has = [fmt](std::string_view part) {
        return fmt.find(part) != std::string_view::npos;
    };
    return (has("%Y") || has("%y")) && has("%m") && has("%d");
}

std::size_t time_part_start(std::string_view fmt) {
    std::size_t previous_end = 0;  // end of the directive before the one looked at
    std::size_t i = 0;
    while (i < fmt.size()) {
        if (fmt[i] != '%' || i + 1 == fmt.size()) {
            ++i;
            continue;
        }
        if (std::string_view("HIMSfpP").find(fmt[i + 1]) != std::string_view::npos) {
            // Spaces and a 'T' before the time belong to it; never step into a directive such
            // as "%T", which would leave a lone '%' at the end of the date part.
            std::size_t j = i;
            while (j > previous_end && (fmt[j - 1] == ' ' || fmt[j - 1] == 'T')) {
                --j;
            }
            return j;
        }
        i += 2;
        previous_end = i;
    }
    return fmt.size();
}

std::pair<std::string, std::string> split_fmt_date_time(std::string_view fmt) {
    const std::size_t split = time_part_start(fmt);
    return {std::string(fmt.substr(0, split)), std::string(fmt.substr(split))};
}

std::string_view weekday_cn(const DateTime& dt) {
    static constexpr std::string_view NAMES[] = {"星期一", "星期二", "星期三", "星期四",
                                                 "星期五", "星期六", "星期日"};
    const int weekday = iso_weekday(dt);
    return weekday >= 1 && weekday <= 7 ? NAMES[weekday - 1] : std::string_view();
}

}  // namespace vt
