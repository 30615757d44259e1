/*
 * Runs FFprobe as a child process, polls it so that a stop request can end it early, and turns its
 * key=value lines into start and end times. Parsing is separate from running, so it needs nothing
 * but the text. A probe that fails gives empty MediaTimes, and a field that cannot be read stays
 * nothing, which the MediaTimes methods then answer with a fallback.
 */
#include "export/media_probe.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <string_view>

#include "base/numbers.hpp"
#include "base/strings.hpp"
#include "export/child_process.hpp"

namespace vt {
namespace {

namespace fs = std::filesystem;

// An infinity or NaN counts as unreadable, so it cannot spread into the sums made with these
// times.
std::optional<double> seconds_value(std::string_view text) {
    const auto value = parse_decimal(text);
    if (!value || !std::isfinite(*value)) {
        return std::nullopt;
    }
    return value;
}

// "HH:MM:SS.fraction", as Matroska's DURATION tag holds it.
std::optional<double> clock_value(std::string_view text) {
    const auto first = text.find(':');
    // When there is no first colon this searches from 0 and finds none either, so first + 1 is
    // never formed from npos.
    const auto second = text.find(':', first == std::string_view::npos ? 0 : first + 1);
    if (first == std::string_view::npos || second == std::string_view::npos) {
        return std::nullopt;
    }
    const auto hours = parse_int(text.substr(0, first));
    const auto minutes = parse_int(text.substr(first + 1, second - first - 1));
    const auto secs = seconds_value(text.substr(second + 1));
    if (!hours || !minutes || !secs || *hours < 0 || *minutes < 0 || *secs < 0) {
        return std::nullopt;
    }
    // For example "00:01:02.500" gives 0 + 60 + 2.5 = 62.5.
    return *hours * 3600.0 + *minutes * 60.0 + *secs;
}

}  // namespace

double MediaTimes::video_delay() const {
    if (!file_start || !video_start) {
        return 0.0;
    }
    return std::max(0.0, *video_start - *file_start);
}

std::optional<double> MediaTimes::video_end_from_file_start() const {
    if (!video_end) {
        return std::nullopt;
    }
    // An unknown file start counts as 0: an end of 12.5 gives 12.0 with a file start of 0.5, and
    // 12.5 without one.
    return *video_end - file_start.value_or(0.0);
}

fs::path ffprobe_beside(const fs::path& ffmpeg) {
    const std::string ext = ascii_lower(ffmpeg.extension().string());
    const fs::path candidate = ffmpeg.parent_path() / (ext == ".exe" ? "ffprobe.exe" : "ffprobe");
    std::error_code ec;
    // With the error_code overload, a failed query reads as no such file instead of throwing.
    return fs::is_regular_file(candidate, ec) ? candidate : fs::path();
}

MediaTimes parse_media_times(std::string_view flat_output) {
    MediaTimes times;
    std::optional<double> duration;
    std::optional<double> duration_tag;
    while (!flat_output.empty()) {
        // A last line without a newline is still read: substr takes the rest, and the empty view
        // then ends the loop.
        const auto end = flat_output.find('\n');
        std::string_view line = flat_output.substr(0, end);
        flat_output =
            end == std::string_view::npos ? std::string_view() : flat_output.substr(end + 1);
        const auto eq = line.find('=');
        if (eq == std::string_view::npos) {
            continue;
        }
        const std::string_view key = line.substr(0, eq);
        std::string_view value = line.substr(eq + 1);
        // The size test keeps a lone quote from serving as both opening and closing mark.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
            value = value.substr(1, value.size() - 2);
        }
        if (key == "format.start_time") {
            times.file_start = seconds_value(value);
        } else if (key == "streams.stream.0.start_time") {
            times.video_start = seconds_value(value);
        } else if (key == "streams.stream.0.duration") {
            duration = seconds_value(value);
        } else if (key == "streams.stream.0.tags.DURATION") {
            // Matroska writes the time at which the stream ends.
            duration_tag = clock_value(value);
        }
    }
    // Decided after the loop, so the order of the lines does not matter. Start plus duration goes
    // first (0.5 and 10 give 10.5); the tag is already an end time, so nothing is added to it.
    if (times.video_start && duration) {
        times.video_end = *times.video_start + *duration;
    } else if (duration_tag) {
        times.video_end = duration_tag;
    }
    return times;
}

MediaTimes probe_media_times(const fs::path& ffprobe, const fs::path& input,
                             const std::atomic<bool>& stop) {
    try {
        ChildOptions options;
        options.pipe_stdin = false;
        options.capture_stdout = true;
        options.capture_stderr = true;
        options.launch = hidden_window_launch_options();
        // V: a video stream that is not a cover picture, as the decoder chooses it.
        ChildProcess probe(
            {ffprobe.string(), "-v", "error", "-select_streams", "V:0", "-show_entries",
             "format=start_time:stream=start_time,duration:stream_tags=DURATION", "-of", "flat",
             input.string()},
            options);
        std::optional<int> rc;
        // Waits in slices of 50 ms so that `stop` is noticed soon; an empty rc means the child is
        // still running.
        for (;;) {
            if (stop.load()) {
                probe.kill();
                probe.wait();
                return {};
            }
            if ((rc = probe.wait_for(std::chrono::milliseconds(50)))) {
                break;
            }
        }
        if (*rc != 0) {
            return {};
        }
        return parse_media_times(probe.stdout_text());
    } catch (...) {
        return {};
    }
}

}  // namespace vt
