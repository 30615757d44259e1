/*
 * Works out why a video could not be used and returns words for the user, with the technical
 * detail kept apart. The checks run from the file itself to its contents, and the first that
 * matches decides. Damaged pictures are the answer left when none does.
 */
#include "export/input_problem.hpp"

#include <fstream>
#include <system_error>

#include "media/media_info.hpp"
#include "media/video_frames.hpp"

namespace vt {

namespace fs = std::filesystem;

namespace {

InputProblem with_detail(std::string text, std::string_view detail) {
    return {std::move(text), std::string(detail)};
}

}  // namespace

std::string input_problem_text(const fs::path& input, std::string_view reader_error) {
    const InputProblem problem = input_problem(input, reader_error);
    return problem.detail.empty() ? problem.words : problem.words + "\n" + problem.detail;
}

InputProblem input_problem(const fs::path& input, std::string_view reader_error) {
    std::error_code ec;
    if (!fs::is_regular_file(input, ec)) {
        return {std::string(INPUT_CANNOT_OPEN), ""};
    }
    if (!std::ifstream(input, std::ios::binary)) {
        return {std::string(INPUT_CANNOT_OPEN), ""};  // no right to read it
    }
    // A size that could not be read is not taken for zero; the later checks then decide.
    if (fs::file_size(input, ec) == 0 && !ec) {
        return {
            "视频文件是空的（0 字节），里面没有任何内容。\n"
            "文件可能没有复制完整，请重新复制或选择其他文件。",
            ""};
    }
    if (is_unfinished_mp4(input)) {
        return {std::string(INPUT_UNFINISHED), ""};
    }
    InputInfo info;
    try {
        info = read_input_info(input);
    } catch (const InputReadError& e) {
        return with_detail(
            "无法识别此文件的视频格式：它不是视频文件，或文件已损坏。\n"
            "请确认选择的是视频文件，或换用该视频的其他副本。",
            e.what());
    }
    // A negative index means no video stream; the loop only separates files with sound from those
    // without.
    if (info.video_stream < 0) {
        for (const StreamInfo& s : info.streams) {
            if (s.kind == StreamKind::Audio) {
                return {
                    "此文件只有声音，没有视频画面，无法添加时间字幕。\n"
                    "请选择含有画面的视频文件。",
                    ""};
            }
        }
        return {"此文件中没有视频画面，无法添加时间字幕。\n请选择含有画面的视频文件。", ""};
    }
    // Only this answer passes on reader_error; the earlier ones carry their own explanation.
    return with_detail(
        "视频文件已损坏：无法解码其中的画面。\n"
        "请换用该视频的其他副本，或先用其他软件修复后再试。",
        reader_error);
}

}  // namespace vt
