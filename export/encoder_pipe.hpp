#pragma once
// The burn-in encoder: an FFmpeg process reading raw frames on its standard input, fed by a
// writer thread (library internal).

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <opencv2/core.hpp>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "export/export_error.hpp"
#include "export/progress_reporter.hpp"
#include "export/replaced_output.hpp"
#include "process/child_process.hpp"

namespace vt::detail {

// Writes frames to the encoder's input on its own thread, in the order they are handed over,
// so that decoding and drawing the next frames overlap the pipe write of this one. The frames
// are shared, not copied: a picture handed over twice (a repeat on the frame grid) is written
// twice from the same buffer, which goes back to its owner when the last write of it is done.
// At most QUEUE_DEPTH frames wait besides the one being written. All members are called from
// one thread (the job's).
class FrameWriter {
public:
    using Picture = std::shared_ptr<const cv::Mat>;
    static constexpr std::size_t QUEUE_DEPTH = 2;

    // Starts the thread; `child` must outlive the writer.
    explicit FrameWriter(ChildProcess& child);
    // Writes what was handed over (unless a write failed), then joins the thread.
    ~FrameWriter();
    FrameWriter(const FrameWriter&) = delete;
    FrameWriter& operator=(const FrameWriter&) = delete;

    // Waits until every frame handed over has been written. The first write error, if any.
    std::error_code wait_idle();

    // Waits at most `timeout` for every frame handed over to be written; true when they have.
    // Lets the caller look at a stop request meanwhile.
    bool idle_within(std::chrono::milliseconds timeout);

    // Waits at most `timeout` for room in the queue; true when there is.
    bool room_within(std::chrono::milliseconds timeout);

    // True while a frame handed over is not yet written.
    bool busy();

    // The first write error so far, if any.
    std::error_code error();

    // Hands `picture` to the thread. Requires room (room_within).
    void submit(Picture picture);

    // Seconds spent in pipe writes so far.
    double write_seconds();

    // When the first frame had been written whole into the pipe; nothing before that.
    std::optional<Clock::time_point> first_written();

private:
    void run();
    std::error_code write_frame(const cv::Mat& frame);

    ChildProcess& child_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    std::deque<Picture> queue_;
    bool writing_ = false;
    std::error_code error_;
    bool quit_ = false;
    double write_seconds_ = 0;
    std::optional<Clock::time_point> first_written_;
    std::thread thread_;
};

// The encoder and the thread that feeds it. Leaving the scope on any path kills an encoder
// that still runs before the writer is joined, so a write blocked on a stalled encoder ends;
// the encoder is reaped after the writer has gone.
class EncoderPipeline {
public:
    // Starts `command` with a pipe on its input sized for frames of `frame_bytes`. Throws
    // std::system_error when the process cannot be started.
    EncoderPipeline(const std::vector<std::string>& command, std::size_t frame_bytes);
    ~EncoderPipeline();
    EncoderPipeline(const EncoderPipeline&) = delete;
    EncoderPipeline& operator=(const EncoderPipeline&) = delete;

    ChildProcess& encoder() { return encoder_; }
    FrameWriter& writer() { return *writer_; }

private:
    ChildProcess encoder_;
    std::unique_ptr<FrameWriter> writer_;
};

// The failure when a frame could not be written: closes the encoder's input, waits up to two
// seconds for it (then kills it) and says what ended it (ffmpeg_failure_text: a program that
// is not FFmpeg, a full disk, a missing folder, a forced end), with the system's and FFmpeg's
// own texts on lines of their own (the message at most 800 characters of FFmpeg's, the log
// all of it). `program`: the FFmpeg run; `out`: the file it writes.
ExportError pipe_failure(std::error_code error, ChildProcess& encoder,
                         const std::filesystem::path& program, const ReplacedOutput& out);

// The failure of an encoder that exited with `exit_status` (not 0) after the last frame, in
// the same words.
ExportError encoder_exit_failure(int exit_status, ChildProcess& encoder,
                                 const std::filesystem::path& program, const ReplacedOutput& out);

}  // namespace vt::detail
