#include "text/time_format.hpp"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <utility>

#include "text/white_space.hpp"

namespace vt {
namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

char ascii_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// ---------------------------------------------------------------------------------------------
// Formatting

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

// Length of the conversion that starts with the '%' at `pos` ("%Y" is 2, "%-d" 3, "%Ey" 3),
// following glibc: flags, width, an E or O modifier, then the conversion character. 0 when the
// pattern ends first.
std::size_t conversion_length(std::string_view pattern, std::size_t pos) {
    std::size_t end = pos + 1;
    while (end < pattern.size() &&
           std::string_view("_-0^#").find(pattern[end]) != std::string_view::npos) {
        ++end;
    }
    while (end < pattern.size() && is_digit(pattern[end])) {
        ++end;
    }
    if (end < pattern.size() && (pattern[end] == 'E' || pattern[end] == 'O')) {
        ++end;
    }
    return end < pattern.size() ? end + 1 - pos : 0;
}

// ---------------------------------------------------------------------------------------------
// Strict parsing

// The values read so far. Fields the pattern lacks keep the defaults 1900-01-01 00:00:00.
struct Fields {
    int year = 1900;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int microsecond = 0;
    int hour12 = 0;             // %I
    bool pm = false;            // %p
    bool hour_from_12 = false;  // the later of %H and %I sets the hour
};

constexpr std::string_view PARSED_DIRECTIVES = "YymdHIMSfp%";

// A pattern the matcher can use: every '%' starts one of PARSED_DIRECTIVES, and no field
// appears twice (which of two values would count?).
bool is_parsable_pattern(std::string_view pattern) {
    bool seen[128] = {};
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%') {
            continue;
        }
        if (i + 1 == pattern.size() ||
            PARSED_DIRECTIVES.find(pattern[i + 1]) == std::string_view::npos) {
            return false;
        }
        const char directive = pattern[++i];
        if (directive != '%' && std::exchange(seen[static_cast<unsigned char>(directive)], true)) {
            return false;
        }
    }
    return true;
}

// Backtracking matcher: the whole text must match the whole pattern. Literals and white space
// are matched in a loop; every field whose width varies tries its widths from the longest, like
// a regular expression's alternation, and recurses on the rest, so that adjacent fields such as
// "%H%M%S" find the split that lets the whole text match.
class Matcher {
public:
    Matcher(std::string_view pattern, std::string_view text) : pattern_(pattern), text_(text) {}

    std::optional<Fields> run() {
        if (match(0, 0, Fields{})) {
            return result_;
        }
        return std::nullopt;
    }

private:
    // Value of the `count` digits at text position `t`, or -1 when they are not all digits.
    int digits_at(std::size_t t, std::size_t count) const {
        if (t + count > text_.size()) {
            return -1;
        }
        int value = 0;
        for (std::size_t k = 0; k < count; ++k) {
            if (!is_digit(text_[t + k])) {
                return -1;
            }
            value = value * 10 + (text_[t + k] - '0');
        }
        return value;
    }

    static bool set_field(Fields& f, char directive, int value) {
        struct Range {
            int low;
            int high;
        };
        Range range{};
        switch (directive) {
            case 'm':
                range = {1, 12};
                break;
            case 'd':
                range = {1, 31};
                break;
            case 'H':
                range = {0, 23};
                break;
            case 'I':
                range = {1, 12};
                break;
            case 'M':
                range = {0, 59};
                break;
            case 'S':
                range = {0, 59};
                break;
            default:
                return false;
        }
        if (value < range.low || value > range.high) {
            return false;
        }
        switch (directive) {
            case 'm':
                f.month = value;
                break;
            case 'd':
                f.day = value;
                break;
            case 'H':
                f.hour = value, f.hour_from_12 = false;
                break;
            case 'I':
                f.hour12 = value, f.hour_from_12 = true;
                break;
            case 'M':
                f.minute = value;
                break;
            case 'S':
                f.second = value;
                break;
        }
        return true;
    }

