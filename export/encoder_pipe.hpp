#pragma once
// The burn-in encoder: an FFmpeg process reading raw frames on its standard input, fed by a
// writer thread (library internal).

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <opencv2/core.hpp>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "export/child_process.hpp"
#include "export/job_internal.hpp"

namespace vt::detail {

// Writes frames to the encoder's input on its own thread, so that decoding the next frame
// overlaps the pipe write of this one. Owns the two frame buffers it passes between the
// threads, so they live exactly as long as the thread that reads them: the caller draws into
// frame(), hands it over with submit() and then draws into the other buffer. At most one frame
// is in flight. All members are called from one thread (the job's).
class FrameWriter {
public:
    // Starts the thread; `child` must outlive the writer.
    explicit FrameWriter(ChildProcess& child);
    // Writes what was submitted (unless a write failed), then joins the thread.
    ~FrameWriter();
    FrameWriter(const FrameWriter&) = delete;
    FrameWriter& operator=(const FrameWriter&) = delete;

    // The buffer for the next frame; never the one being written.
    cv::Mat& frame() { return frames_[drawing_]; }

    // Waits until the submitted frame has been written. The first write error, if any.
    std::error_code wait_idle();

    // Waits at most `timeout` for the submitted frame to be written; true when it has been
    // (or nothing was submitted). Lets the caller look at a stop request meanwhile.
    bool idle_within(std::chrono::milliseconds timeout);

    // True while a submitted frame is not yet written.
    bool busy();

    // Hands frame() to the thread and switches to the other buffer. Requires wait_idle() since
    // the previous submit().
    void submit();

    // Hands the previously submitted frame over once more (a repeated picture); frame() stays
    // as it is. Requires a submit() before and wait_idle() since the last hand-over.
    void submit_previous_again();

    // Seconds spent in pipe writes so far.
    double write_seconds();

private:
    void run();
    std::error_code write_frame(const cv::Mat& frame);

    ChildProcess& child_;
    std::array<cv::Mat, 2> frames_;
    int drawing_ = 0;  // index in frames_ of frame()
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    const cv::Mat* pending_ = nullptr;
    std::error_code error_;
    bool quit_ = false;
    double write_seconds_ = 0;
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
