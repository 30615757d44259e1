#pragma once
// The caption for one instant: date-time, optional Chinese weekday and custom text.

#include <string>
#include <string_view>

#include "text/datetime.hpp"

namespace vt {

// The text options that shape a caption, as the main window's controls hold them.
struct TextOptions {
    std::string custom_text;                             // custom_text_var
    std::string separator = " ";                         // separator_var, as typed (\n, \t escapes)
    bool weekday_enabled = false;                        // weekday_enabled
    bool weekday_after_date = false;                     // weekday_after_date
    bool custom_after_date = false;                      // custom_after_date
    std::string default_time_format = "%Y-%m-%d %H:%M:%S";  // fallback pattern

    friend bool operator==(const TextOptions&, const TextOptions&) = default;
};

// Writes the caption for `dt` into `out` (replacing its content; its capacity is reused, so a
// caller that keeps `out` across frames does not allocate). `time_fmt` empty means the default
// pattern; a pattern that cannot be written falls back to the default for the whole caption.
void compose_display_text(std::string& out, const DateTime& dt, std::string_view time_fmt,
                          const TextOptions& options);

// Convenience form returning a new string.
std::string compose_display_text(const DateTime& dt, std::string_view time_fmt,
                                 const TextOptions& options);

}  // namespace vt
