#include "text/time_format.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <utility>
#include <vector>

#include "base/strings.hpp"
#include "text/local_time.hpp"
#include "text/white_space.hpp"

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

// The directives this program writes itself (the numbers with fixed widths, %p, %%), and the
// value's own offset for %z and %Z; %f is not a strftime directive at all. False for any other.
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

// The calendar facts of one date-time that the directives write.
struct Calendar {
    const DateTime& dt;
    int weekday;   // 0 = Sunday ... 6 = Saturday
    int year_day;  // 0 = 1 January
    int iso_year;
    int iso_week;

    explicit Calendar(const DateTime& value) : dt(value) {
        const std::int64_t days = days_from_civil(dt.year, dt.month, dt.day);
        weekday = iso_weekday_of_day(days) % 7;
        year_day = static_cast<int>(days - days_from_civil(dt.year, 1, 1));
        iso_year = dt.year;
        if (days < iso_week1_monday(dt.year)) {
            --iso_year;
        } else if (days >= iso_week1_monday(dt.year + 1)) {
            ++iso_year;
        }
        iso_week = static_cast<int>((days - iso_week1_monday(iso_year)) / 7) + 1;
    }
};

constexpr std::string_view DAY_NAMES[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                          "Thursday", "Friday", "Saturday"};
constexpr std::string_view MONTH_NAMES[] = {"January",   "February", "March",    "April",
                                            "May",       "June",     "July",     "August",
                                            "September", "October",  "November", "December"};

// How one directive asks to be written: its flags, width and modifier as the GNU C library
// reads them. The text of every directive is the text glibc's strftime writes in the "C"
// locale, byte for byte, so that captions are the same on every system and in every locale.
struct Spec {
    char pad = 0;  // the last of '_', '-', '0'; 0 for none
    bool upper = false;
    bool lower = false;
    bool swap_case = false;  // '#'
    int width = 0;           // 0: none
    char modifier = 0;
    char conversion = 0;
};

// Appends `text` after padding it to the width (zeros for the '0' flag, else spaces), in the
// case asked for. '-' pads here too: it only leaves out a number's own padding.
void put(std::string& out, const Spec& spec, std::string_view text, int width) {
    if (width > static_cast<int>(text.size())) {
        out.append(static_cast<std::size_t>(width) - text.size(), spec.pad == '0' ? '0' : ' ');
    }
    for (const char c : text) {
        if (spec.lower && c >= 'A' && c <= 'Z') {
            out.push_back(static_cast<char>(c - 'A' + 'a'));
        } else if (!spec.lower && spec.upper && c >= 'a' && c <= 'z') {
            out.push_back(static_cast<char>(c - 'a' + 'A'));
        } else {
            out.push_back(c);
        }
    }
}

// A number: zero-padded to `digits` (or the width, when wider and `to_width`) by default,
// space-padded for '_', not padded for '-'; what is left of the width is then padded as any text.
void put_number(std::string& out, const Spec& spec, std::int64_t value, int digits,
                bool to_width = true) {
    if (to_width) {
        digits = std::max(digits, spec.width);
    }
    char buffer[24];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
    int width = spec.width;
    const int padding = digits - static_cast<int>(text.size());
    if (spec.pad != '-' && padding > 0) {
        if (spec.pad == '_') {
            out.append(static_cast<std::size_t>(padding), ' ');
            width = width > padding ? width - padding : 0;
        } else {
            if (value < 0) {
                out.push_back('-');
                text.remove_prefix(1);
            }
            out.append(static_cast<std::size_t>(padding), '0');
            width = 0;
        }
    }
    put(out, spec, text, width);
}

void write_c_pattern(std::string& out, const Calendar& cal, std::string_view pattern);

// A composite directive: its expansion, padded to the width as one text and upper-cased for '^'
// ('#' does nothing here).
void put_composite(std::string& out, const Calendar& cal, const Spec& spec,
                   std::string_view expansion) {
    std::string text;
    write_c_pattern(text, cal, expansion);
    Spec whole = spec;
    whole.lower = false;
    put(out, whole, text, spec.width);
}

