#pragma once
// Strict reading of text written through a strftime-style pattern: every directive that the
// formatter writes and whose text can be read back.

#include <optional>
#include <string_view>

#include "text/datetime.hpp"

namespace vt {

// Strict strptime-style parse: the whole text must match the pattern; missing fields default to
// 1900-01-01 00:00:00.000000.
//
// Fields: %Y (4 digits), %y (2 digits, 69-99 are 19xx, 00-68 20xx; with %C the century),
// %C, %G and %g (ISO week-based year), %m %d %H %I %M %S (1-2 digits in range), %e %k %l (the
// same, space-padded), %j (1-3 digits), %f (1-6 digits, a fraction of a second), %u %w, %U %W
// %V (week numbers), %s (seconds since 1970, read as local time; it then sets the date and the
// time). Names: %a %A (weekday: the C library's names in the current LC_TIME locale, the English
// names, and 星期一…星期日, 星期天, 周一…周日, 周天), %b %B %h (month: current locale and
// English), %p %P (AM/PM and the locale's markers). Offsets: %z (±HH[[:]MM[[:]SS]], Z, or
// nothing), %Z (UTC or GMT with an optional offset, or nothing). Composites are read through
// their expansion: %D %F %T %R, and %c %x %X %r as the current locale writes them. %n %t and
// white space take white space; %% a percent sign; a '%' before a non-ASCII character is
// literal. glibc flags (_ - 0 ^ #), widths and the E and O modifiers are read as the formatter
// writes them.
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
// Reads the C library's LC_TIME locale (names, %c %x %X %r); thread-safe as far as the
// C library's strftime and nl_langinfo are.
std::optional<DateTime> parse_pattern(std::string_view text, std::string_view pattern);

// The start time typed by the user: `s` with white space trimmed, tried against the display
// pattern `fmt` (trimmed, when non-empty), then the common patterns in order, then ISO 8601.
// Nothing when none of them reads it.
std::optional<DateTime> read_start_time(std::string_view s, std::string_view fmt);

}  // namespace vt
