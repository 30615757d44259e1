// Starting and stopping the export job, and what the job reports back.

#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QProgressBar>
#include <QPushButton>
#include <algorithm>
#include <exception>

#include "app/job_bridge.hpp"
#include "app/video_timestamp_app.hpp"
#include "base/log.hpp"
#include "base/numbers.hpp"
#include "base/paths.hpp"
#include "render/draw_text.hpp"
#include "render/font.hpp"

namespace vt {
namespace {

MessageKind kind_of(const UserMessage& m) {
    switch (m.kind) {
        case UserMessage::Info:
            return MessageKind::Info;
        case UserMessage::Warning:
            return MessageKind::Warning;
        case UserMessage::Error:
            break;
    }
    return MessageKind::Error;
}

}  // namespace

void JobBridge::on_running(bool running) {
    QMetaObject::invokeMethod(
        &app_, [app = &app_, running] { app->_set_buttons_state(running); }, Qt::QueuedConnection);
}

void JobBridge::on_progress(int percent) {
    const int value = std::clamp(percent, 0, 100);
    QMetaObject::invokeMethod(
        &app_, [app = &app_, value] { app->controls.progress->setValue(value); },
        Qt::QueuedConnection);
}

void JobBridge::on_progress_sample(const ProgressSample& sample) {
    QMetaObject::invokeMethod(
        &app_, [app = &app_, sample] { app->_show_progress_sample(sample); }, Qt::QueuedConnection);
}

void JobBridge::on_message(const UserMessage& message) {
    const auto kind = kind_of(message);
    const QString title = QString::fromStdString(message.title);
    const QString text = QString::fromStdString(message.text);
    QMetaObject::invokeMethod(
        &app_,
        [app = &app_, kind, title, text] { app->dialogs().message(app->root, kind, title, text); },
        Qt::QueuedConnection);
}

VideoTimestampApp::~VideoTimestampApp() {
    // No decoded moment may arrive while the members it would touch go away.
    frame_seeker_.reset();
    if (job.worker.joinable()) {
        // Only reached when the application object goes away on its own (tests); at program
        // exit run_program stops a running job first and abandons one that does not stop.
        job._stop_flag = true;
        job.worker.join();
    }
}

JobForm VideoTimestampApp::_job_form() const {
    // The file the entry shows, whatever was chosen before it was typed over.
    return job_form_of(_read_controls(), controls.input_entry->text().trimmed().toStdString(),
                       output_path.toStdString());
}

void VideoTimestampApp::_join_worker() {
    if (job.worker.joinable()) {
        job.worker.join();
    }
}

void VideoTimestampApp::start_processing() {
    try {
        _on_input_entry_commit();
        _start_time_and_pattern();  // the start entry's note tells whether the time was read
        auto checked = validate_job(_job_form());
        if (auto* message = std::get_if<UserMessage>(&checked)) {
            _show_message(kind_of(*message), QString::fromStdString(message->title),
                          QString::fromStdString(message->text));
            return;
        }
        if (job.processing.exchange(true)) {
            return;
        }
        // What the user set for this job is what the next start offers.
        _save_user_settings();
        _join_worker();  // the previous job has ended; reap its thread
        if (!job.bridge) {
            job.bridge = std::make_unique<JobBridge>(*this);
        }
        JobEnvironment environment;
        environment.catalogue = fonts_map;
        environment.resource_dir = resource_dir();
        job.worker = std::thread([this, request = std::get<JobRequest>(std::move(checked)),
                                  environment = std::move(environment)] {
            run_export_job(request, job.live_settings, *job.bridge, job.flags, environment);
        });
    } catch (const std::exception& e) {
        job.processing = false;
        log_err(std::string("start_processing error:\n") + e.what());
        _show_message(MessageKind::Error, "错误", QString("处理失败：") + e.what());
    }
}

void VideoTimestampApp::stop_processing() {
    job._stop_flag = true;
}

void VideoTimestampApp::_set_buttons_state(bool processing_now) {
    controls.btn_start->setEnabled(!processing_now);
    controls.btn_stop->setEnabled(processing_now);
    // Each job starts its estimate afresh; the text shows only while a job runs.
    job.progress_estimate = ProgressEstimator{};
    controls.progress_text->clear();
    if (!processing_now) {
        controls.progress->setValue(0);
    }
}

void VideoTimestampApp::_show_progress_sample(const ProgressSample& sample) {
    if (!job_running()) {
        return;  // a sample that arrived after the job's end
    }
    controls.progress_text->setText(
        QString::fromStdString(format_progress_text(job.progress_estimate.update(sample))));
}

void VideoTimestampApp::_publish_settings() {
    job.live_settings.publish(live_settings_of(_read_controls()));
}

void VideoTimestampApp::_connect_live_settings() {
    // Every source live_settings_of() takes from the snapshot, and nothing else, is listed here.
    const auto publish = [this] { _publish_settings(); };
    for (ToolkitVar<QString>* text : {&custom_text_var, &separator_var}) {
        text->on_write(publish);
    }
    for (ToolkitVar<bool>* flag : {&weekday_enabled, &weekday_after_date, &custom_after_date}) {
        flag->on_write(publish);
    }
    font.on_write(publish);
    color.on_write(publish);
    stroke_color.on_write(publish);
    jagged_strength.on_write(publish);
    for (QLineEdit* entry : {controls.font_pt_entry, controls.font_entry, controls.jagged_entry}) {
        connect(entry, &QLineEdit::textChanged, this, publish);
    }
    _publish_settings();
}

}  // namespace vt
