#include "media/capture_time_reader.hpp"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <system_error>

#include <nlohmann/json.hpp>

#include "base/numbers.hpp"
#include "base/strings.hpp"
#include "export/child_process.hpp"
#include "export/ffmpeg_locator.hpp"
#include "export/media_probe.hpp"

namespace vt {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

// The text of the tag `name` in `object`'s "tags", if it is there and is a string.
std::optional<std::string> tag(const json& object, std::string_view name) {
    const auto tags = object.find("tags");
    if (tags == object.end() || !tags->is_object()) {
        return std::nullopt;
    }
    for (const auto& [key, value] : tags->items()) {
        if (equal_ignoring_ascii_case(key, name) && value.is_string()) {
            return value.get<std::string>();
        }
    }
    return std::nullopt;
}

// ffprobe writes durations as decimal text ("12.345000"); "N/A" and the like give nothing.
std::optional<double> duration_of(const json& object) {
    const auto it = object.find("duration");
    if (it == object.end()) {
        return std::nullopt;
    }
    std::optional<double> seconds;
    if (it->is_string()) {
        seconds = parse_decimal(it->get<std::string>());
    } else if (it->is_number()) {
        seconds = it->get<double>();
    }
    if (seconds && *seconds > 0) {
        return seconds;
    }
    return std::nullopt;
}

constexpr std::string_view QUICKTIME_CREATIONDATE = "com.apple.quicktime.creationdate";
constexpr std::string_view CREATION_TIME = "creation_time";

std::optional<std::int64_t> modified_unix_micros(const fs::path& file) {
    std::error_code ec;
    const auto written = fs::last_write_time(file, ec);
    if (ec) {
        return std::nullopt;
    }
    const auto system = std::chrono::file_clock::to_sys(written);
    return std::chrono::duration_cast<std::chrono::microseconds>(system.time_since_epoch()).count();
}

}  // namespace

fs::path find_ffprobe(const fs::path& ffmpeg, std::string_view search_path) {
    if (!ffmpeg.empty()) {
        if (auto beside = ffprobe_beside(ffmpeg); !beside.empty()) {
            return beside;
        }
    }
    return find_on_search_path("ffprobe", search_path);
}

fs::path find_ffprobe() {
    const char* path = std::getenv("PATH");
    return find_ffprobe(resolve_ffmpeg_path(), path ? path : "");
}

std::vector<std::string> ffprobe_tags_command(const fs::path& ffprobe, const fs::path& video) {
    return {ffprobe.string(),
            "-v",
            "error",
            "-print_format",
            "json",
            "-show_entries",
            "format=duration:format_tags:stream=codec_type,duration:stream_tags",
            "-i",
            "file:" + video.string()};
}

MediaTags parse_ffprobe_tags(std::string_view text) {
    const json root = json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (!root.is_object() || !root.contains("format") || !root["format"].is_object()) {
        throw std::runtime_error("ffprobe output without format information");
    }
    const json& format = root["format"];
    const json* video = nullptr;
    std::vector<const json*> streams;
    if (auto it = root.find("streams"); it != root.end() && it->is_array()) {
        for (const auto& stream : *it) {
            if (!stream.is_object()) {
                continue;
            }
            streams.push_back(&stream);
            const auto type = stream.find("codec_type");
            if (!video && type != stream.end() && *type == "video") {
                video = &stream;
            }
        }
    }

    MediaTags tags;
    tags.quicktime_creationdate = tag(format, QUICKTIME_CREATIONDATE);
    for (const json* stream : streams) {
        if (tags.quicktime_creationdate) {
            break;
        }
        tags.quicktime_creationdate = tag(*stream, QUICKTIME_CREATIONDATE);
    }
    tags.container_creation_time = tag(format, CREATION_TIME);
    tags.duration_seconds = duration_of(format);
    if (video) {
        tags.video_creation_time = tag(*video, CREATION_TIME);
        if (!tags.duration_seconds) {
            tags.duration_seconds = duration_of(*video);
        }
    }
    return tags;
}

CaptureTimeReading read_capture_time(const fs::path& video, const fs::path& ffprobe) {
    CaptureTimeReading reading;
    MediaTags tags;
    if (ffprobe.empty()) {
        reading.metadata_problem = "ffprobe not found";
    } else {
        try {
            ChildOptions options;
            options.pipe_stdin = false;
            options.capture_stdout = true;
            options.launch = hidden_window_launch_options();
            ChildProcess child(ffprobe_tags_command(ffprobe, video), options);
            const auto status = child.wait_for(std::chrono::seconds(10));
            if (!status) {
                child.kill();
                child.wait();
                reading.metadata_problem = "ffprobe did not finish within 10 s";
            } else if (*status != 0) {
                reading.metadata_problem = "ffprobe failed (exit " + std::to_string(*status) +
                                           "): " + clean_utf8_text(child.stderr_text());
            } else {
                tags = parse_ffprobe_tags(child.stdout_text());
            }
        } catch (const std::bad_alloc&) {
            throw;
        } catch (const std::exception& e) {
            reading.metadata_problem = std::string("ffprobe: ") + e.what();
        }
    }
    reading.found =
        choose_capture_time(tags, video.filename().string(), modified_unix_micros(video));
    return reading;
}

std::string capture_time_note(const CaptureTimeReading& reading) {
    return std::string(reading.found ? capture_time_source_note(reading.found->source)
                                     : CAPTURE_TIME_NONE_NOTE);
}

}  // namespace vt
