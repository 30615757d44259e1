#include "media/flight_log.hpp"

#include <cerrno>
#include <cstdint>
#include <regex>
#include <system_error>
#include <vector>

#include "base/files.hpp"

namespace vt {
namespace {

namespace fs = std::filesystem;

// Enough for the first cues of every model's log (a cue is a few hundred bytes).
constexpr std::size_t HEAD_BYTES = 64 * 1024;

std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        lines.push_back(line);
        if (end == std::string_view::npos) {
            break;
        }
        text.remove_prefix(end + 1);
    }
    return lines;
}

bool is_blank(std::string_view line) {
    return line.find_first_not_of(" \t") == std::string_view::npos;
}

bool is_cue_number(std::string_view line) {
    const auto first = line.find_first_not_of(" \t");
    const auto last = line.find_last_not_of(" \t");
    if (first == std::string_view::npos) {
        return false;
    }
    const auto digits = line.substr(first, last - first + 1);
    return digits.find_first_not_of("0123456789") == std::string_view::npos;
}

int to_int(const std::csub_match& m) {
    return std::stoi(m.str());
}

// The start of a timing line "00:00:01,000 --> 00:00:01,033" in milliseconds. SubRip writes a
// comma before the milliseconds; some writers use a point.
std::optional<std::int64_t> cue_start_ms(std::string_view line) {
    static const std::regex timing(
        R"(^\s*([0-9]{1,3}):([0-9]{2}):([0-9]{2})[,.]([0-9]{1,3})\s*-->\s*[0-9]{1,3}:[0-9]{2}:[0-9]{2}[,.][0-9]{1,3})");
    std::cmatch m;
    if (!std::regex_search(line.data(), line.data() + line.size(), m, timing)) {
        return std::nullopt;
    }
    std::string ms = m[4].str();
    ms.resize(3, '0');  // "5" after the comma is 500 ms
    return ((to_int(m[1]) * 60LL + to_int(m[2])) * 60 + to_int(m[3])) * 1000 + std::stoi(ms);
}

// The first date and time written in a cue's text line, as the drones write them (see the
// header): the date's fields joined by "-", "." or "/", a space or "T", then hours, minutes,
// seconds and an optional fraction after "." or ",", which Mavic 2 logs continue with a second
// group of three digits (",271,122" is 271 ms and 122 µs).
enum class DateFind { None, Found, Impossible };
DateFind date_time_in_line(std::string_view line, DateTime& out) {
    static const std::regex pattern(
        R"((?:^|[^0-9])((?:19|20)[0-9]{2})([-./])([0-9]{1,2})\2([0-9]{1,2})[ T]+)"
        R"(([0-9]{1,2}):([0-9]{2}):([0-9]{2})(?:[.,]([0-9]{1,6})(?:,([0-9]{3}))?)?)");
    std::cmatch m;
    if (!std::regex_search(line.data(), line.data() + line.size(), m, pattern)) {
        return DateFind::None;
    }
    DateTime dt;
    dt.year = to_int(m[1]);
    dt.month = to_int(m[3]);
    dt.day = to_int(m[4]);
    dt.hour = to_int(m[5]);
    dt.minute = to_int(m[6]);
    dt.second = to_int(m[7]);
    if (m[8].matched) {
        std::string fraction = m[8].str();
        if (m[9].matched && fraction.size() == 3) {
            fraction += m[9].str();
        }
        fraction.resize(6, '0');
        dt.microsecond = std::stoi(fraction);
    }
    if (!is_valid_date(dt.year, dt.month, dt.day) || dt.hour > 23 || dt.minute > 59 ||
        dt.second > 59) {
        return DateFind::Impossible;
    }
    out = dt;
    return DateFind::Found;
}

std::string_view without_bom(std::string_view text) {
    constexpr std::string_view BOM = "\xEF\xBB\xBF";
    if (text.substr(0, BOM.size()) == BOM) {
        text.remove_prefix(BOM.size());
    }
    return text;
}

}  // namespace

FlightLogStart read_flight_log_text(std::string_view text) {
    const auto lines = lines_of(without_bom(text));
    std::size_t i = 0;
    while (i < lines.size() && is_blank(lines[i])) {
        ++i;
    }
    if (i == lines.size()) {
        return {std::nullopt, "文件是空的"};
    }
    if (is_cue_number(lines[i])) {
        ++i;
    }
    const auto offset_ms = i < lines.size() ? cue_start_ms(lines[i]) : std::nullopt;
    if (!offset_ms) {
        return {std::nullopt, "第一条字幕没有时间轴行（不是 SRT 字幕）"};
    }
    for (++i; i < lines.size() && !is_blank(lines[i]); ++i) {
        DateTime dt;
        switch (date_time_in_line(lines[i], dt)) {
            case DateFind::Found:
                return {add_microseconds(dt, -*offset_ms * 1000), ""};
            case DateFind::Impossible:
                return {std::nullopt, "第一条字幕的日期时间不存在：" + std::string(lines[i])};
            case DateFind::None:
                break;
        }
    }
    return {std::nullopt, "第一条字幕里没有日期和时间"};
}

std::vector<FlightLogCue> flight_log_cues(std::string_view text) {
    std::vector<FlightLogCue> cues;
    bool in_text = false;  // a cue's text lines follow its timing line up to a blank line
    bool dated = false;    // the cue's first date was met (a real one or not)
    for (const std::string_view line : lines_of(without_bom(text))) {
        if (is_blank(line)) {
            in_text = false;
            continue;
        }
        // A timing line is looked for only where a cue may begin, so a cue's text that
        // happens to hold an arrow cannot split it.
        if (!in_text) {
            if (const auto start = cue_start_ms(line)) {
                cues.push_back({*start, std::nullopt});
                in_text = true;
                dated = false;
            }
            continue;
        }
        DateTime dt;
        if (!dated) {
            const DateFind found = date_time_in_line(line, dt);
            dated = found != DateFind::None;
            if (found == DateFind::Found) {
                cues.back().wall = dt;
            }
        }
    }
    return cues;
}

std::optional<fs::path> flight_log_beside(const fs::path& video) {
    for (const char* ext : {".SRT", ".srt"}) {
        fs::path log = video;
        log.replace_extension(ext);
        std::error_code ec;
        if (log != video && fs::is_regular_file(log, ec)) {
            return log;
        }
    }
    return std::nullopt;
}

FlightLogStart read_flight_log(const fs::path& log) {
    const FilePtr file = open_file(log, "rb");
    if (!file) {
        return {std::nullopt, "无法打开：" + std::generic_category().message(errno)};
    }
    std::string head(HEAD_BYTES, '\0');
    head.resize(std::fread(head.data(), 1, head.size(), file.get()));
    if (std::ferror(file.get())) {
        return {std::nullopt, "无法读取：" + std::generic_category().message(errno)};
    }
    return read_flight_log_text(head);
}

}  // namespace vt