// Writes one directive (`text` holds its bytes, from the '%' to the conversion character) as
// glibc's strftime does in the "C" locale.
void write_c_directive(std::string& out, const Calendar& cal, const Directive& d,
                       std::string_view text) {
    Spec spec;
    for (const char flag : d.flags) {
        if (flag == '^') {
            spec.upper = true;
        } else if (flag == '#') {
            spec.swap_case = true;
        } else {
            spec.pad = flag;
        }
    }
    spec.width = d.width;
    spec.modifier = d.modifier;
    spec.conversion = d.conversion;
    const DateTime& dt = cal.dt;
    const char m = d.modifier;
    const int hour12 = dt.hour % 12 == 0 ? 12 : dt.hour % 12;
    const auto number = [&](std::int64_t value, int digits) {
        put_number(out, spec, value, digits);
    };
    const auto space_padded = [&](std::int64_t value, int digits) {
        if (spec.pad != '0' && spec.pad != '-') {
            spec.pad = '_';
        }
        put_number(out, spec, value, digits);
    };
    const auto name = [&](std::string_view full, bool abbreviated) {
        if (spec.swap_case) {
            spec.upper = true;
        }
        put(out, spec, abbreviated ? full.substr(0, 3) : full, spec.width);
    };
    // An unknown directive, or one with a modifier it does not take, is copied as it stands,
    // padded and upper-cased like any text. A NUL ends the pattern for the C library.
    const auto as_typed = [&] {
        std::string_view typed = text;
        if (d.conversion == '\0') {
            typed.remove_suffix(1);
        }
        put(out, spec, typed, spec.width);
    };
    switch (d.conversion) {
        case '%':
            return put(out, spec, "%", spec.width);
        case 'a':
        case 'A':
            return m ? as_typed() : name(DAY_NAMES[cal.weekday], d.conversion == 'a');
        case 'b':
        case 'h':
            // '#' upper-cases even the directive copied as typed.
            spec.upper = spec.upper || spec.swap_case;
            return m == 'E' ? as_typed() : name(MONTH_NAMES[dt.month - 1], true);
        case 'B':
            return m == 'E' ? as_typed() : name(MONTH_NAMES[dt.month - 1], false);
        case 'c':
            return m == 'O' ? as_typed() : put_composite(out, cal, spec, "%a %b %e %H:%M:%S %Y");
        case 'C':
            return number(dt.year / 100, 1);
        case 'x':
            return m == 'O' ? as_typed() : put_composite(out, cal, spec, "%m/%d/%y");
        case 'D':
            return m ? as_typed() : put_composite(out, cal, spec, "%m/%d/%y");
        case 'd':
            return m == 'E' ? as_typed() : number(dt.day, 2);
        case 'e':
            return m == 'E' ? as_typed() : space_padded(dt.day, 2);
        case 'F':
            return m ? as_typed() : put_composite(out, cal, spec, "%Y-%m-%d");
        case 'H':
            return m == 'E' ? as_typed() : number(dt.hour, 2);
        case 'I':
            return m == 'E' ? as_typed() : number(hour12, 2);
        case 'k':
            return m == 'E' ? as_typed() : space_padded(dt.hour, 2);
        case 'l':
            return m == 'E' ? as_typed() : space_padded(hour12, 2);
        case 'j':
            return m == 'E' ? as_typed() : number(cal.year_day + 1, 3);
        case 'M':
            return m == 'E' ? as_typed() : number(dt.minute, 2);
        case 'm':
            return m == 'E' ? as_typed() : number(dt.month, 2);
        case 'n':
            return put(out, spec, "\n", spec.width);
        case 't':
            return put(out, spec, "\t", spec.width);
        case 'P':
        case 'p':
            // %P is always lower case; '#' makes %p lower case too.
            if (d.conversion == 'P' || spec.swap_case) {
                spec.lower = true;
            }
            return put(out, spec, dt.hour < 12 ? "AM" : "PM", spec.width);
        case 'R':
            return put_composite(out, cal, spec, "%H:%M");
        case 'r':
            return put_composite(out, cal, spec, "%I:%M:%S %p");
        case 'S':
            return m == 'E' ? as_typed() : number(dt.second, 2);
        case 's':
            // Its own digits only: a width pads it as text, with spaces unless '0' is given.
            return put_number(out, spec, unix_seconds_from_local(dt), 1, false);
        case 'X':
            return m == 'O' ? as_typed() : put_composite(out, cal, spec, "%H:%M:%S");
        case 'T':
            return put_composite(out, cal, spec, "%H:%M:%S");
        case 'u':
            return number(cal.weekday == 0 ? 7 : cal.weekday, 1);
        case 'U':
            return m == 'E' ? as_typed() : number((cal.year_day - cal.weekday + 7) / 7, 2);
        case 'V':
            return m == 'E' ? as_typed() : number(cal.iso_week, 2);
        case 'g':
            return m == 'E' ? as_typed() : number(cal.iso_year % 100, 2);
        case 'G':
            return m == 'E' ? as_typed() : number(cal.iso_year, 1);
        case 'W':
            return m == 'E' ? as_typed()
                            : number((cal.year_day - (cal.weekday + 6) % 7 + 7) / 7, 2);
        case 'w':
            return m == 'E' ? as_typed() : number(cal.weekday, 1);
        case 'Y':
            return m == 'O' ? as_typed() : number(dt.year, 1);
        case 'y':
            return number(dt.year % 100, 2);
        case 'Z':
            // A date-time without a zone name: nothing, padded to the width. ('#' would lower
            // the case of a name.)
            return put(out, spec, "", spec.width);
        case 'z':
            // Nothing at all, not even padding: the value carries no offset for the C library.
            return;
        default:
            return as_typed();
    }
}

