#include "text/time_format.hpp"

#include <utility>

#include "base/strings.hpp"
#include "text/white_space.hpp"

namespace vt {
namespace {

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
            if (!is_ascii_digit(text_[t + k])) {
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

}  // namespace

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

}  // namespace vt
