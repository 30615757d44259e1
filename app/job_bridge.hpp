#pragma once
// Carries an export job's reports from its worker thread to the UI thread.

#include <QObject>
#include <QPointer>
#include <functional>

#include "export/job.hpp"

namespace vt {

// What each report of a job does on the UI thread.
struct JobReports {
    std::function<void(bool running)> running;
    std::function<void(int percent)> progress;  // 0..100
    std::function<void(const UserMessage& message)> message;
    std::function<void(const ProgressSample& sample)> sample;
};

// A JobObserver whose calls, made on the worker thread, become queued calls of `reports` on
// the UI thread, delivered through `context`. Nothing here waits for the UI: message boxes are
// posted and the worker goes on. The context (the job controller, which owns this bridge)
// outlives every job, its destructor reaping the worker; posts still queued when it dies are
// dropped by the toolkit.
class JobBridge : public JobObserver {
public:
    JobBridge(QObject* context, JobReports reports)
        : context_(context), reports_(std::move(reports)) {}
    void on_running(bool running) override;
    void on_progress(int percent) override;
    void on_message(const UserMessage& message) override;
    void on_progress_sample(const ProgressSample& sample) override;

private:
    // Runs `call` on the UI thread, later.
    void post(std::function<void()> call);

    QObject* context_;
    JobReports reports_;
};

}  // namespace vt
