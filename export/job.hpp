#pragma once
// The export job's run: the flags it shares with the UI, what it shows, what it needs from the
// program around it, and the worker body that runs the burn-in or the soft-subtitle (MKV)
// export to its end. The job's form and its check are in job_form.hpp.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "export/input_problem.hpp"
#include "export/job_form.hpp"
#include "export/job_progress.hpp"
#include "export/live_settings.hpp"
#include "render/font_catalogue.hpp"

namespace vt {

struct VideoFacts;

// The creation time an output is given, as FFmpeg's creation_time reads it: the caption time
// of its first frame (`first_frame_micros` after the input's first frame: a range's in point)
// as a UTC instant in the clock's zone, so that reading the output's capture time the same way
// gives that caption. Empty when the computer's zone cannot place it.
std::string output_creation_time(const CaptionClock& clock, std::int64_t first_frame_micros);

// The style a job draws (or writes into the subtitle track) with: `live`'s style with the scale
// and the outline width `request` read at the job's start, which a running job keeps.
CaptionStyle job_caption_style(const LiveSettings& live, const JobRequest& request);

// Shared between the UI thread and the job. `processing`: a job runs (the UI sets it before it
// starts the worker, the job clears it at its end). `stop`: the stop button's request.
struct JobFlags {
    std::atomic<bool> processing{false};
    std::atomic<bool> stop{false};
};

// What the job shows. Called on the job thread; the implementation hands everything to the UI
// thread and must never block waiting for it.
class JobObserver {
public:
    virtual ~JobObserver() = default;
    virtual void on_running(bool running) = 0;  // true: start off, stop on; false: the reverse
    virtual void on_progress(int percent) = 0;  // 0..100, sent only when it changes
    virtual void on_message(const UserMessage& message) = 0;
    // The burn-in's count of frames written, with the time since its frames began to flow, for
    // the progress text: sent with every change of the percentage and at least every
    // PROGRESS_SAMPLE_SECONDS while frames are written. The default ignores it.
    virtual void on_progress_sample(const ProgressSample& sample) { (void)sample; }
};

inline constexpr double PROGRESS_SAMPLE_SECONDS = 0.25;

// What a job needs from the program around it.
struct JobEnvironment {
    FontCatalogue catalogue;             // fonts_map
    std::filesystem::path resource_dir;  // for the font fallbacks
    // Finds FFmpeg; empty result: not found. Unset: resolve_ffmpeg_path().
    std::function<std::filesystem::path()> resolve_ffmpeg;
    // Folder of the temporary subtitle file; empty: the system temporary folder.
    std::filesystem::path temp_dir;
};

namespace detail {
// FFmpeg as `environment` finds it; empty when it is not found.
std::filesystem::path find_ffmpeg(const JobEnvironment& environment);
}  // namespace detail

// The message (Chinese) when the caption clock of `request` leaves the calendar within the
// part of `video` the job covers: its time at the end is past 9999-12-31 23:59:59.999999 (or
// at the start before 0001-01-01), where the clock would stop with no word. Nothing when it
// stays inside. The job refuses such a request before anything is written.
std::optional<std::string> calendar_end_problem(const JobRequest& request, const VideoFacts& video);

// Clears what killed or crashed runs of this program left in `temp_dir` (the system temporary
// folder when empty): the job folders whose owner is gone (make_job_folder). Called once at
// the program's start; the temporary files beside an output are cleared by the next job to
// that output. Never throws.
void clear_stale_job_folders(const std::filesystem::path& temp_dir = {});

// Figures of a finished job, for benchmarks and tests.
struct JobStats {
    std::int64_t frames = 0;          // frames written (burn-in) or captions made (MKV)
    double decode_seconds = 0;        // reading and converting frames (on the decoding thread)
    double decode_wait_seconds = 0;   // the job's thread waiting for the next decoded frame
    double caption_seconds = 0;       // composing, resolving the font and drawing
    double write_wait_seconds = 0;    // waiting for the previous frame to reach the encoder
    double pipe_write_seconds = 0;    // spent in pipe writes (on the writer thread)
    double encoder_wait_seconds = 0;  // waiting for the encoder to finish after the last frame
    // From the job's start to the end of the first frame's write into the encoder's pipe
    // (burn-in); negative when no frame was written.
    double first_frame_seconds = -1;
    std::chrono::steady_clock::time_point started;  // when the job began
    std::filesystem::path ass_path;  // MKV: the subtitle file written (deleted by the job's end)
};

// The worker body: runs the whole job on the calling thread, from the prologue to the final
// reset (processing and stop cleared, on_running(false), progress 0), whatever happens. Never
// throws. Failures are logged with log_err and shown through the observer.
JobStats run_export_job(const JobRequest& request, const LiveSettingsStore& live,
                        JobObserver& observer, JobFlags& flags, const JobEnvironment& environment);

}  // namespace vt
