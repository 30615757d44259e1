#pragma once
// The texts of the caption clock's settings, as the time section's entries and the headless
// runner's flags hold them: the correction ("时间校正") and the time rate ("时间倍率").

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "text/datetime.hpp"

namespace vt {

// The largest correction read: a hundred years of days.
inline constexpr std::int64_t MAX_CLOCK_OFFSET_DAYS = 36'500;

// A correction in whole seconds as typed: "+1 天 -08:00:00" (a day, less eight hours),
// "-08:00:00", "+8:30", "+1 天", "-1 08:00:00" (the runner's "±[D ]HH:MM:SS": the leading sign
// for the whole), "0" or nothing (none). Days are followed by "天" (or "d"), or by a space and
// the time; the time is H:MM or H:MM:SS (minutes and seconds below 60) and may carry its own
// sign after the days; a lone number counts hours. White space of any kind may surround the
// parts; full-width colons and the minus sign U+2212 read as ":" and "-". Nothing for any
// other text, or beyond MAX_CLOCK_OFFSET_DAYS. Returns microseconds.
std::optional<std::int64_t> parse_clock_offset(std::string_view text);

// The correction `micros` (whole seconds counted, the rest dropped) as the entry and the note
// show it, read back by parse_clock_offset: "0", "-08:00:00", "+1 天", "-1 天 -08:00:00".
std::string clock_offset_text(std::int64_t micros);

// The time rate as typed: a factor of caption seconds per video second ("60", "0.125",
// "1/8", "60x", "60 倍"), or "每帧 N 秒" for an interval time-lapse (each frame N seconds apart).
// Empty text is the factor 1.
struct TimeRate {
    double factor = 1.0;
    std::optional<double> seconds_per_frame;
    // Caption seconds per video second at `fps` frames a second (25 when not positive).
    double per_second(double fps) const;
    friend bool operator==(const TimeRate&, const TimeRate&) = default;
};

// The rates read lie in [MIN_TIME_RATE, MAX_TIME_RATE] (per frame: N seconds in the same
// range); anything else, zero and negative values included, gives nothing.
inline constexpr double MIN_TIME_RATE = 1e-4;
inline constexpr double MAX_TIME_RATE = 1e6;
std::optional<TimeRate> parse_time_rate(std::string_view text);

// A factor as the rate entry shows it: up to six significant digits, no trailing zeros ("60",
// "0.125", "1.5").
std::string time_rate_text(double factor);

// The note for a rate read from a capture-rate tag: "延时摄影 1/60" for a time-lapse (60 caption
// seconds a video second), "慢动作 1/8 速" for slow motion, to four significant digits; empty
// for a rate of 1.
std::string time_rate_note(double factor);

// The true time typed for the moment on show ("按画面校准…"): a time of day alone ("12:00:00",
// "12:00", "12:00:00.5") keeps the date of `on_show`, the caption's time there; anything else
// is read as the start entry is (read_start_time with `pattern`). Nothing when neither reads.
std::optional<DateTime> read_true_time(std::string_view text, const DateTime& on_show,
                                       std::string_view pattern);

// A date-time as the start entry shows it: "%Y-%m-%d %H:%M:%S", followed by its milliseconds
// (".500") or, when they are not whole, its microseconds, so the entry reads it back exactly.
std::string start_entry_text(const DateTime& dt);

}  // namespace vt
