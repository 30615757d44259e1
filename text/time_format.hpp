#pragma once
// Time-format patterns: formatting, strict parsing, start-time reading and pattern tests.

#include <array>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "text/datetime.hpp"

namespace vt {

// The common patterns offered in the main window, in order; also the parse candidates.
inline constexpr std::array<std::string_view, 13> COMMON_TIME_FORMATS = {
    "%Y-%m-%d %H:%M:%S",   "%Y-%m-%d %H:%M:%S.%f",  "%Y/%m/%d %H:%M:%S",
    "%Y/%m/%d %H:%M:%S.%f", "%Y.%m.%d %H:%M:%S",    "%Y%m%d_%H%M%S",
    "%Y%m%d_%H%M%S%f",      "%Y%m%d %H%M%S",        "%Y-%m-%d",
    "%H:%M:%S",             "%H:%M:%S.%f",          "%Y年%m月%d日 %H:%M:%S",
    "%Y年%m月%d日 %H:%M:%S.%f",
};

// Thrown by format_datetime for a pattern it cannot write (for example a lone '%' at the end).
class FormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Appends `dt` written through the strftime-style `pattern` to `out`. %Y %y %m %d %H %I %M %S
// %f %p %% are written here; other directives go through the C library's strftime. Throws
// FormatError for a pattern that cannot be written; `out` is then left unchanged.
void append_formatted(std::string& out, const DateTime& dt, std::string_view pattern);

// `dt` written through `pattern` (see append_formatted). Throws FormatError.
std::string format_datetime(const DateTime& dt, std::string_view pattern);

// Strict strptime-style parse: the whole text must match the pattern; missing fields default
// to 1900-01-01 00:00:00.000000. Returns nothing when the text does not match.
std::optional<DateTime> parse_strict(std::string_view text, std::string_view pattern);

// ISO 8601 reading: a date alone, or date and time joined by 'T' or a space, optional fraction,
// optional 'Z' or UTC offset, extended or basic form. Returns nothing when the text is not one.
std::optional<DateTime> parse_iso8601(std::string_view text);

// The start time typed by the user: the display pattern `fmt` first (when non-empty), then the
// common patterns, then ISO 8601, else the current local time. Never fails.
DateTime try_parse_datetime(std::string_view s, std::string_view fmt);

// True when the pattern contains "%Y" or "%y", and "%m", and "%d" (case-sensitive).
bool format_has_date(std::string_view fmt);

// Splits a pattern before its first time directive (%H %I %M %S %f %p %P), moving the split
// left over spaces and capital 'T's: ("%Y-%m-%d", " %H:%M:%S") for the default pattern.
std::pair<std::string, std::string> split_fmt_date_time(std::string_view fmt);

// The Chinese weekday name ("星期一" ... "星期日") of `dt`.
std::string_view weekday_cn(const DateTime& dt);

}  // namespace vt
