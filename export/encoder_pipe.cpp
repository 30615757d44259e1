/*
 * Feeds raw frames to an encoder process from a dedicated thread and turns a failed run into an
 * error text. The job's thread queues pictures; run() takes them out, writes them with the lock
 * released and signals progress back. One mutex guards the queue, the flags, the first error and
 * the timings. Callers wait for room before submit(), and the pipeline's destructor kills a busy
 * encoder before it joins the writer.
 */
#include "export/encoder_pipe.hpp"

#include <algorithm>
#include <chrono>

#include "ffmpeg/ffmpeg_errors.hpp"
#include "ffmpeg/ffmpeg_failure.hpp"
#include "ffmpeg/ffmpeg_locator.hpp"

namespace vt::detail {

FrameWriter::FrameWriter(ChildProcess& child) : child_(child) {
    // Started in the body, when the mutex, queue and flags that run() uses are already
    // constructed.
    thread_ = std::thread([this] { run(); });
}

FrameWriter::~FrameWriter() {
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

std::error_code FrameWriter::wait_idle() {
    std::unique_lock lock(mutex_);
    // An empty queue is not enough: run() pops a frame before writing it, so writing_ stands for
    // the one in flight.
    done_.wait(lock, [this] { return queue_.empty() && !writing_; });
    return error_;
}

bool FrameWriter::idle_within(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return done_.wait_for(lock, timeout, [this] { return queue_.empty() && !writing_; });
}

bool FrameWriter::room_within(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    // Only waiting frames count. With a depth of 2, one frame being written and one queued still
    // leave room for another.
    return done_.wait_for(lock, timeout, [this] { return queue_.size() < QUEUE_DEPTH; });
}

bool FrameWriter::busy() {
    std::lock_guard lock(mutex_);
    return !queue_.empty() || writing_;
}

std::error_code FrameWriter::error() {
    std::lock_guard lock(mutex_);
    return error_;
}

void FrameWriter::submit(Picture picture) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(picture));
    }
    wake_.notify_one();
}

std::optional<Clock::time_point> FrameWriter::first_written() {
    std::lock_guard lock(mutex_);
    return first_written_;
}

double FrameWriter::write_seconds() {
    std::lock_guard lock(mutex_);
    return write_seconds_;
}

void FrameWriter::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return quit_ || !queue_.empty(); });
        // Tests the queue, not quit_, so frames still queued at shutdown are taken before the
        // thread ends.
        if (queue_.empty()) {
            return;  // quit with nothing left to write
        }
        Picture frame = std::move(queue_.front());
        queue_.pop_front();
        // Set under the same lock as the pop, so no waiter can see an empty queue and an idle
        // writer in between.
        writing_ = true;
        // After the first error later frames are still popped but not written, so the queue drains
        // and wait_idle() and the destructor can finish.
        const bool failed = static_cast<bool>(error_);
        done_.notify_all();  // room in the queue
        // The pipe write can block, so it runs unlocked and the job can go on queueing frames.
        lock.unlock();
        std::error_code error;
        const auto t0 = Clock::now();
        if (!failed) {
            error = write_frame(*frame);
        }
        const double spent = seconds_since(t0);
        frame.reset();  // the buffer goes back to its owner before the next wait
        lock.lock();
        write_seconds_ += spent;
        if (error && !error_) {
            error_ = error;
        }
        // A skipped frame leaves the local error empty too; without the check of failed it would
        // be recorded as written.
        if (!error && !failed && !first_written_) {
            first_written_ = Clock::now();
        }
        writing_ = false;
        done_.notify_all();
    }
}

std::error_code FrameWriter::write_frame(const cv::Mat& frame) {
    // Bytes of pixels in a row, without padding: 1920 pixels of 8-bit BGR make 5760.
    const std::size_t row_bytes = static_cast<std::size_t>(frame.cols) * frame.elemSize();
    if (frame.isContinuous()) {
        return child_.write_stdin(frame.data, row_bytes * static_cast<std::size_t>(frame.rows));
    }
    // A frame that is a view into a larger buffer goes row by row.
    for (int y = 0; y < frame.rows; ++y) {
        if (auto error = child_.write_stdin(frame.ptr(y), row_bytes)) {
            return error;
        }
    }
    return {};
}

namespace {

// A 1920x1080 BGR frame asks for a pipe of 6220800 bytes; a 3840x2160 one, at 24883200, is held to
// 16777216.
ChildOptions encoder_options(std::size_t frame_bytes) {
    ChildOptions o;
    o.pipe_stdin = true;
    o.capture_stdout = true;  // the progress report, with the count of frames received
    o.capture_stderr = true;
    o.launch = hidden_window_launch_options();
    // Room for one whole frame, so a frame goes into the pipe in one write while the
    // encoder works on the previous one. Capped: the pipe lives in kernel memory.
    o.stdin_pipe_size = std::min<std::size_t>(frame_bytes, 16u << 20);
    return o;
}

}  // namespace

EncoderPipeline::EncoderPipeline(const std::vector<std::string>& command, std::size_t frame_bytes)
    : encoder_(command, encoder_options(frame_bytes)),
      writer_(std::make_unique<FrameWriter>(encoder_)) {}

EncoderPipeline::~EncoderPipeline() {
    // When the writer is idle no write can be blocked, so the join below returns without a kill.
    if (writer_->busy()) {
        encoder_.kill();
    }
    writer_.reset();  // joins the writer while the encoder it writes to still exists
}

namespace {

ExportError encoder_failure(const FfmpegOutcome& outcome, std::string_view head) {
    const FailureText text = ffmpeg_failure_text(outcome, head);
    return ExportError(text.shown, text.logged);
}

}  // namespace

ExportError pipe_failure(std::error_code error, ChildProcess& encoder,
                         const std::filesystem::path& program, const ReplacedOutput& out) {
    // End of input lets an encoder that is still reading finish by itself, so its own exit status
    // and messages can go into the report.
    encoder.close_stdin();
    if (!encoder.wait_for(std::chrono::seconds(2))) {
        encoder.kill();
        encoder.wait();
    }
    FfmpegOutcome outcome{program, out.folder(), encoder.exit_status(),
                          out.naming_output(encoder.stderr_text()), error.message()};
    outcome.ended_by_job = encoder.ended_by_owner();
    return encoder_failure(outcome, "FFmpeg 在接收视频帧时提前退出，视频没能写完");
}

ExportError encoder_exit_failure(int exit_status, ChildProcess& encoder,
                                 const std::filesystem::path& program, const ReplacedOutput& out) {
    // The last field is empty because no pipe write failed here, so there is no system error to
    // quote.
    FfmpegOutcome outcome{program, out.folder(), exit_status,
                          out.naming_output(encoder.stderr_text()), ""};
    return encoder_failure(outcome, "FFmpeg 编码失败");
}

}  // namespace vt::detail
