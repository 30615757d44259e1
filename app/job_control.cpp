// Starting and stopping the export job, and what the job reports back.

#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QProgressBar>
#include <QPushButton>
#include <algorithm>
#include <exception>

#include "app/handler_guard.hpp"
#include "app/job_bridge.hpp"
#include "app/job_controller.hpp"
#include "app/qt_paths.hpp"
#include "app/video_timestamp_app.hpp"
#include "base/log.hpp"
#include "base/paths.hpp"
#include "export/job_questions.hpp"

namespace vt {

void JobBridge::on_running(bool running) {
    QMetaObject::invokeMethod(
        &job_, [job = &job_, running] { job->_set_buttons_state(running); }, Qt::QueuedConnection);
}

void JobBridge::on_progress(int percent) {
    const int value = std::clamp(percent, 0, 100);
    QMetaObject::invokeMethod(
        &job_, [app = &job_.app_, value] { app->controls.progress->setValue(value); },
        Qt::QueuedConnection);
}

void JobBridge::on_progress_sample(const ProgressSample& sample) {
    QMetaObject::invokeMethod(
        &job_, [job = &job_, sample] { job->_show_progress_sample(sample); }, Qt::QueuedConnection);
}

void JobBridge::on_message(const UserMessage& message) {
    const auto kind = message.kind;
    const QString title = QString::fromStdString(message.title);
    const QString text = QString::fromStdString(message.text);
    QMetaObject::invokeMethod(
        &job_,
        [app = &job_.app_, kind, title, text] {
            app->dialogs().message(app->root, kind, title, text);
        },
        Qt::QueuedConnection);
}

JobController::JobController(VideoTimestampApp& app) : app_(app) {}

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
    JobForm form = job_form_of(app_._read_controls(),
                               path_text_as_given(app_.controls.input_entry->text()).toStdString(),
                               app_.output_path.toStdString());
    form.range = app_.process_range;
    return form;
}

void JobController::_join_worker() {
    if (worker_.joinable()) {
        worker_.join();
    }
}

void JobController::start_processing() {
    guard(
        JOB_LOG_CONTEXT,
        [this] {
            app_._on_input_entry_commit();
            app_._start_time_and_pattern();  // the start entry's note tells whether the time was
                                             // read
            auto checked = validate_job(_job_form());
            if (auto* message = std::get_if<UserMessage>(&checked)) {
                app_._show_message(message->kind, QString::fromStdString(message->title),
                                   QString::fromStdString(message->text));
                return;
            }
            if (flags_.processing.load()) {
                return;
            }
            JobEnvironment environment;
            environment.catalogue = app_.fonts_map;
            environment.resource_dir = resource_dir();
            // A caption off the picture, or an MKV that will play turned, is never made
            // without the user's word.
            for (const JobQuestion& q : job_questions(std::get<JobRequest>(checked),
                                                      live_settings_.get(), environment)) {
                const std::string_view ask =
                    q.kind == JobQuestion::RotationLost ? MKV_ROTATION_ASK : ASK_TO_GO_ON;
                if (!app_.dialogs().ask_ok_cancel(
                        app_.root, "提示",
                        QString::fromStdString(q.text + "\n\n" + std::string(ask)))) {
                    return;
                }
            }
            if (flags_.processing.exchange(true)) {
                return;
            }
            // What the user set for this job is what the next start offers.
            app_._save_user_settings();
            _join_worker();  // the previous job has ended; reap its thread
            if (!bridge_) {
                bridge_ = std::make_unique<JobBridge>(*this);
            }
            worker_ = std::thread([this, request = std::get<JobRequest>(std::move(checked)),
                                   environment = std::move(environment)] {
                run_export_job(request, live_settings_, *bridge_, flags_, environment);
            });
        },
        [this](const std::string& message) {
            flags_.processing = false;
            app_._show_message(MessageKind::Error, "错误",
                               "处理失败：" + QString::fromStdString(message));
        });
}

void JobController::stop_processing() {
    flags_.stop = true;
}

void JobController::_set_buttons_state(bool processing_now) {
    auto& c = app_.controls;
    c.btn_start->setEnabled(!processing_now);
    c.btn_stop->setEnabled(processing_now);
    // Each job starts its estimate afresh; the text shows only while a job runs.
    progress_estimate_ = ProgressEstimator{};
    c.progress_text->clear();
    if (!processing_now) {
        c.progress->setValue(0);
    }
}

void JobController::_show_progress_sample(const ProgressSample& sample) {
    if (!processing()) {
        return;  // a sample that arrived after the job's end
    }
    app_.controls.progress_text->setText(
        QString::fromStdString(format_progress_text(progress_estimate_.update(sample))));
}

void JobController::publish(const CaptionControls& c) {
    live_settings_.publish(live_settings_of(c));
}

}  // namespace vt
