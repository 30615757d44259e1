#include "export/burn_in_job.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <opencv2/core.hpp>
#include <optional>

#include "base/log.hpp"
#include "base/paths.hpp"
#include "base/strings.hpp"
#include "export/decode_ahead.hpp"
#include "export/encoder_pipe.hpp"
#include "export/export_error.hpp"
#include "export/frame_grid.hpp"
#include "export/output_check.hpp"
#include "export/progress_reporter.hpp"
#include "export/read_check.hpp"
#include "export/replaced_output.hpp"
#include "ffmpeg/ffmpeg_commands.hpp"
#include "ffmpeg/ffmpeg_errors.hpp"
#include "ffmpeg/ffmpeg_failure.hpp"
#include "media/media_info.hpp"
#include "render/caption_style.hpp"
#include "render/font.hpp"
#include "video/video_reader.hpp"

namespace vt::detail {
namespace {

namespace fs = std::filesystem;

// How often a wait on the encoder looks at the stop flag.
constexpr auto STOP_POLL = std::chrono::milliseconds(20);

// Times a hair before a range's out point count as on it (see VideoReader::skip_to).
constexpr double RANGE_SLACK = 1e-4;

// Where the encoder's picture goes against the input's sound (nothing known when the times
// cannot be read: the sound is then kept whole and starts with the picture). With a range
// whose first frame is `range_start` seconds after the video's first, the sound is taken from
// that frame's moment and ends at the out point.
EncodeTiming encode_timing(const MediaTimes& times, const std::optional<TimeRange>& range,
                           double range_start) {
    EncodeTiming timing;
    timing.video_delay = times.video_delay();
    timing.video_end = times.video_end_from_file_start();
    if (!range) {
        return timing;
    }
    if (range->out_seconds) {
        const double out = timing.video_delay + *range->out_seconds;
        timing.video_end = timing.video_end ? std::min(*timing.video_end, out) : out;
    }
    if (range_start > 0) {
        timing.audio_from = timing.video_delay + range_start;
        timing.video_delay = 0;
    }
    return timing;
}

// The last "frame=N" of FFmpeg's progress report: the frames its encoder received.
std::optional<std::int64_t> frames_received(std::string_view progress) {
    std::optional<std::int64_t> frames;
    std::size_t at = 0;
    while ((at = progress.find("frame=", at)) != std::string_view::npos) {
        const bool line_start = at == 0 || progress[at - 1] == '\n';
        at += 6;
        if (!line_start) {
            continue;
        }
        std::int64_t value = 0;
        std::size_t digits = 0;
        while (at < progress.size() && is_ascii_digit(progress[at])) {
            value = value * 10 + (progress[at] - '0');
            ++at;
            ++digits;
        }
        if (digits > 0) {
            frames = value;
        }
    }
    return frames;
}

// The stop path: the encoder is ended (asked first, killed after two seconds), a write
// blocked on it returns, and the unfinished output is deleted.
void stop_encoder(ChildProcess& encoder, FrameWriter& writer, const fs::path& output) {
    if (!writer.busy()) {
        encoder.close_stdin();
    }
    encoder.terminate();
    if (!encoder.wait_for(std::chrono::seconds(2))) {
        encoder.kill();
        encoder.wait();
    }
    writer.wait_idle();  // the encoder is gone, so a blocked write has ended
    encoder.close_stdin();
    std::error_code ignored;
    fs::remove(output, ignored);
}

}  // namespace

std::optional<std::string> incomplete_input_note(std::int64_t frames_read, double seconds_read,
                                                 const FilePromise& promise) {
    if (!promise.cut_short) {
        return std::nullopt;
    }
    std::string note = "输入文件不完整：读到 " + std::to_string(frames_read) + " 帧";
    if (promise.frames > 0) {
        note += "，文件头写明 " + std::to_string(promise.frames) + " 帧。";
    } else {
        char figures[96];
        std::snprintf(figures, sizeof figures, "（约 %.1f 秒），文件头写明时长 %.1f 秒。",
                      seconds_read, promise.seconds);
        note += figures;
    }
    return note;
}

void run_burn_in(const JobRequest& request, const VideoFacts& video, VideoReader& reader,
                 const LiveSettingsStore& live, JobObserver& observer, JobFlags& flags,
                 const JobEnvironment& environment, JobStats& stats) {
    const fs::path ffmpeg = find_ffmpeg(environment);
    if (ffmpeg.empty()) {
        throw ExportError(
            "未找到 FFmpeg：硬字幕模式需要 FFmpeg 进行编码（请安装或将 ffmpeg "
            "放到同目录/环境变量）。");
    }
    const auto stopped_message = [&observer] {
        observer.on_message({UserMessage::Warning, "已停止", "处理已停止。"});
    };
    if (flags.stop.load()) {
        stopped_message();  // nothing has been written yet
        return;
    }
    // A range: the frames before its first are passed over before the encoder starts, so that
    // the sound can be cut at that frame's own moment.
    double range_start = 0;
    if (request.range && request.range->in_seconds > 0) {
        const auto first = reader.skip_to(request.range->in_seconds);
        if (!first) {
            throw ExportError("处理范围的起点 " + range_clock_text(request.range->in_seconds) +
                              " 在视频结尾之后，没有可处理的画面。");
        }
        range_start = *first;
    }
    const std::optional<double> range_out =
        request.range ? request.range->out_seconds : std::nullopt;
    const EncodeTiming timing = encode_timing(video.times, request.range, range_start);
    // Interlaced footage stays interlaced: the grid runs at its frame rate and the encoder
    // keeps its fields in their order (a deinterlaced output would lose half the motion a
    // camcorder recorded, and players deinterlace a flagged stream well).
    const FieldOrder fields = reader.field_order();
    // The input's size as the job begins, to tell a source that shrinks under the job.
    const std::optional<std::uintmax_t> size_before = file_size_now(request.input_path);
    const std::int64_t range_start_micros = std::llround(range_start * 1e6);
    const int width = video.width();
    const int height = video.height();
    const double rate = video.rate();
    // The progress counts the frames of the range.
    std::int64_t frame_count = video.frame_count();
    if (request.range) {
        const auto end = range_out ? range_out : video.length();
        frame_count =
            end ? std::max<std::int64_t>(1, std::llround((*end - range_start) * rate)) : 0;
    }
    // FFmpeg writes beside the output; the user's earlier file stays until the job succeeds.
    ReplacedOutput out(request.output_path);
    const fs::path folder = out.folder();
    const auto command = build_ffmpeg_pipe_encode_cmd(
        ffmpeg, request.input_path, out.temp(), width, height, rate, timing, video.input.colour,
        output_creation_time(request.clock, range_start_micros), fields);
    const std::size_t frame_bytes =
        static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3;
    std::optional<EncoderPipeline> started;
    try {
        started.emplace(command, frame_bytes);
    } catch (const std::system_error& e) {
        throw ExportError(ffmpeg_start_failure_text(ffmpeg, e.what()));
    }
    EncoderPipeline& pipeline = *started;
    ChildProcess& encoder = pipeline.encoder();
    FrameWriter& writer = pipeline.writer();
    // Frames are decoded on a thread of their own, a few ahead; this thread draws the caption
    // into each and hands it to the writer's thread, so the three overlap.
    DecodeAhead decoded_frames(reader, frame_buffers_for(frame_bytes));

    FontResolver fonts(environment.catalogue, environment.resource_dir);
    LiveSettings settings;
    std::uint64_t seen = 0;
    std::string caption;
    // Rebuilt only when the live settings change.
    CaptionStyle style = job_caption_style(settings, request);
    ProgressReporter progress(observer);
    FrameGrid grid(rate);
    std::int64_t decoded = 0;
    double last_time = 0;  // the last decoded frame's time
    std::int64_t sent = 0;
    bool stopped = false;
    FrameWriter::Picture previous;  // the last picture handed over, for repeats
    bool reached_out = false;       // the loop ended at the range's out point

    // An encoder that failed leaves a partial output, kept only where no earlier file is at
    // stake; the message says where it is.
    const auto encoder_failed = [&out](ExportError error) {
        const auto kept = out.keep_partial();
        if (!kept) {
            return error;
        }
        const std::string note = "\n未完成的输出文件已保留：" + path_to_utf8(*kept);
        return ExportError(
            error.what() + note,
            (error.log_text().empty() ? std::string(error.what()) : error.log_text()) + note);
    };
    // Waits until the writer can take a frame; false when stop was pressed meanwhile (the
    // encoder may have stopped reading, so the wait must not be blind).
    const auto writer_ready = [&] {
        const auto t0 = Clock::now();
        while (!writer.room_within(STOP_POLL)) {
            if (flags.stop.load()) {
                stats.write_wait_seconds += seconds_since(t0);
                return false;
            }
        }
        stats.write_wait_seconds += seconds_since(t0);
        if (const auto error = writer.error()) {
            throw encoder_failed(pipe_failure(error, encoder, ffmpeg, out));
        }
        return true;
    };
    // Hands `picture` to the writer `count` times.
    const auto send = [&](const FrameWriter::Picture& picture, std::int64_t count) {
        for (std::int64_t i = 0; i < count; ++i) {
            if (!writer_ready()) {
                return false;
            }
            writer.submit(picture);
            ++sent;
        }
        return true;
    };

    for (;;) {
        if (flags.stop.load()) {
            stopped = true;
            break;
        }
        auto t0 = Clock::now();
        std::optional<DecodedFrame> next = decoded_frames.next();
        stats.decode_wait_seconds += seconds_since(t0);
        if (!next) {
            break;
        }
        if (range_out && next->seconds - reader.first_time() >= *range_out - RANGE_SLACK) {
            reached_out = true;
            break;
        }
        cv::Mat& frame = *next->picture;
        if (frame.cols != width || frame.rows != height || frame.type() != CV_8UC3) {
            throw ExportError("视频帧尺寸与视频信息不符：得到 (" + std::to_string(frame.cols) +
                              "x" + std::to_string(frame.rows) + ")，应为 (" +
                              std::to_string(width) + "x" + std::to_string(height) + ")。");
        }
        ++decoded;
        last_time = next->seconds;
        const FramePlacement placement = grid.place(next->seconds);
        if (placement.keep) {
            t0 = Clock::now();
            if (live.refresh(settings, seen)) {
                style = job_caption_style(settings, request);
            }
            compose_display_text(caption, request.clock.at(range_start_micros + placement.micros),
                                 request.pattern, settings.text);
            if (fields == FieldOrder::Progressive) {
                draw_caption(frame, caption, request.position, style, fonts);
            } else {
                draw_caption_on_fields(frame, caption, request.position, style, fonts);
            }
            stats.caption_seconds += seconds_since(t0);

            if (!send(previous, placement.repeats)) {
                stopped = true;
                break;
            }
            previous = std::move(next->picture);
            if (!send(previous, 1)) {
                stopped = true;
                break;
            }
        }
        // The headers' count is an estimate where they count no frames (length times rate).
        progress.report_frames(decoded, frame_count > 0 ? std::max(frame_count, decoded) : 0, rate);
    }
    // The last picture stays on show for its own duration, to where the input's picture ends
    // (or the range's out point, when the range ends first). The reader's end is read only
    // once the decoding thread has ended, which it has when it said the end; after a stop it
    // may still be reading.
    std::optional<double> tail_end;
    if (reached_out) {
        tail_end = reader.first_time() + *range_out;
    } else if (!stopped) {
        tail_end = reader.end_of_frames_read();
    }
    if (!stopped && !send(previous, grid.tail_repeats(tail_end))) {
        stopped = true;
    }
    if (!stopped && decoded > 0 && frame_count > 0) {
        // The whole video is read: its own count of frames is the total.
        progress.report_end(decoded, rate);
    }
    previous.reset();
    stats.decode_seconds = decoded_frames.decode_seconds();
    stats.frames = sent;
    const auto note_first_frame = [&] {
        if (const auto first = writer.first_written()) {
            stats.first_frame_seconds =
                std::chrono::duration<double>(*first - stats.started).count();
        }
    };
    note_first_frame();  // for a job stopped early too

    if (!stopped && decoded == 0) {
        // Not one picture came out of the decoder: an empty output is no result, whatever the
        // encoder says of it.
        stop_encoder(encoder, writer, out.temp());
        throw ExportError("没有从视频中读到任何一帧，未生成输出文件。");
    }
    if (stopped) {
        stop_encoder(encoder, writer, out.temp());
        stopped_message();
        return;
    }

    auto t0 = Clock::now();
    while (!writer.idle_within(STOP_POLL)) {
        if (flags.stop.load()) {
            stop_encoder(encoder, writer, out.temp());
            stopped_message();
            return;
        }
    }
    if (const auto error = writer.error()) {
        throw encoder_failed(pipe_failure(error, encoder, ffmpeg, out));
    }
    encoder.close_stdin();
    std::optional<int> rc;
    while (!(rc = encoder.wait_for(STOP_POLL))) {
        if (flags.stop.load()) {
            stop_encoder(encoder, writer, out.temp());
            stopped_message();
            return;
        }
    }
    stats.encoder_wait_seconds = seconds_since(t0);
    stats.pipe_write_seconds = writer.write_seconds();
    note_first_frame();

    if (*rc != 0) {
        throw encoder_failed(encoder_exit_failure(*rc, encoder, ffmpeg, out));
    }
    // Exit status 0 is not enough: the output is complete only when the encoder took every
    // frame that was sent,
    const auto received = frames_received(encoder.stdout_text());
    // and the file it wrote is there and plays: it can exit 0 after failing to finish it.
    std::string problem;
    // Whether the output carries sound: what the file holds, or, for an output written in
    // place (not checked), whether the input has any to take.
    bool sound = false;
    for (const StreamInfo& s : video.input.streams) {
        sound = sound || s.kind == StreamKind::Audio;
    }
    if (!received || *received < sent) {
        problem = "FFmpeg 编码失败：编码器只收到 " + std::to_string(received.value_or(0)) +
                  " 帧，共发送 " + std::to_string(sent) + " 帧，输出不完整。";
    } else {
        ExpectedOutput expected;
        expected.width = width;
        expected.height = height;
        expected.frames = sent;
        if (const auto facts = check_output(out.temp(), request.output_path, expected, problem)) {
            sound = facts->sound;
        }
    }
    if (!problem.empty()) {
        // A full disk, a folder gone or a program that only pretends: said as such.
        const FfmpegOutcome outcome{ffmpeg, folder, rc, out.naming_output(encoder.stderr_text()),
                                    ""};
        if (const auto cause = ffmpeg_failure_cause(outcome)) {
            throw encoder_failed(ExportError(cause->shown, cause->logged));
        }
        throw encoder_failed(ExportError(problem));
    }
    // What was read against what the facts promised: a source cut, shrunk or no longer
    // decodable part way ends the reading early, and the output then holds only what came
    // before. It is kept (in the output's place, as the message says), not called done.
    std::optional<std::string> short_reading;
    // Where the pictures read stop: the last one's time and one interval of the grid, which
    // is how long the output shows it before the tail.
    const double reached = last_time + 1.0 / rate - reader.first_time();
    if (!reached_out) {
        InputReading reading;
        reading.frames = decoded;
        reading.reached = reached;
        const auto length = video.length();
        reading.expected = range_out && length ? std::min(*range_out, *length)
                           : range_out         ? range_out
                                               : length;
        reading.expected_frames = frame_count;
        reading.size_before = size_before;
        reading.size_after = file_size_now(request.input_path);
        short_reading = short_reading_note(reading, 1.0 / rate);
    }
    out.commit();
    std::string saved = "保存至: " + path_for_display(request.output_path);
    if (request.range) {
        saved = range_text({range_start, range_out}, video.length()) + "\n" + saved;
    }
    if (short_reading) {
        observer.on_message({UserMessage::Warning, "输出不完整",
                             *short_reading + "\n输出文件只包含 " + range_clock_text(range_start) +
                                 " 至 " + range_clock_text(reached) + " 的画面。\n" + saved});
        return;
    }
    // Where a file known to be cut short stops, for its message.
    const std::string holds = "\n输出文件只包含 " + range_clock_text(range_start) + " 至 " +
                              range_clock_text(reached) + " 的画面（从 " +
                              range_clock_text(reached) + " 起文件中没有画面）。";
    const auto shortfall =
        reached_out ? std::nullopt
                    : incomplete_input_note(reader.frames_read(), static_cast<double>(sent) / rate,
                                            video.frames.promise);
    if (shortfall) {
        // The output holds every frame the file has; the user learns that the file itself
        // ends early, rather than a plain success.
        observer.on_message(
            {UserMessage::Warning, "完成", "完成，但" + *shortfall + holds + "\n" + saved});
        return;
    }
    observer.on_message(
        {UserMessage::Info, "完成",
         std::string(sound ? BURN_IN_DONE_WITH_SOUND : BURN_IN_DONE_WITHOUT_SOUND) + "\n" + saved});
}

}  // namespace vt::detail
