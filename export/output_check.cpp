/*
 * Tests a finished file in steps, cheapest first: the file system's view, then the stream facts
 * from the headers, then a frame count from the packet list. The first step that fails fills
 * `problem` and returns nothing, so each later step can rely on what the earlier ones established.
 * Only a file that passes them all yields facts for the caller.
 */
#include "export/output_check.hpp"

#include <cstdlib>
#include <system_error>

#include "base/paths.hpp"
#include "media/media_info.hpp"
#include "media/video_frames.hpp"

namespace vt {

namespace fs = std::filesystem;

std::optional<OutputFacts> check_output(const fs::path& written, const fs::path& shown_as,
                                        const ExpectedOutput& expected, std::string& problem) {
    const std::string name = path_to_utf8(shown_as);
    const std::string broken = "FFmpeg 报告完成，但输出文件不能正常播放：" + name + "\n";
    std::error_code ec;
    // The file is looked up under `written`, but the messages and the folder test use `shown_as`.
    // A status query that fails counts as a missing file.
    if (!fs::is_regular_file(written, ec)) {
        const fs::path folder = shown_as.parent_path();
        problem = "FFmpeg 报告完成，但输出文件并不存在：" + name + "\n" +
                  (!folder.empty() && !fs::is_directory(folder, ec)
                       ? "保存位置已不存在：文件夹可能已被删除，或 U 盘、移动硬盘、网络位置已断开。"
                       : std::string("文件可能已被其他程序移走或删除。")) +
                  "请检查保存位置后重试。";
        return std::nullopt;
    }
    // When the size cannot be read, file_size returns the largest value rather than 0, so that
    // case goes on to the readers below.
    if (fs::file_size(written, ec) == 0) {
        problem = broken + "文件是空的（0 字节）。请检查保存位置的磁盘后重试。";
        return std::nullopt;
    }
    InputInfo info;
    VideoFrameList frames;
    try {
        info = read_input_info(written);
        frames = read_video_frame_list(written);
    } catch (const InputReadError& e) {
        problem = broken + "文件已损坏，无法作为视频读取。请重试。\n" + e.what();
        return std::nullopt;
    }
    if (info.video_stream < 0) {
        problem = broken + "文件中没有视频画面。请重试。";
        return std::nullopt;
    }
    // For a wanted width of 1919, 1919 and 1920 pass while 1918 and 1921 fail; a wanted 0 passes
    // everything.
    const auto off = [](int got, int want) { return want > 0 && (got < want || got > want + 1); };
    if (off(info.coded_width, expected.width) || off(info.coded_height, expected.height)) {
        problem = broken + "画面尺寸为 " + std::to_string(info.coded_width) + "x" +
                  std::to_string(info.coded_height) + "，应为 " + std::to_string(expected.width) +
                  "x" + std::to_string(expected.height) + "。请重试。";
        return std::nullopt;
    }
    if (expected.subtitle) {
        bool found = false;
        for (const StreamInfo& s : info.streams) {
            found = found || s.kind == StreamKind::Subtitle;
        }
        if (!found) {
            problem = broken + "文件中没有字幕轨道。请重试。";
            return std::nullopt;
        }
    }
    const auto count = static_cast<std::int64_t>(frames.times.size());
    // With 250 frames expected, 249 to 251 pass. Zero needs its own test: with 1 expected it would
    // fall within the tolerance.
    if (count == 0 || (expected.frames > 0 && std::llabs(count - expected.frames) > 1)) {
        problem = broken + "文件只含 " + std::to_string(count) + " 帧画面，应为 " +
                  std::to_string(expected.frames) + " 帧，视频不完整。请重试。";
        return std::nullopt;
    }
    OutputFacts facts;
    facts.frames = count;
    for (const StreamInfo& s : info.streams) {
        facts.sound = facts.sound || s.kind == StreamKind::Audio;
    }
    // front() has an element to return here, because a count of zero has already left the
    // function.
    if (const auto end = frames.end()) {
        facts.seconds = *end - frames.times.front();
    }
    return facts;
}

}  // namespace vt