    bool match(std::size_t p, std::size_t t, Fields f) {
        while (p < pattern_.size()) {
            if (space_at(pattern_, p) != 0) {
                // A run of white space in the pattern takes one or more in the text. Nothing
                // that can follow it matches white space, so taking them all loses no match.
                while (const std::size_t n = space_at(pattern_, p)) {
                    p += n;
                }
                if (space_at(text_, t) == 0) {
                    return false;
                }
                while (const std::size_t n = space_at(text_, t)) {
                    t += n;
                }
                continue;
            }
            if (pattern_[p] != '%') {
                if (t == text_.size() || ascii_lower(pattern_[p]) != ascii_lower(text_[t])) {
                    return false;
                }
                ++p;
                ++t;
                continue;
            }
            const char directive = pattern_[p + 1];
            p += 2;
            switch (directive) {
                case '%':
                    if (t == text_.size() || text_[t] != '%') {
                        return false;
                    }
                    ++t;
                    break;
                case 'Y':
                    f.year = digits_at(t, 4);
                    if (f.year < 0) {
                        return false;
                    }
                    t += 4;
                    break;
                case 'y': {
                    const int yy = digits_at(t, 2);
                    if (yy < 0) {
                        return false;
                    }
                    f.year = yy < 69 ? 2000 + yy : 1900 + yy;
                    t += 2;
                    break;
                }
                case 'p': {
                    if (t + 2 > text_.size() || ascii_lower(text_[t + 1]) != 'm') {
                        return false;
                    }
                    const char marker = ascii_lower(text_[t]);
                    if (marker != 'a' && marker != 'p') {
                        return false;
                    }
                    f.pm = marker == 'p';
                    t += 2;
                    break;
                }
                case 'f':
                    for (std::size_t width = 6; width >= 1; --width) {
                        const int value = digits_at(t, width);
                        if (value < 0) {
                            continue;
                        }
                        Fields g = f;
                        g.microsecond = value;
                        for (std::size_t k = width; k < 6; ++k) {
                            g.microsecond *= 10;  // "5" is five tenths
                        }
                        if (match(p, t + width, g)) {
                            return true;
                        }
                    }
                    return false;
                default:  // m d H I M S: one or two digits
                    for (std::size_t width = 2; width >= 1; --width) {
                        Fields g = f;
                        if (set_field(g, directive, digits_at(t, width)) &&
                            match(p, t + width, g)) {
                            return true;
                        }
                    }
                    return false;
            }
        }
        if (t != text_.size()) {
            return false;
        }
        result_ = f;
        return true;
    }

    std::string_view pattern_;
    std::string_view text_;
    Fields result_;
};

// ---------------------------------------------------------------------------------------------
// ISO 8601

class IsoReader {
public:
    explicit IsoReader(std::string_view text) : text_(text) {}

    std::optional<DateTime> read() {
        DateTime dt;
        dt.year = 1900;
        if (!read_date(dt)) {
            return std::nullopt;
        }
        if (at_end()) {
            return dt;
        }
        if (!(eat('T') || eat('t') || eat(' ')) || !read_time(dt)) {
            return std::nullopt;
        }
        if (!at_end() && !read_offset(dt)) {
            return std::nullopt;
        }
        if (!at_end()) {
            return std::nullopt;
        }
        return dt;
    }

private:
    bool at_end() const { return pos_ == text_.size(); }

