#include "ffmpeg/ffmpeg_errors.hpp"

#include <algorithm>
#include <cctype>
#include <vector>

#include "base/strings.hpp"
#include "base/utf8.hpp"

namespace vt {

namespace {

bool starts_with(std::string_view s, std::string_view prefix) {
    return s.rfind(prefix, 0) == 0;
}

bool contains(std::string_view s, std::string_view part) {
    return s.find(part) != std::string_view::npos;
}

std::size_t code_points(std::string_view s) {
    return static_cast<std::size_t>(std::count_if(s.begin(), s.end(), starts_code_point));
}

// Lines FFmpeg writes on every run, failed or not. The banner's library lines, the stream
// descriptions under "Input #", "Output #" and "Stream mapping:" and the "Last message
// repeated" notes are all indented; FFmpeg's error lines never are.
bool is_routine_line(std::string_view line) {
    if (line.front() == ' ' || line.front() == '\t') {
        return true;
    }
    if (starts_with(line, "ffmpeg version ") || starts_with(line, "ffprobe version ") ||
        starts_with(line, "Input #") || starts_with(line, "Output #") ||
        starts_with(line, "Stream mapping:") || starts_with(line, "Press [q] to stop")) {
        return true;
    }
    // Progress ("frame=  75 fps=... time=... bitrate=... speed=...", or "size=..." for audio
    // only) and the closing statistics ("video:98kB audio:0kB ... muxing overhead: ...").
    if ((starts_with(line, "frame=") || starts_with(line, "size=")) && contains(line, "time=")) {
        return true;
    }
    return starts_with(line, "video:") && contains(line, "muxing overhead");
}

std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t begin = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        // Progress lines end with a carriage return only, so both characters end a line.
        if (i == text.size() || text[i] == '\n' || text[i] == '\r') {
            const auto line = text.substr(begin, i - begin);
            const auto end = line.find_last_not_of(" \t\f\v");
            if (end != std::string_view::npos) {
                lines.push_back(line.substr(0, end + 1));
            }
            begin = i + 1;
        }
    }
    return lines;
}

std::string join(const std::vector<std::string_view>& lines) {
    std::string out;
    for (const auto line : lines) {
        if (!out.empty()) {
            out += '\n';
        }
        out += line;
    }
    return out;
}

// FFmpeg names the component that reports a message with its memory address,
// "[matroska @ 0x55f75b8ad780]"; the address means nothing to the reader and differs on
// every run, so it is dropped: "[matroska]".
std::string without_addresses(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto at = text.find(" @ 0x", i);
        if (at == std::string_view::npos) {
            break;
        }
        std::size_t end = at + 5;
        while (end < text.size() && std::isxdigit(static_cast<unsigned char>(text[end]))) {
            ++end;
        }
        out.append(text.substr(i, at - i));
        if (end < text.size() && text[end] == ']' && end > at + 5) {
            i = end;  // the closing bracket is kept
        } else {
            out.append(text.substr(at, end - at));
            i = end;
        }
    }
    out.append(text.substr(i));
    return out;
}

std::vector<std::string_view> reporting_lines(std::string_view text) {
    const auto lines = split_lines(text);
    std::vector<std::string_view> kept;
    for (const auto line : lines) {
        if (!is_routine_line(line)) {
            kept.push_back(line);
        }
    }
    if (!kept.empty()) {
        return kept;
    }
    // Output of an unexpected shape: its end is the likeliest place for the reason.
    constexpr std::size_t fallback_lines = 5;
    std::vector<std::string_view> tail;
    const std::size_t from = lines.size() > fallback_lines ? lines.size() - fallback_lines : 0;
    for (std::size_t i = from; i < lines.size(); ++i) {
        tail.push_back(trim_ascii(lines[i]));
    }
    return tail;
}

}  // namespace

std::string ffmpeg_error_lines(std::string_view error_output) {
    const std::string text = without_addresses(utf8_lossy(error_output));
    return join(reporting_lines(text));
}

std::string ffmpeg_error_message(std::string_view error_output, std::size_t max_chars) {
    const std::string text = without_addresses(utf8_lossy(error_output));
    const auto lines = reporting_lines(text);
    std::string whole = join(lines);
    if (code_points(whole) <= max_chars) {
        return whole;
    }
    constexpr std::string_view gap = "\n…\n";  // three code points
    const std::string_view last = lines.back();
    const std::size_t fixed = code_points(last) + code_points(gap);
    if (lines.size() > 1 && fixed < max_chars) {
        const std::size_t budget = max_chars - fixed;
        std::string head;
        for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
            const std::size_t needed =
                code_points(head) + (head.empty() ? 0 : 1) + code_points(lines[i]);
            if (needed > budget) {
                break;
            }
            if (!head.empty()) {
                head += '\n';
            }
            head += lines[i];
        }
        if (head.empty()) {
            head = std::string(first_code_points(lines.front(), budget));
        }
        head.append(gap);
        head.append(last);
        return head;
    }
    if (max_chars == 0) {
        return {};
    }
    std::string cut(first_code_points(whole, max_chars - 1));
    cut.append("…");
    return cut;
}

}  // namespace vt