// `pattern` written directive by directive as glibc's strftime writes it in the "C" locale
// (used for the expansions of composite directives, which hold only plain directives).
void write_c_pattern(std::string& out, const Calendar& cal, std::string_view pattern) {
    std::size_t pos = 0;
    while (pos < pattern.size()) {
        if (pattern[pos] != '%') {
            out.push_back(pattern[pos++]);
            continue;
        }
        const auto d = read_directive(pattern, pos);
        write_c_directive(out, cal, *d, pattern.substr(pos, d->length));
        pos += d->length;
    }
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
    std::optional<Calendar> calendar;  // worked out for the first directive that needs it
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
        const std::string_view text = pattern.substr(percent, directive->length);
        if (static_cast<unsigned char>(directive->conversion) >= 0x80) {
            // A '%' before a non-ASCII character (say "%年") is no directive: keep it as typed.
            out.append(text);
        } else if (!(directive->length == 2 && append_own(out, dt, directive->conversion))) {
            if (!calendar) {
                calendar.emplace(dt);
            }
            write_c_directive(out, *calendar, *directive, text);
        }
        pos = percent + directive->length;
    }
    return true;
}

namespace {

// True when what `pattern` writes at a morning and an afternoon instant of two dates is read
// back by it and written again the same.
bool reads_back(std::string_view pattern) {
    static const DateTime SAMPLES[] = {{2025, 8, 7, 14, 1, 9, 123456, {}},
                                       {2024, 2, 29, 3, 4, 5, 6, {}}};
    for (const DateTime& sample : SAMPLES) {
        std::string written;
        if (!try_append_formatted(written, sample, pattern)) {
            return false;
        }
        const auto read = parse_strict(written, pattern);
        std::string again;
        if (!read || !try_append_formatted(again, *read, pattern) || again != written) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::optional<std::string> unreadable_directive(std::string_view pattern) {
    // The directives with flags or a width: where each starts, its text, and its text without
    // them.
    struct Flagged {
        std::size_t pos;
        std::string text;
        std::string plain;
    };
    std::vector<Flagged> flagged;
    for (std::size_t pos = pattern.find('%'); pos != std::string_view::npos;
         pos = pattern.find('%', pos)) {
        const auto directive = read_directive(pattern, pos);
        if (!directive) {
            break;  // a lone '%' at the end: the formatter's own refusal
        }
        if (!directive->flags.empty() || directive->width > 0) {
            std::string plain = "%";
            if (directive->modifier != 0) {
                plain += directive->modifier;
            }
            plain += directive->conversion;
            flagged.push_back({pos, std::string(pattern.substr(pos, directive->length)), plain});
        }
        pos += directive->length;
    }
    if (flagged.empty() || reads_back(pattern)) {
        return std::nullopt;
    }
    // The pattern with the flags and widths of the directives from `first_plain` on left out.
    const auto variant = [&](std::size_t first_plain) {
        std::string out;
        std::size_t at = 0;
        for (std::size_t i = 0; i < flagged.size(); ++i) {
            out.append(pattern.substr(at, flagged[i].pos - at));
            out.append(i < first_plain ? flagged[i].text : flagged[i].plain);
            at = flagged[i].pos + flagged[i].text.size();
        }
        out.append(pattern.substr(at));
        return out;
    };
    // Without any of them the pattern must read back, else the flags are not what keeps it
    // from being read (a directive given twice, say): that is not this check's to refuse.
    if (!reads_back(variant(0))) {
        return std::nullopt;
    }
    // Their flags and widths put back one directive at a time: the first that breaks it.
    for (std::size_t i = 0; i < flagged.size(); ++i) {
        if (!reads_back(variant(i + 1))) {
            return flagged[i].text;
        }
    }
    return flagged.back().text;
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

std::string entry_pattern(std::string_view typed, std::string_view fallback) {
    const std::string_view trimmed = trim_space(typed);
    return std::string(trimmed.empty() ? fallback : trimmed);
}

}  // namespace vt