    bool eat(char c) {
        if (pos_ < text_.size() && text_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }

    bool peek_digit() const { return pos_ < text_.size() && is_digit(text_[pos_]); }

    // Exactly `count` digits into `value`.
    bool number(int count, int& value) {
        if (pos_ + static_cast<std::size_t>(count) > text_.size()) {
            return false;
        }
        int v = 0;
        for (int k = 0; k < count; ++k) {
            const char c = text_[pos_ + static_cast<std::size_t>(k)];
            if (!is_digit(c)) {
                return false;
            }
            v = v * 10 + (c - '0');
        }
        value = v;
        pos_ += static_cast<std::size_t>(count);
        return true;
    }

    // YYYY-MM-DD, YYYYMMDD, or a week date YYYY-Www[-D] / YYYYWww[D].
    bool read_date(DateTime& dt) {
        if (!number(4, dt.year) || dt.year < 1) {
            return false;
        }
        const bool extended = eat('-');
        if (eat('W')) {
            return read_week_date(dt, extended);
        }
        if (!number(2, dt.month) || (extended && !eat('-')) || !number(2, dt.day)) {
            return false;
        }
        return is_valid_date(dt.year, dt.month, dt.day);
    }

    bool read_week_date(DateTime& dt, bool extended) {
        int week = 0;
        int weekday = 1;
        if (!number(2, week)) {
            return false;
        }
        const bool has_day = extended ? eat('-') : peek_digit();
        if (has_day && (!number(1, weekday) || weekday < 1 || weekday > 7)) {
            return false;
        }
        const std::int64_t week1 = week1_monday(dt.year);
        if (week < 1 || week1 + (week - 1) * 7 >= week1_monday(dt.year + 1)) {
            return false;  // the year has no such week
        }
        const std::int64_t day = week1 + (week - 1) * 7 + (weekday - 1);
        const DateTime date = civil_from_days(day);
        if (!is_valid_date(date.year, date.month, date.day)) {
            return false;
        }
        dt.year = date.year;
        dt.month = date.month;
        dt.day = date.day;
        return true;
    }

    // Days from 1970-01-01 to the Monday of ISO week 1 of `year`, the week that holds 4 January.
    static std::int64_t week1_monday(int year) {
        const std::int64_t jan4 = days_from_civil(year, 1, 4);
        const std::int64_t days_since_monday = ((jan4 + 3) % 7 + 7) % 7;  // 1970-01-01: Thursday
        return jan4 - days_since_monday;
    }

    // HH[:MM[:SS[.fff]]] or HH[MM[SS[.fff]]]; the fraction takes '.' or ',' and any number of
    // digits, of which the first six count.
    bool read_time(DateTime& dt) {
        if (!number(2, dt.hour) || dt.hour > 23) {
            return false;
        }
        const bool extended = eat(':');
        if (!extended && !peek_digit()) {
            return true;
        }
        if (!number(2, dt.minute) || dt.minute > 59) {
            return false;
        }
        const bool has_seconds = extended ? eat(':') : peek_digit();
        if (!has_seconds) {
            return true;
        }
        if (!number(2, dt.second) || dt.second > 59) {
            return false;
        }
        if (!eat('.') && !eat(',')) {
            return true;
        }
        if (!peek_digit()) {
            return false;
        }
        int scale = 100000;
        for (; peek_digit(); ++pos_) {
            dt.microsecond += (text_[pos_] - '0') * scale;
            scale /= 10;
        }
        return true;
    }

    // Z, or ±HH, ±HH:MM, ±HHMM, ±HH:MM:SS, ±HHMMSS, below 24 hours.
    bool read_offset(DateTime& dt) {
        if (eat('Z')) {
            dt.utc_offset_seconds = 0;
            return true;
        }
        const bool negative = pos_ < text_.size() && text_[pos_] == '-';
        if (!eat('+') && !eat('-')) {
            return false;
        }
        int hours = 0;
        int minutes = 0;
        int seconds = 0;
        if (!number(2, hours) || hours > 23) {
            return false;
        }
        const bool extended = eat(':');
        if (extended || peek_digit()) {
            if (!number(2, minutes) || minutes > 59) {
                return false;
            }
            const bool has_seconds = extended ? eat(':') : peek_digit();
            if (has_seconds && (!number(2, seconds) || seconds > 59)) {
                return false;
            }
        }
        const int total = hours * 3600 + minutes * 60 + seconds;
        dt.utc_offset_seconds = negative ? -total : total;
        return true;
    }

    std::string_view text_;
    std::size_t pos_ = 0;
};

}  // namespace

// ---------------------------------------------------------------------------------------------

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
        const std::size_t length = conversion_length(pattern, percent);
        if (length == 0) {
            out.resize(start);
            return false;
        }
        const std::string_view conversion = pattern.substr(percent, length);
        if (!(length == 2 && append_own(out, dt, conversion[1])) && !append_platform(out, dt, conversion)) {
            out.resize(start);
            return false;
        }
        pos = percent + length;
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

std::optional<DateTime> parse_strict(std::string_view text, std::string_view pattern) {
    if (!is_parsable_pattern(pattern)) {
        return std::nullopt;
    }
    const std::optional<Fields> f = Matcher(pattern, text).run();
    if (!f || !is_valid_date(f->year, f->month, f->day)) {
        return std::nullopt;
    }
    DateTime dt;
    dt.year = f->year;
    dt.month = f->month;
    dt.day = f->day;
    // Without %p, an %I hour counts as AM, so 12 is midnight.
    dt.hour = f->hour_from_12 ? f->hour12 % 12 + (f->pm ? 12 : 0) : f->hour;
    dt.minute = f->minute;
    dt.second = f->second;
    dt.microsecond = f->microsecond;
    return dt;
}

std::optional<DateTime> parse_iso8601(std::string_view text) {
    return IsoReader(text).read();
}

DateTime try_parse_datetime(std::string_view s, std::string_view fmt) {
    const std::string_view text = trim_space(s);
    const std::string_view own = trim_space(fmt);
    if (!own.empty()) {
        if (auto dt = parse_strict(text, own)) {
            return *dt;
        }
    }
    for (const std::string_view candidate : COMMON_TIME_FORMATS) {
        if (auto dt = parse_strict(text, candidate)) {
            return *dt;
        }
    }
    if (auto dt = parse_iso8601(text)) {
        return *dt;
    }
    return now_local();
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
