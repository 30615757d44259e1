// Starting and stopping the export job, and what the job reports back.

#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QProgressBar>
#include <QPushButton>
#include <algorithm>
#include <exception>

#include "app/busy_cursor.hpp"
#include "app/caption_controls.hpp"
#include "app/handler_guard.hpp"
#include "app/job_bridge.hpp"
#include "app/job_controller.hpp"
#include "app/job_host.hpp"
#include "app/qt_paths.hpp"
#include "base/log.hpp"
#include "base/paths.hpp"
#include "export/job_questions.hpp"

namespace vt {

JobController::JobController(JobHost& app) : app_(app) {}

JobController::~JobController() {
    if (worker_.joinable()) {
        // Only reached when the application object goes away on its own (tests); at program
        // exit run_program stops a running job first and abandons one that does not stop.
        flags_.stop = true;
        worker_.join();
    }
}

JobForm JobController::_job_form() const {
    // The file the entry shows, whatever was chosen before it was typed over.
    JobForm form = job_form_of(app_.read_controls(), app_.input_video().toStdString(),
                               app_.output_video().toStdString());
    form.range = app_.job_range();
    form.footage = app_.footage_clock();
    return form;
}

void JobController::_join_worker() {
    if (worker_.joinable()) {
        worker_.join();
    }
}

JobController::StartOutcome JobController::start_processing() {
    StartOutcome outcome = StartOutcome::NotStarted;
    guard(
        JOB_LOG_CONTEXT,
        [this, &outcome] {
            app_.commit_input_entry();
            app_.start_time_and_pattern();  // the start entry's note tells whether the time was
                                            // read
            // Checking the input and preparing the questions reads its headers (and, for a
            // turned clip in MKV mode, runs FFmpeg once): a moment in which the window waits.
            BusyCursor busy;
            auto checked = validate_job(_job_form());
            if (auto* message = std::get_if<UserMessage>(&checked)) {
                busy.release();
                app_.show_message(message->kind, QString::fromStdString(message->title),
                                  QString::fromStdString(message->text));
                return;
            }
            if (flags_.processing.load()) {
                return;
            }
            JobEnvironment environment;
            environment.catalogue = app_.font_catalogue();
            environment.resource_dir = resource_dir();
            // A caption off the picture, or an MKV that will play turned, is never made
            // without the user's word; the buttons say what each answer does.
            JobRequest& request = std::get<JobRequest>(checked);
            const std::vector<JobQuestion> questions =
                job_questions(request, live_settings_.get(), environment);
            busy.release();
            for (const JobQuestion& q : questions) {
                if (q.kind == JobQuestion::RotationLost) {
                    const int choice = app_.ask(
                        "提示",
                        QString::fromStdString(q.text + "\n\n" + std::string(MKV_ROTATION_ASK)),
                        {"改用硬字幕", "仍然生成 MKV", "取消"}, 0);
                    if (choice == 0) {
                        outcome = StartOutcome::UseBurnInMode;
                        return;
                    }
                    if (choice != 1) {
                        return;
                    }
                    // Agreed to here: the completion message need not say it again.
                    request.rotation_loss_agreed = true;
                    continue;
                }
                if (app_.ask("提示",
                             QString::fromStdString(q.text + "\n\n" + std::string(ASK_TO_GO_ON)),
                             {"仍然开始处理", "取消"}, 0) != 0) {
                    return;
                }
            }
            if (flags_.processing.exchange(true)) {
                return;
            }
            // What the user set for this job is what the next start offers.
            app_.save_settings();
            _join_worker();  // the previous job has ended; reap its thread
            if (!bridge_) {
                JobReports reports;
                reports.running = [this](bool running) { _set_buttons_state(running); };
                reports.progress = [this](int percent) {
                    shown_.percent = percent;
                    app_.show_job_state(shown_);
                };
                reports.message = [this](const UserMessage& m) {
                    if (m.kind == MessageKind::Error) {
                        shown_.failed = true;
                        app_.show_job_state(shown_);
                    }
                    app_.show_message(m.kind, QString::fromStdString(m.title),
                                      QString::fromStdString(m.text));
                };
                reports.sample = [this](const ProgressSample& s) { _show_progress_sample(s); };
                bridge_ = std::make_unique<JobBridge>(std::move(reports));
            }
            worker_ = std::thread([this, request = std::get<JobRequest>(std::move(checked)),
                                   environment = std::move(environment)] {
                run_export_job(request, live_settings_, *bridge_, flags_, environment);
            });
            outcome = StartOutcome::Started;
        },
        [this](const std::string& message) {
            flags_.processing = false;
            app_.show_message(MessageKind::Error, "错误",
                              "处理失败：" + QString::fromStdString(message));
        });
    return outcome;
}

void JobController::stop_processing() {
    flags_.stop = true;
}

void JobController::_set_buttons_state(bool processing_now) {
    shown_.running = processing_now;
    if (processing_now) {
        shown_.failed = false;
    }
    // Each job starts its estimate afresh; the text shows only while a job runs.
    progress_estimate_ = ProgressEstimator{};
    shown_.progress_text.clear();
    if (!processing_now) {
        shown_.percent = 0;
    }
    app_.show_job_state(shown_);
}

void JobController::_show_progress_sample(const ProgressSample& sample) {
    if (!processing()) {
        return;  // a sample that arrived after the job's end
    }
    shown_.progress_text =
        QString::fromStdString(format_progress_text(progress_estimate_.update(sample)));
    app_.show_job_state(shown_);
}

void JobController::publish(const CaptionControls& c) {
    live_settings_.publish(live_settings_of(c));
}

}  // namespace vt
