#pragma once
// The parts of the export job shared by its two branches (library internal).

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

#include "base/log.hpp"
#include "ffmpeg/ffmpeg_locator.hpp"
#include "export/job.hpp"
#include "media/video_facts.hpp"

namespace vt {

class VideoReader;

// A failure of the job with the text shown after "处理失败：".
// `log_text`, when given, is what the error log gets instead of the message: the whole of a
// text the message shows only in part (such as FFmpeg's error lines).
class ExportError : public DetailedError {
public:
    using DetailedError::DetailedError;
};

namespace detail {

using Clock = std::chrono::steady_clock;

inline double seconds_since(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

// Sends progress to the observer only when the whole percentage changes; with report_frames,
// also the samples of the progress text (see JobObserver::on_progress_sample).
class ProgressReporter {
public:
    explicit ProgressReporter(JobObserver& observer) : observer_(observer) {}
    void report(int percent) {
        percent = std::clamp(percent, 0, 100);
        if (percent != last_) {
            last_ = percent;
            observer_.on_progress(percent);
        }
    }
    // `done` frames of `total` (0: unknown, the bar cycles) at `rate` frames per second.
    void report_frames(std::int64_t done, std::int64_t total, double rate) {
        const int before = last_;
        report(total > 0 ? static_cast<int>(static_cast<double>(done) / static_cast<double>(total) *
                                            100.0)
                         : static_cast<int>(done % 100));
        const auto now = Clock::now();
        const double elapsed = std::chrono::duration<double>(now - start_).count();
        if (last_ != before || elapsed - last_sample_ >= PROGRESS_SAMPLE_SECONDS) {
            last_sample_ = elapsed;
            last_total_ = total;
            observer_.on_progress_sample({elapsed, done, total, rate});
        }
    }
    // The whole video has been read: `done` is its count of frames, whatever the headers
    // promised (a length times a guessed rate counts frames a variable-rate file does not
    // have), so the bar and the text reach their end.
    void report_end(std::int64_t done, double rate) {
        report(100);
        if (last_total_ != done) {
            last_total_ = done;
            const double elapsed =
                std::chrono::duration<double>(Clock::now() - start_).count();
            observer_.on_progress_sample({elapsed, done, done, rate});
        }
    }

private:
    JobObserver& observer_;
    int last_ = 0;  // the prologue has shown 0
    Clock::time_point start_ = Clock::now();
    double last_sample_ = 0;
    std::int64_t last_total_ = -1;
};

// FFmpeg as the environment finds it; empty when it is not found.
inline std::filesystem::path find_ffmpeg(const JobEnvironment& environment) {
    return environment.resolve_ffmpeg ? environment.resolve_ffmpeg() : resolve_ffmpeg_path();
}

// The job's output file, written under a temporary name beside the output and put in its place
// only when the job succeeds, so the user's earlier file survives any failure or stop. FFmpeg
// writes temp(), which has the output's extension (FFmpeg chooses the format by it); an
// output that is a device or a pipe is written in place (temp() is the output). Leaving
// the scope without commit() or keep_partial() removes the temporary file. Job thread only.
class ReplacedOutput {
public:
    // Makes the temporary file. Throws ExportError (the folder is full, missing or not
    // writable) naming the folder.
    explicit ReplacedOutput(const std::filesystem::path& output);
    ~ReplacedOutput();
    ReplacedOutput(const ReplacedOutput&) = delete;
    ReplacedOutput& operator=(const ReplacedOutput&) = delete;

    const std::filesystem::path& temp() const { return temp_; }
    const std::filesystem::path& output() const { return output_; }
    // True for a device or pipe written in place: there is no file to check or replace.
    bool in_place() const { return direct_; }
    // `text` (FFmpeg's error output) with the temporary file's path written as the output's:
    // the user knows only that name.
    std::string naming_output(std::string text) const;
    // The output folder (the current folder when the path names none).
    std::filesystem::path folder() const;

    // Puts the finished file in the output's place. Throws ExportError when it cannot.
    void commit();
    // After a failure: a partial output is kept under the output's name only when no earlier
    // file is there (it may show how far the job got); otherwise it goes. The kept path, or
    // nothing.
    std::optional<std::filesystem::path> keep_partial();

private:
    std::filesystem::path output_;
    std::filesystem::path temp_;
    bool done_ = false;
    bool direct_ = false;  // the output is a device or pipe, written in place
};

// The burn-in branch: decodes every frame from `reader` (opened on `video`'s facts: upright,
// each frame with its own time), draws
// the caption for that time with the live settings and pipes the frames to the encoder on its
// constant-rate grid. Ends within about two seconds of a stop request, whatever the encoder
// does. Succeeds only when the encoder confirms it received every frame sent. Shows its own
// result through the observer; throws ExportError for a failure shown as "处理失败：...".
void run_burn_in(const JobRequest& request, const VideoFacts& video, VideoReader& reader,
                 const LiveSettingsStore& live, JobObserver& observer, JobFlags& flags,
                 const JobEnvironment& environment, JobStats& stats);

// The note for an input whose data stops before its header's promise (a file cut short or
// still being copied), with the figures: "输入文件不完整：读到 N 帧，文件头写明 M 帧。", or for a
// promised length "输入文件不完整：读到 N 帧（约 X 秒），文件头写明时长 Y 秒。". Nothing when the
// input keeps its promise or makes none. `frames_read` and `seconds_read`: the frames the job
// got from the file and the length of the picture they make, as the output holds them.
std::optional<std::string> incomplete_input_note(std::int64_t frames_read, double seconds_read,
                                                 const FilePromise& promise);

// The soft-subtitle branch: writes the caption events for `video`'s length to an ASS file and
// muxes it into the output with FFmpeg. Shows its own result through the observer; throws
// ExportError as above.
void run_mkv(const JobRequest& request, const VideoFacts& video, const LiveSettingsStore& live,
             JobObserver& observer, JobFlags& flags, const JobEnvironment& environment,
             JobStats& stats);

}  // namespace detail
}  // namespace vt
