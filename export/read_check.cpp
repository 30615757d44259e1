/*
 * Compares how far the reading got with where it was to end and, if it fell short by more than the
 * slack, words a note with the cause that the file sizes suggest.
 */
#include "export/read_check.hpp"

#include <algorithm>
#include <cstdio>

#include "export/job_form.hpp"

namespace vt::detail {

std::optional<std::string> short_reading_note(const InputReading& reading, double frame_seconds) {
    if (!reading.expected) {
        return std::nullopt;
    }
    constexpr double LEAST_SLACK = 1.0 / 3;
    // At 25 frames per second three frames last 0.12 s, so the third of a second applies; at 5 per
    // second they last 0.6 s and win.
    const double slack = std::max(3 * frame_seconds, LEAST_SLACK);
    if (reading.reached + slack >= *reading.expected) {
        return std::nullopt;
    }
    const std::string moment = range_clock_text(std::max(0.0, reading.reached));
    char figures[160];
    std::snprintf(figures, sizeof figures, "读到 %lld 帧（约 %.1f 秒），应有约 ",
                  static_cast<long long>(reading.frames), reading.reached);
    std::string counts = figures;
    if (reading.expected_frames > 0) {
        counts += std::to_string(reading.expected_frames) + " 帧（约 ";
        std::snprintf(figures, sizeof figures, "%.1f 秒）。", *reading.expected);
    } else {
        std::snprintf(figures, sizeof figures, "%.1f 秒。", *reading.expected);
    }
    counts += figures;
    // Both sizes must be known and the later one smaller; an unchanged, grown or unreadable size
    // leads to the damaged-data wording below.
    if (reading.size_before && reading.size_after && *reading.size_after < *reading.size_before) {
        return "输入文件在处理过程中变小了（开始时 " + std::to_string(*reading.size_before) +
               " 字节，结束时 " + std::to_string(*reading.size_after) + " 字节）：从 " + moment +
               " 起读不到画面，" + counts;
    }
    return "从 " + moment + " 起输入文件的画面无法读出（数据缺失或已损坏）：" + counts;
}

std::optional<std::uintmax_t> file_size_now(const std::filesystem::path& path) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    // The error code decides, since a failed file_size returns a huge number that would pass for a
    // real size.
    return ec ? std::nullopt : std::optional<std::uintmax_t>(size);
}

}  // namespace vt::detail
