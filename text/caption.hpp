#pragma once
// The caption for one instant: date-time, optional Chinese weekday and custom text.

#include <string>
#include <string_view>

#include "text/datetime.hpp"
#include "text/time_format.hpp"

namespace vt {

// The text options that shape a caption, as the main window's controls hold them.
struct TextOptions {
    std::string custom_text;          // custom_text_var
    std::string separator = " ";      // separator_var, as typed (\n, \t escapes)
    bool weekday_enabled = false;     // weekday_enabled
    bool weekday_after_date = false;  // weekday_after_date
    bool custom_after_date = false;   // custom_after_date
    std::string default_time_format{DEFAULT_TIME_FORMAT};  // fallback pattern

    friend bool operator==(const TextOptions&, const TextOptions&) = default;
};

// Writes the caption for `dt` into `out` (replacing its content; its capacity is reused, so a
// caller that keeps `out` across frames does not allocate). `time_fmt` empty means
// options.default_time_format. A pattern that cannot be written falls back to the default for the
// whole caption, the weekday test included (and to DEFAULT_TIME_FORMAT should the default fail
// too). Order of the pieces, "/" standing for the separator (backslash-n and backslash-t in it
// become a line feed and a tab):
//   weekday off, or the pattern shows no date:  [C/]F[/C]
//   weekday on, weekday_after_date off:          [C/]W/F[/C]
//   weekday on, weekday_after_date on:           [C/]D/W[/T][/C], or [C/]F/W[/C] when the
//                                                pattern starts with its time part
// C custom text (first or, with custom_after_date, last), W weekday name, F the whole date-time,
// D and T the date and time parts (see split_fmt_date_time), trimmed where they meet a separator.
// Never fails; thread-safe.
void compose_display_text(std::string& out, const DateTime& dt, std::string_view time_fmt,
                          const TextOptions& options);

// Convenience form returning a new string (allocates).
std::string compose_display_text(const DateTime& dt, std::string_view time_fmt,
                                 const TextOptions& options);

}  // namespace vt
