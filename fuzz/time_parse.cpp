// Start-time reading: strict pattern parsing with an arbitrary pattern and with every common
// pattern, ISO 8601, and the forgiving reader the start-time entry uses. Whatever a parser
// accepts must be a normalised date-time that comes back unchanged when written out and read
// again with the same pattern (or as ISO 8601).

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "fuzz/check.hpp"
#include "text/datetime.hpp"
#include "text/time_format.hpp"

namespace {

using vt::DateTime;
using vt::fuzz::check;

bool normalised(const DateTime& dt) {
    return vt::is_valid_date(dt.year, dt.month, dt.day) && dt.hour >= 0 && dt.hour <= 23 &&
           dt.minute >= 0 && dt.minute <= 59 && dt.second >= 0 && dt.second <= 59 &&
           dt.microsecond >= 0 && dt.microsecond <= 999'999 &&
           (!dt.utc_offset_seconds || std::abs(*dt.utc_offset_seconds) < 24 * 3600);
}

// `dt` as extended ISO 8601 with every field, the offset to the second.
std::string iso_text(const DateTime& dt) {
    char buffer[64];
    int n = std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d.%06d", dt.year,
                          dt.month, dt.day, dt.hour, dt.minute, dt.second, dt.microsecond);
    std::string text(buffer, static_cast<std::size_t>(n));
    if (dt.utc_offset_seconds) {
        const int offset = std::abs(*dt.utc_offset_seconds);
        n = std::snprintf(buffer, sizeof buffer, "%c%02d:%02d:%02d",
                          *dt.utc_offset_seconds < 0 ? '-' : '+', offset / 3600, offset / 60 % 60,
                          offset % 60);
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
}

// True when a directive is followed at once by another directive or by a digit.
bool has_adjacent_fields(std::string_view pattern) {
    bool after_directive = false;
    for (std::size_t i = 0; i < pattern.size();) {
        if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] != '%') {
            if (after_directive) {
                return true;
            }
            const auto directive = vt::read_directive(pattern, i);
            i += directive ? directive->length : pattern.size();
            after_directive = true;
            continue;
        }
        if (after_directive && pattern[i] >= '0' && pattern[i] <= '9') {
            return true;
        }
        after_directive = false;
        i += pattern[i] == '%' ? 2 : 1;
    }
    return false;
}

void check_strict(std::string_view text, std::string_view pattern) {
    const std::optional<DateTime> parsed = vt::parse_strict(text, pattern);
    if (!parsed) {
        return;
    }
    check(normalised(*parsed), "strict parse gave a date-time out of range", text);
    const bool reads_offsets = pattern.find("%z") != std::string_view::npos ||
                               pattern.find("%Z") != std::string_view::npos;
    check(!parsed->utc_offset_seconds || reads_offsets, "strict parse gave a UTC offset", text);
    // Every directive the parser knows is one the formatter writes itself.
    std::string written;
    check(vt::try_append_formatted(written, *parsed, pattern),
          "a pattern that parses cannot be written", pattern);
    const std::optional<DateTime> again = vt::parse_strict(written, pattern);
    check(again.has_value(), "written text does not parse with its pattern", written);
    // Fields of varying width side by side ("%s%m", "%H1") can let one text name two moments,
    // and the reader may take either; elsewhere it must come back to the same one.
    check(*again == *parsed || has_adjacent_fields(pattern),
          "written text parses to another date-time", written);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const std::string pattern = input.ConsumeRandomLengthString(64);
    const std::string text = input.ConsumeRemainingBytesAsString();

    if (const std::optional<DateTime> iso = vt::parse_iso8601(text)) {
        check(normalised(*iso), "ISO 8601 reading gave a date-time out of range", text);
        const std::string written = iso_text(*iso);
        const std::optional<DateTime> again = vt::parse_iso8601(written);
        check(again.has_value(), "written ISO 8601 text does not parse", written);
        check(*again == *iso, "written ISO 8601 text parses to another date-time", written);
    }

    check_strict(text, pattern);
    for (const std::string_view common : vt::COMMON_TIME_FORMATS) {
        check_strict(text, common);
    }

    check(normalised(vt::try_parse_datetime(text, pattern)),
          "the start-time reader gave a date-time out of range", text);
    return 0;
}
