#pragma once
// Shared pieces of the job tests: a recording observer, media probes through FFmpeg, and
// clips generated once per test program.

#include <filesystem>
#include <functional>
#include <mutex>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

#include "export/job.hpp"
#include "export/live_settings.hpp"
#include "tests/support/clips.hpp"

namespace vt::test {

// Records what a job shows. `on_progress_hook` (optional) runs on every progress value; tests
// use it to press stop or change settings while the job runs.
class RecordingObserver : public JobObserver {
public:
    void on_running(bool running) override;
    void on_progress(int percent) override;
    void on_message(const UserMessage& message) override;
    void on_progress_sample(const ProgressSample& sample) override;

    std::vector<bool> running;
    std::vector<int> progress;
    std::vector<ProgressSample> samples;
    std::vector<UserMessage> messages;
    std::function<void(int)> on_progress_hook;
};

// Writes an executable shell script at `path` standing in for FFmpeg: it answers "-version" as
// FFmpeg does (so the job takes it for FFmpeg) and otherwise runs `body`. Returns `path`.
std::filesystem::path write_fake_ffmpeg(const std::filesystem::path& path, const std::string& body);

// Runs a program and returns its standard output; fails the test when it exits non-zero.
std::string program_output(const std::vector<std::string>& argv);

// ffprobe of one stream field: one line per matching stream ("" when none), e.g.
// probe_streams(file, "v", "codec_name").
std::string probe_streams(const std::filesystem::path& file, const std::string& select,
                          const std::string& entries);

// A program's exit status and error output.
struct ProgramRun {
    int status = -1;
    std::string error_output;
};

// Runs a program (looked up on the search path when argv[0] has no folder) to its end and
// returns its status and error output, whatever the status; fails the test when it cannot start.
ProgramRun run_capturing(const std::vector<std::string>& argv);

// Number of decoded video frames.
int count_frames(const std::filesystem::path& file);

// A clip made once per test program (key: file name), in a folder that lives as long as the
// program: H.264 with B-frames (mpeg4 for ".avi"). Fails the test when FFmpeg cannot make it.
std::filesystem::path shared_clip(const std::string& name, int w, int h, double fps, double seconds,
                                  bool audio);

// As above, for a clip made as `recipe` says.
std::filesystem::path shared_clip(const std::string& name, const ClipRecipe& recipe);

// Mean absolute luma difference, over the caption's layer, between the job's `output` frame and
// `text` drawn on its `input` frame by the caption drawer itself, with the request's place, scale
// and outline and the rest of `settings`' style (fonts looked for in `resource_dir`). Luma only,
// softened: the encoder's chroma subsampling and ringing at glyph edges are not what it
// compares.
double caption_error(const cv::Mat& input, const cv::Mat& output, const std::string& text,
                     const JobRequest& r, const LiveSettings& settings,
                     const std::filesystem::path& resource_dir);

}  // namespace vt::test
