// Caption composition with arbitrary patterns (also ones that cannot be written), custom text,
// separators and option switches, for any valid date-time. Checks what the composition
// promises: the reused buffer gives the same caption as a new one, the custom text stands first
// or last, the weekday appears when asked for and the pattern shows a date, and the date-time
// itself appears whole unless the weekday is placed inside it.

#include <fuzzer/FuzzedDataProvider.h>

#include <string>

#include "fuzz/check.hpp"
#include "text/caption.hpp"
#include "text/datetime.hpp"
#include "text/time_format.hpp"

namespace {

using vt::DateTime;
using vt::fuzz::check;

DateTime date_time_from(FuzzedDataProvider& input) {
    DateTime dt;
    dt.year = input.ConsumeIntegralInRange(1, 9999);
    dt.month = input.ConsumeIntegralInRange(1, 12);
    dt.day = input.ConsumeIntegralInRange(1, vt::days_in_month(dt.year, dt.month));
    dt.hour = input.ConsumeIntegralInRange(0, 23);
    dt.minute = input.ConsumeIntegralInRange(0, 59);
    dt.second = input.ConsumeIntegralInRange(0, 59);
    dt.microsecond = input.ConsumeIntegralInRange(0, 999'999);
    if (input.ConsumeBool()) {
        dt.utc_offset_seconds = input.ConsumeIntegralInRange(-86'399, 86'399);
    }
    return dt;
}

bool writable(const DateTime& dt, std::string_view pattern) {
    std::string scratch;
    return vt::try_append_formatted(scratch, dt, pattern);
}

// Whether the caption can be written with `pattern`: the whole pattern, and, when the weekday
// goes between date and time, each of the two parts it is cut into.
bool usable(const DateTime& dt, std::string_view pattern, const vt::TextOptions& options) {
    if (!writable(dt, pattern)) {
        return false;
    }
    if (options.weekday_enabled && options.weekday_after_date && vt::format_has_date(pattern)) {
        const auto [date, time] = vt::split_fmt_date_time(pattern);
        return date.empty() || (writable(dt, date) && writable(dt, time));
    }
    return true;
}

// The pattern the caption is written with: the chosen one, else the default, else the
// built-in one (which can always be written).
std::string_view effective_pattern(const DateTime& dt, std::string_view time_fmt,
                                   const vt::TextOptions& options) {
    const std::string_view chosen = time_fmt.empty() ? options.default_time_format : time_fmt;
    if (usable(dt, chosen, options)) {
        return chosen;
    }
    if (usable(dt, options.default_time_format, options)) {
        return options.default_time_format;
    }
    return "%Y-%m-%d %H:%M:%S";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const DateTime dt = date_time_from(input);
    vt::TextOptions options;
    options.weekday_enabled = input.ConsumeBool();
    options.weekday_after_date = input.ConsumeBool();
    options.custom_after_date = input.ConsumeBool();
    options.custom_text = input.ConsumeRandomLengthString(48);
    options.separator = input.ConsumeRandomLengthString(8);
    options.default_time_format = input.ConsumeRandomLengthString(48);
    const std::string time_fmt = input.ConsumeRemainingBytesAsString();

    const std::string caption = vt::compose_display_text(dt, time_fmt, options);
    std::string reused = "the previous frame's caption, longer than most captions are";
    vt::compose_display_text(reused, dt, time_fmt, options);
    check(reused == caption, "a reused buffer gives another caption", caption);

    const std::string& custom = options.custom_text;
    if (!custom.empty()) {
        check(options.custom_after_date ? caption.ends_with(custom) : caption.starts_with(custom),
              "the custom text is not where it belongs", caption);
    }

    const std::string_view pattern = effective_pattern(dt, time_fmt, options);
    const bool show_week = options.weekday_enabled && vt::format_has_date(pattern);
    if (show_week) {
        check(caption.find(vt::weekday_cn(dt)) != std::string::npos, "the weekday is missing",
              caption);
    }
    const std::string written = vt::format_datetime(dt, pattern);
    if (!(show_week && options.weekday_after_date)) {
        check(caption.find(written) != std::string::npos, "the date-time is not shown whole",
              caption);
    }
    if (custom.empty() && !show_week) {
        check(caption == written, "a caption without extras differs from the date-time", caption);
    }
    return 0;
}
