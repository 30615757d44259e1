#pragma once
// The job tests' fixture and shared pieces: a recording observer, the job fixture, media
// probes through FFmpeg, and the caption reference.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <mutex>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

#include "base/log.hpp"
#include "export/job.hpp"
#include "export/live_settings.hpp"
#include "tests/support/clips.hpp"
#include "tests/support/test_support.hpp"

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

    // Forgets what was recorded (the hook stays).
    void clear();
};

// A progress hook (RecordingObserver::on_progress_hook) that cuts `file` to `keep` of its
// bytes the first time the job reports `at_percent` or more: the input changes under a job
// that has begun reading it, as a copy still running or a card still being written does.
std::function<void(int)> cut_when_read(const std::filesystem::path& file, double keep,
                                       int at_percent);

// Writes an executable shell script at `path` standing in for FFmpeg: it answers "-version" as
// FFmpeg does (so the job takes it for FFmpeg) and otherwise runs `body`. Returns `path`.
std::filesystem::path write_fake_ffmpeg(const std::filesystem::path& path, const std::string& body);

// ffprobe of one stream field: one line per matching stream ("" when none), e.g.
// probe_streams(file, "v", "codec_name").
std::string probe_streams(const std::filesystem::path& file, const std::string& select,
                          const std::string& entries);

// Number of decoded video frames.
int count_frames(const std::filesystem::path& file);

// Mean absolute luma difference, over the caption's layer, between the job's `output` frame and
// `text` drawn on its `input` frame by the caption drawer itself, as the job draws it (spread over
// the fields when the request's input is interlaced), with the request's place, scale
// and outline and the rest of `settings`' style (fonts looked for in `resource_dir`). Luma only,
// softened: the encoder's chroma subsampling and ringing at glyph edges are not what it
// compares.
double caption_error(const cv::Mat& input, const cv::Mat& output, const std::string& text,
                     const JobRequest& r, const LiveSettings& settings,
                     const std::filesystem::path& resource_dir);

// What every job test starts with: a folder of its own with the error log in it, the live
// settings, the job's environment (fonts looked for in the folder, the temporary files in its
// "tmp"), the flags and the recording observer. A test sets `settings_` and runs a request.
class JobFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A burn-in of `input` into `output` as the job tests start from: the caption starts at
    // 2025-08-07 14:01:00 with "%H:%M:%S", at (4, 4), half size, no outline. A test changes
    // what it is about.
    JobRequest burn_in_request(const std::filesystem::path& input,
                               const std::filesystem::path& output) const;

    // Runs the job for `r` on this thread with `settings_` as the live settings, after the
    // observer forgot an earlier run's reports.
    JobStats run(const JobRequest& r);

    // The one message of the job (fails the test when it showed another count).
    UserMessage message() const;

    // An executable shell script standing in for FFmpeg, which the job then finds.
    std::filesystem::path fake_ffmpeg(const std::string& body);

    // caption_error with `settings_` and this folder's fonts.
    double caption_error(const cv::Mat& input, const cv::Mat& output, const std::string& text,
                         const JobRequest& r) const;

    TempDir dir_;
    LiveSettings settings_;
    LiveSettingsStore live_;
    JobEnvironment environment_;
    JobFlags flags_;
    RecordingObserver observer_;
};

}  // namespace vt::test
