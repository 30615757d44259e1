// Closing the main window while a burn-in job runs ends the program at once and cleanly: the exit
// code is 0, nothing aborts, and it does not wait for the job. Run as its own program, because it
// ends the process it runs in.

#include <QElapsedTimer>
#include <QMainWindow>
#include <QProgressBar>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "app/program.hpp"
#include "app/qt_paths.hpp"
#include "app/video_timestamp_app.hpp"
#include "tests/app/fake_dialogs.hpp"
#include "tests/support/test_support.hpp"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // Keeps the notice out of the way: a configuration folder where it is accepted.
    static vt::test::TempDir dir;
    const auto state_dir = dir.path() / "veltaro" / "video_timestamp_add";
    std::filesystem::create_directories(state_dir);
    std::FILE* f = std::fopen((state_dir / "user_state.json").c_str(), "w");
    std::fputs(R"({"notice_accepted": true, "notice_version": 1})", f);
    std::fclose(f);
    qputenv("XDG_CONFIG_HOME", dir.path().c_str());

    const auto clip = dir / "long.mp4";
    if (!vt::test::make_clip(clip, 320, 240, 25, 60.0, false)) {
        std::fprintf(stderr, "could not make the clip\n");
        return 2;
    }
    static const auto begun = std::chrono::steady_clock::now();
    std::at_quick_exit([] {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now() - begun)
                            .count();
        std::printf("left %lld ms after start, with the job still running\n",
                    static_cast<long long>(ms));
        std::fflush(stdout);
        std::error_code ec;
        std::filesystem::remove_all(dir.path(), ec);  // no destructors run on this way out
    });

    QApplication qt_app(argc, argv);
    vt::test::FakeDialogs::State answers;
    answers.open_answers.push_back(vt::to_qstring(clip));
    const int rc = vt::run_program(qt_app, std::make_unique<vt::test::FakeDialogs>(answers),
                                   [](vt::VideoTimestampApp& app) {
                                       app.select_input();
                                       app.start_processing();
                                       // Close the window once the job is well under way.
                                       auto* poll = new QTimer(app.root);
                                       QObject::connect(poll, &QTimer::timeout, [&app] {
                                           if (app.controls.progress->value() >= 1) {
                                               app.root->close();
                                           }
                                       });
                                       poll->start(20);
                                   });
    // Reached only when the job had already ended: the test did not test what it should.
    std::fprintf(stderr, "the job ended before the window was closed (rc %d)\n", rc);
    return 3;
}
