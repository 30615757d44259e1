#pragma once
// Time-format patterns: formatting, strict parsing, start-time reading and pattern tests.

#include <array>
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "text/datetime.hpp"

namespace vt {

// The widest field a directive may ask for ("%300Y" is wider). A wider directive is neither
// written nor read.
inline constexpr int MAX_DIRECTIVE_WIDTH = 256;

// One directive of a pattern as the C library reads it: '%', flags, a width, an E or O
// modifier, then the conversion character.
struct Directive {
    std::size_t length = 0;  // from the '%' to the conversion character ("%-d" is 3)
    std::string_view flags;  // any of "_-0^#"
    int width = 0;           // MAX_DIRECTIVE_WIDTH + 1 for any wider one
    char modifier = 0;       // 'E', 'O' or 0
    char conversion = 0;
};

// The directive whose '%' is at `pos` of `pattern`; nothing when the pattern ends first.
std::optional<Directive> read_directive(std::string_view pattern, std::size_t pos);

// The first directive of `pattern` whose flags or width keep the parser from reading back what
// the pattern writes ("%05p" writes "000PM"; a width before a composite such as "%12T" writes
// spaces its expansion does not take), tried at a morning and an afternoon instant of two
// dates: the pattern with those flags and widths left out reads back, with them it does not.
// Nothing when the pattern reads back, or when it does not for another reason (a directive
// given twice). Pure; any thread.
std::optional<std::string> unreadable_directive(std::string_view pattern);

// The pattern the format entry starts with, and the one used when it is left empty.
inline constexpr std::string_view DEFAULT_TIME_FORMAT = "%Y-%m-%d %H:%M:%S";

// The common patterns offered in the main window, in order; also the parse candidates.
inline constexpr std::array<std::string_view, 13> COMMON_TIME_FORMATS = {
    DEFAULT_TIME_FORMAT,
    "%Y-%m-%d %H:%M:%S.%f",
    "%Y/%m/%d %H:%M:%S",
    "%Y/%m/%d %H:%M:%S.%f",
    "%Y.%m.%d %H:%M:%S",
    "%Y%m%d_%H%M%S",
    "%Y%m%d_%H%M%S%f",
    "%Y%m%d %H%M%S",
    "%Y-%m-%d",
    "%H:%M:%S",
    "%H:%M:%S.%f",
    "%Y年%m月%d日 %H:%M:%S",
    "%Y年%m月%d日 %H:%M:%S.%f",
};

// Thrown by format_datetime for a pattern it cannot write (for example a lone '%' at the end).
class FormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Appends `dt` written through the strftime-style `pattern` to `out`. Every directive is
// written here, the same on every system and in every locale: %Y as 4 digits, %y %m %d %H %I
// %M %S as 2 (zero-padded, %I from 01 to 12), %f as 6 digits of microseconds, %p as "AM"/"PM",
// %% as '%', %z ("+0800", "" without an
// offset) and %Z ("UTC+08:00", "UTC", ""); every other directive, and any directive with GNU
// flags, a width or an E/O modifier ("%-d", "%10A", "%Ey"), exactly as the GNU C library's
// strftime writes it in the "C" locale (English names, "%a %b %e %H:%M:%S %Y" for %c, %s by the
// computer's zone rules, unknown directives copied as typed). A '%' before a non-ASCII character
// is copied as typed. Returns false, with `out` unchanged, for a pattern that cannot be written:
// a '%' (or a directive's flags) at the very end, or a width over MAX_DIRECTIVE_WIDTH. Does not
// allocate when `out` has room, except for composite directives (%c %D %F %r %R %T %x %X).
// Thread-safe.
bool try_append_formatted(std::string& out, const DateTime& dt, std::string_view pattern);

// As try_append_formatted, but throws FormatError for a pattern that cannot be written; `out` is
// then left unchanged.
void append_formatted(std::string& out, const DateTime& dt, std::string_view pattern);

// `dt` written through `pattern` (see append_formatted). Throws FormatError.
std::string format_datetime(const DateTime& dt, std::string_view pattern);

// Strict strptime-style parse: the whole text must match the pattern; missing fields default to
// 1900-01-01 00:00:00.000000.
//
// Fields: %Y (4 digits), %y (2 digits, 69-99 are 19xx, 00-68 20xx; with %C the century),
// %C, %G and %g (ISO week-based year), %m %d %H %I %M %S (1-2 digits in range), %e %k %l (the
// same, space-padded), %j (1-3 digits), %f (1-6 digits, a fraction of a second), %u %w, %U %W
// %V (week numbers), %s (seconds since 1970, read as local time; it then sets the date and the
// time). Names: %a %A (weekday: the English names the formatter writes, the names of the C
// library's current LC_TIME locale, and 星期一…星期日, 星期天, 周一…周日, 周天), %b %B %h (month:
// English and the current locale), %p %P (AM/PM and the locale's markers). Offsets: %z
// (±HH[[:]MM[[:]SS]], Z, or nothing), %Z (UTC or GMT with an optional offset, or nothing).
// Composites are read through their expansion: %D %F %T %R, and %c %x %X %r as the formatter writes
// them (the "C" locale's forms). %n %t and white space take white space; %% a percent sign; a '%'
// before a non-ASCII character is literal. glibc flags (_ - 0 ^ #), widths and the E and O
// modifiers are read as the formatter writes them.
//
// Literals match without regard to ASCII case; a run of white space in the pattern takes one
// or more white-space characters. Variable-width fields try the longer width first and back
// off when the rest does not match.
//
// The date comes from month and day when either is given, else from %j, else from an ISO week
// (%V, with %G or the year), else from %U or %W with the weekday, else 1 January. A weekday name
// or number does not change a date read otherwise. Two directives that give the same value (%d
// and %e, %H and %I with %p, %Y and %y, …) must agree. Returns nothing when the text does not
// match, when the date does not exist, or when the pattern holds a directive the formatter does
// not write, a lone '%', or the same directive twice. The result carries a UTC offset only when
// %z or %Z read one.
//
// Reads the C library's LC_TIME locale for the extra names; thread-safe as far as the C
// library's nl_langinfo is.
std::optional<DateTime> parse_strict(std::string_view text, std::string_view pattern);

// ISO 8601 reading of the whole text (no trimming): a calendar date (2025-08-07, 20250807) or
// week date (2025-W32-4, 2025W324, 2025-W32), alone or followed by 'T', 't' or a space and a time
// HH[:MM[:SS[.frac]]] or HHMM[SS[.frac]] (fraction after '.' or ',', digits past six dropped),
// then optionally 'Z' or an offset ±HH[:MM[:SS]] / ±HHMM[SS] below 24 hours, which is stored in
// utc_offset_seconds. Returns nothing when the text is not one of these or names no real date.
std::optional<DateTime> parse_iso8601(std::string_view text);

// The start time typed by the user: `s` with white space trimmed, tried against the display
// pattern `fmt` (trimmed, when non-empty), then the common patterns in order, then ISO 8601.
// Nothing when none of them reads it.
std::optional<DateTime> read_start_time(std::string_view s, std::string_view fmt);

// read_start_time(), or the current local time when that reads nothing. Never fails.
DateTime try_parse_datetime(std::string_view s, std::string_view fmt);

// The pattern a format entry holding `typed` stands for: the text without white space (the
// Unicode spaces too) at either end, else `fallback` when nothing is left. The one trim of the
// pattern, for the preview, the corners, a job and the settings file alike.
std::string entry_pattern(std::string_view typed, std::string_view fallback);

// True when the pattern contains "%Y" or "%y", and "%m", and "%d" (case-sensitive).
bool format_has_date(std::string_view fmt);

// Where a pattern's time part starts: before its first time directive (%H %I %M %S %f %p %P; an
// escaped "%%" is skipped), moved left over spaces and capital 'T's but not into the directive
// before them. fmt.size() when there is no time directive.
std::size_t time_part_start(std::string_view fmt);

// The pattern split at time_part_start: ("%Y-%m-%d", " %H:%M:%S") for the default pattern,
// ("", fmt) for one that starts with a time directive, (fmt, "") for one without.
std::pair<std::string, std::string> split_fmt_date_time(std::string_view fmt);

// The Chinese weekday name ("星期一" ... "星期日") of `dt`, by its ISO weekday; "" for a value
// whose weekday is outside 1-7. The view refers to static storage.
std::string_view weekday_cn(const DateTime& dt);

}  // namespace vt
