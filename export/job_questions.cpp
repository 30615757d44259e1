/*
 * Works out the warnings a job should raise before it starts, from the input's headers and the
 * current settings. The caption for the start time is composed, measured in the job's own style
 * and compared with the picture's edges. MKV output of a rotated input then gets a trial of
 * FFmpeg. The two checks are independent, so both questions can come back, the caption's first.
 */
#include "export/job_questions.hpp"

#include <filesystem>

#include "export/mkv_job.hpp"
#include "ffmpeg/mkv_rotation.hpp"
#include "media/video_facts.hpp"
#include "render/caption_style.hpp"
#include "render/font.hpp"

namespace vt {

std::optional<std::string> caption_outside_text(IntPair position, IntPair caption,
                                                IntPair picture) {
    const int left = position.x;
    const int top = position.y;
    const int right = position.x + caption.x;
    const int bottom = position.y + caption.y;
    // Right and bottom are exclusive edges, so a caption may end exactly at the picture's width or
    // height: at X 1720, a caption 200 wide ends at 1920 and fits a picture 1920 wide.
    if (left >= 0 && top >= 0 && right <= picture.x && bottom <= picture.y) {
        return std::nullopt;
    }
    // Touching an edge from outside counts as wholly outside, since no pixel is shared. On a
    // picture 1920 wide, X 1920 loses the whole caption, while X 1800 with a width of 200 loses
    // only part.
    const bool wholly = left >= picture.x || top >= picture.y || right <= 0 || bottom <= 0;
    return std::string("字幕超出画面：在当前位置（X ") + std::to_string(position.x) + "，Y " +
           std::to_string(position.y) + "），字幕" +
           (wholly ? "完全在画面之外，输出中将看不到字幕。"
                   : "有一部分在画面之外，输出中将被截掉。") +
           "画面大小为 " + std::to_string(picture.x) + "×" + std::to_string(picture.y) +
           "，字幕约 " + std::to_string(caption.x) + "×" + std::to_string(caption.y) +
           "。\n可在“常用位置”中选择一个角落，或改小 X、Y 或字号。";
}

std::vector<JobQuestion> job_questions(const JobRequest& request, const LiveSettings& live,
                                       const JobEnvironment& environment) {
    std::vector<JobQuestion> questions;
    VideoFacts video;
    try {
        video = read_video_facts(request.input_path, FrameListing::HeadersOnly);
    } catch (const InputReadError&) {
        return questions;
    }
    // Without a positive picture size, every caption with an area would be reported as outside.
    if (!video.has_video() || video.width() <= 0 || video.height() <= 0) {
        return questions;
    }
    // Only the caption at video time 0 is measured; text of another width later in the job is not
    // checked.
    const std::string caption =
        compose_display_text(request.clock.at(0), request.pattern, live.text);
    FontResolver fonts(environment.catalogue, environment.resource_dir);
    const IntPair size = measure_caption(caption, job_caption_style(live, request), fonts);
    if (auto text = caption_outside_text(request.position, size, {video.width(), video.height()})) {
        questions.push_back({JobQuestion::CaptionOutside, std::move(*text)});
    }
    if (request.output_mode == OutputMode::Mkv && video.input.rotation != 0) {
        const std::filesystem::path ffmpeg = detail::find_ffmpeg(environment);
        const std::filesystem::path temp_dir = environment.temp_dir.empty()
                                                   ? std::filesystem::temp_directory_path()
                                                   : environment.temp_dir;
        // The empty path is tested first, so the trial never runs without a program; run_mkv
        // reports a missing FFmpeg itself.
        if (!ffmpeg.empty() &&
            !ffmpeg_keeps_rotation_in_matroska(ffmpeg, request.input_path, video.input.video_stream,
                                               temp_dir)) {
            questions.push_back({JobQuestion::RotationLost, std::string(MKV_ROTATION_QUESTION)});
        }
    }
    return questions;
}

}  // namespace vt
