/*
 * Turns the metadata texts, file name and modification time of a video into the moment its
 * recording began. choose_capture_time tries its sources in a fixed order and returns at the first
 * usable one; a source that is present but unreadable counts as absent. Instants travel as 64-bit
 * microseconds since 1970 and become calendar fields at the end, while wall-clock texts stay
 * calendar fields throughout. creation_time_as_camera_local repeats the same tests, so the two
 * must change together. Nothing here keeps state between calls except one compiled pattern.
 */
#include "media/capture_time.hpp"

#include <cmath>
#include <ctime>
#include <regex>
#include <string>

#include "base/numbers.hpp"
#include "text/time_format.hpp"

namespace vt {
namespace {

constexpr std::int64_t MICROS_PER_SECOND = 1'000'000;
constexpr std::int64_t MICROS_PER_DAY = 86'400 * MICROS_PER_SECOND;

// Microseconds since 1970 of the calendar fields as if they were UTC.
std::int64_t fields_as_unix_micros(const DateTime& dt) {
    // Any UTC offset in the fields is ignored here; the caller has to subtract it.
    const std::int64_t seconds = days_from_civil(dt.year, dt.month, dt.day) * 86'400 +
                                 dt.hour * 3600 + dt.minute * 60 + dt.second;
    return seconds * MICROS_PER_SECOND + dt.microsecond;
}

// Only for groups that matched two or four digits, so stoi can neither throw nor overflow; it
// reads base 10, so "08" gives 8.
int field(const std::smatch& m, int index) {
    return std::stoi(m[index].str());
}

}  // namespace

std::optional<DateTime> wall_clock_from_quicktime_date(std::string_view text) {
    auto dt = parse_iso8601(text);
    if (!dt) {
        return std::nullopt;
    }
    dt->utc_offset_seconds.reset();
    return dt;
}

std::optional<std::int64_t> unix_micros_from_utc_text(std::string_view text) {
    const auto dt = parse_iso8601(text);
    if (!dt) {
        return std::nullopt;
    }
    // Local time minus offset is UTC: 14:01 at +08:00 loses 28,800 seconds and becomes 06:01.
    const std::int64_t micros =
        fields_as_unix_micros(*dt) -
        std::int64_t{dt->utc_offset_seconds.value_or(0)} * MICROS_PER_SECOND;
    // Dates before 1970 are negative and fail here too; 1971-01-01 00:00:00 itself passes. Callers
    // may rely on a positive result.
    if (micros < 365 * MICROS_PER_DAY) {
        return std::nullopt;
    }
    return micros;
}

std::optional<DateTime> date_time_in_file_name(std::string_view file_name) {
    // Groups: 1 year, 2 date separator, 3 month, 4 day, 5 hour, 6 time separator, 7 minute,
    // 8 second. The look-behind for "not after a digit" is written as a group before the year.
    static const std::regex pattern(
        R"((?:^|[^0-9])((?:19|20)[0-9]{2})([-_.]?)([0-9]{2})\2([0-9]{2}))"
        R"([ _T.\-]?([0-9]{2})([-_.:]?)([0-9]{2})\6([0-9]{2}))");
    // The match results hold iterators into this copy, so it has to outlive the loop.
    const std::string name(file_name);
    auto from = name.cbegin();
    std::smatch m;
    auto flags = std::regex_constants::match_default;
    // In "2025-13-2025-08-07 14-01-00" the first match reads month 13 and hour 25 and is refused;
    // the next search starts one character on and finds 2025-08-07 14:01:00.
    while (std::regex_search(from, name.cend(), m, pattern, flags)) {
        DateTime dt;
        dt.year = field(m, 1);
        dt.month = field(m, 3);
        dt.day = field(m, 4);
        dt.hour = field(m, 5);
        dt.minute = field(m, 7);
        dt.second = field(m, 8);
        if (is_valid_date(dt.year, dt.month, dt.day) && dt.hour < 24 && dt.minute < 60 &&
            dt.second < 60) {
            return dt;
        }
        // Look again from the character after the one the failed match started at, so a
        // valid date-time that overlaps the failed one is still found.
        // match_prev_avail keeps '^' from matching there.
        from = m[0].first + 1;
        flags = std::regex_constants::match_prev_avail;
    }
    return std::nullopt;
}

std::optional<CaptureTime> choose_capture_time(const MediaTags& tags, std::string_view file_name,
                                               std::optional<std::int64_t> modified_unix_micros) {
    if (tags.quicktime_creationdate) {
        if (auto dt = wall_clock_from_quicktime_date(*tags.quicktime_creationdate)) {
            return CaptureTime{*dt, CaptureTimeSource::QuickTimeCreationDate};
        }
    }
    // The zero-date test applies to each text separately, so an unset container clock still lets
    // the video stream's time be used.
    for (const auto* text : {&tags.container_creation_time, &tags.video_creation_time}) {
        if (!*text) {
            continue;
        }
        if (auto micros = unix_micros_from_utc_text(**text)) {
            return CaptureTime{local_time_from_unix_micros(*micros),
                               CaptureTimeSource::CreationTime};
        }
    }
    if (auto dt = date_time_in_file_name(file_name)) {
        return CaptureTime{*dt, CaptureTimeSource::FileName};
    }
    // The comparison with zero also turns away a NaN duration, which must not reach the integer
    // conversion below.
    if (modified_unix_micros && tags.duration_seconds && *tags.duration_seconds > 0) {
        const auto duration_micros =
            static_cast<std::int64_t>(*tags.duration_seconds * MICROS_PER_SECOND + 0.5);
        return CaptureTime{local_time_from_unix_micros(*modified_unix_micros - duration_micros),
                           CaptureTimeSource::ModificationTime};
    }
    return std::nullopt;
}

std::optional<DateTime> creation_time_as_camera_local(const MediaTags& tags) {
    if (tags.quicktime_creationdate &&
        wall_clock_from_quicktime_date(*tags.quicktime_creationdate)) {
        return std::nullopt;
    }
    for (const auto* text : {&tags.container_creation_time, &tags.video_creation_time}) {
        if (!*text) {
            continue;
        }
        if (auto micros = unix_micros_from_utc_text(**text)) {
            // The value is positive, so the division rounds down and the remainder stays within 0
            // to 999,999.
            const std::int64_t seconds = *micros / MICROS_PER_SECOND;
            DateTime dt = civil_from_seconds(seconds);
            dt.microsecond = static_cast<int>(*micros - seconds * MICROS_PER_SECOND);
            return dt;
        }
    }
    return std::nullopt;
}

std::optional<double> time_rate_from_tags(const CaptureRateTags& tags) {
    // Written as a negated "greater than" so that NaN is refused along with zero and negative
    // rates.
    if (!tags.capture_fps || !tags.frame_rate || !(*tags.frame_rate > 0)) {
        return std::nullopt;
    }
    const auto capture = parse_decimal(*tags.capture_fps);
    if (!capture || !(*capture > 0)) {
        return std::nullopt;
    }
    const double rate = *tags.frame_rate / *capture;
    // 30 over 29.97 is about 1.001 and counts as equal, whereas 30 over 240 gives 0.125 and is
    // kept. The finite test catches a quotient that overflows because the capture rate is tiny.
    if (std::abs(rate - 1.0) <= 0.01 || !std::isfinite(rate)) {
        return std::nullopt;
    }
    return rate;
}

std::string capture_time_entry_text(const CaptureTime& found) {
    const DateTime& time = found.time;
    std::string text = format_datetime(time, "%Y-%m-%d %H:%M:%S");
    if (found.source == CaptureTimeSource::FlightLog && time.microsecond != 0) {
        const std::string micros = format_datetime(time, "%f");
        // 678,000 microseconds gives ".678"; 678,900 keeps all six digits, ".678900".
        text += "." + (time.microsecond % 1000 == 0 ? micros.substr(0, 3) : micros);
    }
    return text;
}

std::string_view capture_time_source_note(CaptureTimeSource source) {
    switch (source) {
        case CaptureTimeSource::FlightLog:
            return "来自飞行记录";
        case CaptureTimeSource::QuickTimeCreationDate:
            return "来自拍摄日期（QuickTime）";
        case CaptureTimeSource::CreationTime:
            return "来自创建时间（已转为本地时间）";
        case CaptureTimeSource::FileName:
            return "来自文件名";
        case CaptureTimeSource::ModificationTime:
            return "来自修改时间减去时长";
    }
    return "";
}

}  // namespace vt
