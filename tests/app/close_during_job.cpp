// Closing the main window once while a burn-in job runs ends the program, and with it the FFmpeg
// encoder, and deletes the unfinished output. Run as its own program, because it ends the
// process it runs in. FFmpeg is reached through a wrapper first on the search path that notes
// the encoder's process id and then becomes the real FFmpeg.

#include <sys/stat.h>
#include <QMainWindow>
#include <QProgressBar>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "app/program.hpp"
#include "app/qt_paths.hpp"
#include "app/video_timestamp_app.hpp"
#include "ffmpeg/ffmpeg_locator.hpp"
#include "tests/app/fake_dialogs.hpp"
#include "tests/support/test_support.hpp"

namespace {

namespace fs = std::filesystem;

vt::test::TempDir* dir = nullptr;
fs::path output;  // the job's output file
bool closed = false;

// The three outcomes of closing the window during a job; exits with 0 when all hold.
[[noreturn]] void check_and_exit() {
    int failures = 0;
    if (!closed) {
        std::fprintf(stderr, "the job ended before the window was closed\n");
        ++failures;
    }
    std::ifstream pid_file(dir->path() / "encoder.pid");
    long pid = 0;
    if (!(pid_file >> pid) || pid <= 0) {
        std::fprintf(stderr, "the encoder never started\n");
        ++failures;
    } else if (::kill(static_cast<pid_t>(pid), 0) == 0) {
        std::fprintf(stderr, "the encoder (process %ld) still runs\n", pid);
        ::kill(static_cast<pid_t>(pid), SIGKILL);
        ++failures;
    }
    std::error_code ec;
    if (output.empty() || fs::exists(output, ec)) {
        std::fprintf(stderr, "the unfinished output %s was left behind\n", output.c_str());
        ++failures;
    }
    std::fflush(stderr);
    fs::remove_all(dir->path(), ec);
    std::_Exit(failures == 0 ? 0 : 1);
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    dir = new vt::test::TempDir;
    // Keeps the notice out of the way: a configuration folder where it is accepted.
    const auto state_dir = dir->path() / "veltaro" / "video_timestamp_add";
    fs::create_directories(state_dir);
    std::ofstream(state_dir / "user_state.json")
        << R"({"notice_accepted": true, "notice_version": 1})";
    qputenv("XDG_CONFIG_HOME", dir->path().c_str());

    const std::string path_var = std::getenv("PATH") ? std::getenv("PATH") : "";
    const auto real_ffmpeg = vt::find_on_search_path("ffmpeg", path_var);
    if (real_ffmpeg.empty()) {
        std::fprintf(stderr, "ffmpeg is not installed\n");
        return 2;
    }
    const auto bin = dir->path() / "bin";
    fs::create_directories(bin);
    std::ofstream(bin / "ffmpeg") << "#!/bin/sh\necho $$ > '"
                                  << (dir->path() / "encoder.pid").string() << "'\nexec '"
                                  << real_ffmpeg.string() << "' \"$@\"\n";
    ::chmod((bin / "ffmpeg").c_str(), 0755);
    qputenv("PATH", (bin.string() + ":" + path_var).c_str());

    const auto clip = dir->path() / "long.mp4";
    if (!vt::test::make_clip(clip, 320, 240, 25, 60.0, false)) {
        std::fprintf(stderr, "could not make the clip\n");
        return 2;
    }
    std::at_quick_exit([] { check_and_exit(); });

    QApplication qt_app(argc, argv);
    vt::test::FakeDialogs::State answers;
    answers.open_answers.push_back(vt::to_qstring(clip));
    vt::run_program(qt_app, std::make_unique<vt::test::FakeDialogs>(answers),
                    [](vt::VideoTimestampApp& app) {
                        app.select_input();
                        output = vt::to_path(app.output_path);
                        app.start_processing();
                        // Close the window once, as a user does, when the job is under way.
                        auto* poll = new QTimer(app.root);
                        QObject::connect(poll, &QTimer::timeout, [&app, poll] {
                            if (app.controls.progress->value() >= 1 && !closed) {
                                closed = true;
                                poll->stop();
                                app.root->close();
                                // A close that is ignored leaves the program running.
                                QTimer::singleShot(10000, qApp, [] {
                                    std::fprintf(stderr, "the close was ignored\n");
                                    check_and_exit();
                                });
                            }
                        });
                        poll->start(20);
                    });
    check_and_exit();
}
