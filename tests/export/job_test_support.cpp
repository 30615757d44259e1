/*
 * Drives outside programs for the job tests and measures what the jobs produce. Commands pass
 * through one lookup step and then a child process, whose exit status and text are read only after
 * it has ended. The ffprobe helpers build on the output-returning runner, so a missing or failing
 * program marks the test failed there and they just hand back or parse the text. Generated clips
 * are kept in function-level statics, shared by the tests of one program run. The caption measure
 * draws its own reference picture and compares it with the job's frame.
 */
#include "tests/export/job_test_support.hpp"

#include "base/paths.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <opencv2/imgproc.hpp>
#include <sstream>

#include "export/child_process.hpp"
#include "export/ffmpeg_locator.hpp"
#include "render/caption_style.hpp"
#include "render/font.hpp"
#include "tests/support/test_support.hpp"

namespace vt::test {

void RecordingObserver::on_running(bool r) {
    running.push_back(r);
}

void RecordingObserver::on_progress(int percent) {
    progress.push_back(percent);
    // The value is already in `progress` when the hook runs. The check is needed because calling
    // an empty std::function throws.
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

namespace {

// argv with its program looked up on the search path; empty (and the test failed) when absent.
std::vector<std::string> resolved(const std::vector<std::string>& argv) {
    // `argv` must hold at least the program name. A name containing a slash is used as it stands,
    // without a lookup.
    std::vector<std::string> args = argv;
    if (args[0].find('/') == std::string::npos) {
        const auto found =
            find_on_search_path(args[0], std::getenv("PATH") ? std::getenv("PATH") : "");
        if (found.empty()) {
            ADD_FAILURE() << args[0] << " not found on the search path (install ffmpeg)";
            return {};
        }
        args[0] = vt::path_to_utf8(found);
    }
    return args;
}

}  // namespace

ProgramRun run_capturing(const std::vector<std::string>& argv) {
    const auto args = resolved(argv);
    // An empty list means the lookup has already failed the test, so the result keeps its status
    // of -1 and no child starts.
    if (args.empty()) {
        return {};
    }
    ChildOptions options;
    options.pipe_stdin = false;
    options.capture_stdout = false;
    options.capture_limit = 64 << 20;
    ChildProcess child(args, options);
    ProgramRun run;
    run.status = child.wait();
    run.error_output = child.stderr_text();
    return run;
}

std::filesystem::path write_fake_ffmpeg(const std::filesystem::path& path,
                                        const std::string& body) {
    // The temporary stream closes at the end of this statement, so the script is completely
    // written before it is made executable. The `exit 0` keeps `body` from running for a version
    // query.
    std::ofstream(path) << "#!/bin/sh\n"
                        << "if [ \"$1\" = -version ]; then echo 'ffmpeg version fake'; exit 0; fi\n"
                        << body << "\n";
    std::filesystem::permissions(path, std::filesystem::perms::owner_all |
                                           std::filesystem::perms::group_read |
                                           std::filesystem::perms::group_exec |
                                           std::filesystem::perms::others_read |
                                           std::filesystem::perms::others_exec);
    return path;
}

std::string program_output(const std::vector<std::string>& argv) {
    const auto args = resolved(argv);
    if (args.empty()) {
        return {};
    }
    ChildOptions options;
    options.pipe_stdin = false;
    options.capture_stdout = true;
    options.capture_limit = 64 << 20;
    ChildProcess child(args, options);
    const int rc = child.wait();
    // EXPECT rather than ASSERT: a non-zero exit marks the test failed, but the captured output is
    // still returned to the caller.
    EXPECT_EQ(rc, 0) << args[0] << " failed: " << child.stderr_text();
    return child.stdout_text();
}

std::string probe_streams(const std::filesystem::path& file, const std::string& select,
                          const std::string& entries) {
    // `csv=p=0` drops the section name, leaving bare values: selecting "d" with
    // "stream=codec_type" gives "data\n" for a file with one data track.
    return program_output({"ffprobe", "-v", "error", "-select_streams", select, "-show_entries",
                           entries, "-of", "csv=p=0", vt::path_to_utf8(file)});
}

int count_frames(const std::filesystem::path& file) {
    const auto out = program_output({"ffprobe", "-v", "error", "-count_frames", "-select_streams",
                                     "v:0", "-show_entries", "stream=nb_read_frames", "-of",
                                     "csv=p=0", vt::path_to_utf8(file)});
    // No output, as when there is no video stream, gives -1. std::stoi stops at the line end, so
    // "30\n" gives 30.
    return out.empty() ? -1 : std::stoi(out);
}

std::filesystem::path shared_clip(const std::string& name, int w, int h, double fps, double seconds,
                                  bool audio) {
    static TempDir dir;  // removed when the program ends
    static std::map<std::string, bool> made;
    const auto path = dir.path() / name;
    // The name alone is the key, so size, rate, length and sound matter only until a clip of that
    // name has been made. A failed attempt stores false and is tried again on the next call.
    if (!made[name]) {
        ClipRecipe recipe;  // B-frames, as the footage users bring has
        recipe.width = w;
        recipe.height = h;
        recipe.fps = fps;
        recipe.seconds = seconds;
        recipe.audio = audio;
        if (path.extension() == ".avi") {
            recipe.codec = ClipCodec::Mpeg4;
        }
        made[name] = make_clip(path, recipe);
    }
    return path;
}

std::filesystem::path shared_clip(const std::string& name, const ClipRecipe& recipe) {
    // This folder and map are separate from the other overload's, so the same name used through
    // both gives two different files.
    static TempDir dir;  // removed when the program ends
    static std::map<std::string, bool> made;
    const auto path = dir.path() / name;
    if (!made[name]) {
        made[name] = make_clip(path, recipe);
    }
    return path;
}

double caption_error(const cv::Mat& input, const cv::Mat& output, const std::string& text,
                     const JobRequest& r, const LiveSettings& settings,
                     const std::filesystem::path& resource_dir) {
    FontResolver fonts(FontCatalogue{}, resource_dir);
    const CaptionStyle style = job_caption_style(settings, r);
    // Drawing on a clone leaves the caller's `input` untouched.
    cv::Mat reference = input.clone();
    draw_caption(reference, text, r.position, style, fonts);
    const IntPair size = measure_caption(text, style, fonts);
    // Clipped to the frame, since cropping outside a cv::Mat throws. With a 64 x 48 frame,
    // position (20, 40) and a 100 x 20 caption, the 102 x 22 box becomes 44 x 8.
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
    return cv::mean(diff)[0];
}

}  // namespace vt::test
