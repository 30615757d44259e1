#include "tests/support/job_fixture.hpp"

#include "base/paths.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <mutex>
#include <opencv2/imgproc.hpp>
#include <sstream>

#include "ffmpeg/ffmpeg_locator.hpp"
#include "process/child_process.hpp"
#include "render/caption_style.hpp"
#include "render/font.hpp"
#include "tests/support/test_support.hpp"
#include "video/video_reader.hpp"

namespace vt::test {

void RecordingObserver::on_running(bool r) {
    running.push_back(r);
}

// The value is recorded before the hook runs, so a hook already finds it in progress. The hook
// runs inside the job's own call, and the job waits for it.
void RecordingObserver::on_progress(int percent) {
    progress.push_back(percent);
    if (on_progress_hook) {
        on_progress_hook(percent);
    }
}

void RecordingObserver::on_progress_sample(const ProgressSample& sample) {
    samples.push_back(sample);
}

void RecordingObserver::on_message(const UserMessage& message) {
    messages.push_back(message);
}

std::function<void(int)> cut_when_read(const std::filesystem::path& file, double keep,
                                       int at_percent) {
    // The done flag lives in the returned function, which is why the lambda is mutable. With
    // at_percent 30, reports of 10, 29, 31 and 40 cut the file once, at 31.
    return [file, keep, at_percent, done = false](int percent) mutable {
        if (done || percent < at_percent) {
            return;
        }
        // Set before touching the file, so a failed cut is reported once and not at every later
        // percent.
        done = true;
        std::error_code ec;
        const auto size = std::filesystem::file_size(file, ec);
        // The assertion returns from this lambda only; the job and the test go on.
        ASSERT_FALSE(ec) << file;
        std::filesystem::resize_file(
            file, static_cast<std::uintmax_t>(static_cast<double>(size) * keep), ec);
        ASSERT_FALSE(ec) << "could not cut " << file << ": " << ec.message();
    };
}

void RecordingObserver::clear() {
    running.clear();
    progress.clear();
    samples.clear();
    messages.clear();
}

// The folder serves as log place, font folder and parent of the temporary folder. The latter is
// created here so that it exists before a job starts.
void JobFixture::SetUp() {
    set_log_path_for_testing(dir_ / "run_log.txt");
    environment_.resource_dir = dir_.path();
    environment_.temp_dir = dir_ / "tmp";
    std::filesystem::create_directories(environment_.temp_dir);
}

void JobFixture::TearDown() {
    // Runs before the fixture's members are destroyed, so the log path no longer points into the
    // folder when dir_ goes.
    set_log_path_for_testing({});
}

JobRequest JobFixture::burn_in_request(const std::filesystem::path& input,
                                       const std::filesystem::path& output) const {
    JobRequest r;
    r.input_path = input;
    r.output_path = output;
    r.clock.start = DateTime{2025, 8, 7, 14, 1, 0, 0, std::nullopt};
    r.pattern = "%H:%M:%S";
    r.position = {4, 4};
    r.scale = 0.5;
    r.output_mode = OutputMode::BurnIn;
    return r;
}

// The job gets the settings as published here. A hook that changes settings during the run has to
// publish to live_, since editing settings_ alone does not. flags_ is passed as it stands and is
// not reset between runs.
JobStats JobFixture::run(const JobRequest& r) {
    observer_.clear();
    live_.publish(settings_);
    return run_export_job(r, live_, observer_, flags_, environment_);
}

UserMessage JobFixture::message() const {
    // A non-fatal check lets the function still return a value: an empty message when there was
    // none, the first when there were several.
    EXPECT_EQ(observer_.messages.size(), 1u);
    return observer_.messages.empty() ? UserMessage{} : observer_.messages.front();
}

std::filesystem::path JobFixture::fake_ffmpeg(const std::string& body) {
    const auto p = dir_ / "fake_ffmpeg";
    write_fake_ffmpeg(p, body);
    // The path is captured by value, because the function outlives this call. Call this before
    // run, which hands the environment to the job.
    environment_.resolve_ffmpeg = [p] { return p; };
    return p;
}

double JobFixture::caption_error(const cv::Mat& input, const cv::Mat& output,
                                 const std::string& text, const JobRequest& r) const {
    // The qualifier is needed because the member of the same name hides the free function.
    return test::caption_error(input, output, text, r, settings_, dir_.path());
}

std::filesystem::path write_fake_ffmpeg(const std::filesystem::path& path,
                                        const std::string& body) {
    // The version query exits before the body, so a body of "exit 1" still passes as FFmpeg and
    // then fails the real command. The body sees the arguments the job passed.
    std::ofstream(path) << "#!/bin/sh\n"
                        << "if [ \"$1\" = -version ]; then echo 'ffmpeg version fake'; exit 0; fi\n"
                        << body << "\n";
    std::filesystem::permissions(
        path, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                  std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                  std::filesystem::perms::others_exec);
    return path;
}

std::string probe_streams(const std::filesystem::path& file, const std::string& select,
                          const std::string& entries) {
    // "p=0" leaves out the section name, so a line reads "h264" and not "stream,h264".
    return program_output({"ffprobe", "-v", "error", "-select_streams", select, "-show_entries",
                           entries, "-of", "csv=p=0", vt::path_to_utf8(file)});
}

int count_frames(const std::filesystem::path& file) {
    // -count_frames makes ffprobe read the stream through and count, so the number does not rest
    // on the header. No output gives -1.
    const auto out = program_output({"ffprobe", "-v", "error", "-count_frames", "-select_streams",
                                     "v:0", "-show_entries", "stream=nb_read_frames", "-of",
                                     "csv=p=0", vt::path_to_utf8(file)});
    return out.empty() ? -1 : std::stoi(out);
}

namespace {

// Whether the decoder calls the frames of `input` interlaced (asked once per file).
bool interlaced_input(const std::filesystem::path& input) {
    // The lock is held during the probe as well, so threads asking about the same file do not open
    // it twice. The answer is kept by path and stays the same if the file is later replaced.
    static std::mutex guard;
    static std::map<std::filesystem::path, bool> known;
    const std::lock_guard<std::mutex> lock(guard);
    if (const auto it = known.find(input); it != known.end()) {
        return it->second;
    }
    bool interlaced = false;
    try {
        VideoReader reader;
        // The field order is asked only after a successful open. An input that cannot be opened or
        // read counts as progressive.
        interlaced = reader.open(input, read_video_facts(input, FrameListing::HeadersOnly)) &&
                     reader.field_order() != FieldOrder::Progressive;
    } catch (const InputReadError&) {
        interlaced = false;
    }
    known[input] = interlaced;
    return interlaced;
}

}  // namespace

double caption_error(const cv::Mat& input, const cv::Mat& output, const std::string& text,
                     const JobRequest& r, const LiveSettings& settings,
                     const std::filesystem::path& resource_dir) {
    // Fonts come from the same folder the job was given, so that reference and output can use the
    // same glyphs.
    FontResolver fonts(FontCatalogue{}, resource_dir);
    const CaptionStyle style = job_caption_style(settings, r);
    // A plain cv::Mat copy shares its pixels; the clone keeps the caption out of the caller's
    // input frame.
    cv::Mat reference = input.clone();
    // Drawn as the job draws it: spread over the two fields of an interlaced input's frames.
    if (interlaced_input(r.input_path)) {
        draw_caption_on_fields(reference, text, r.position, style, fonts);
    } else {
        draw_caption(reference, text, r.position, style, fonts);
    }
    const IntPair size = measure_caption(text, style, fonts);
    // The intersection clips the box to the frame: at x = 100 in a frame 160 wide, at most 60
    // columns remain. The caption has to overlap the frame, because cvtColor rejects an empty
    // image.
    const cv::Rect region = cv::Rect(r.position.x, r.position.y, size.x + 2, size.y + 2) &
                            cv::Rect(0, 0, input.cols, input.rows);
    const auto luma = [&](const cv::Mat& bgr) {
        cv::Mat gray;
        cv::Mat soft;
        cv::cvtColor(bgr(region), gray, cv::COLOR_BGR2GRAY);
        cv::GaussianBlur(gray, soft, cv::Size(3, 3), 0);
        return soft;
    };
    cv::Mat diff;
    cv::absdiff(luma(reference), luma(output), diff);
    // The mean covers the whole box, not just the glyphs: a difference of 10 over a quarter of it
    // gives 2.5, and equal pictures give 0.
    return cv::mean(diff)[0];
}

}  // namespace vt::test
