#pragma once
// Carries an export job's reports from its worker thread to the UI thread.

#include <functional>

#include "app/ui_calls.hpp"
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
// the UI thread. Nothing here waits for the UI: message boxes are posted and the worker goes
// on. Made on the UI thread by the job controller, which owns it and outlives every job, its
// destructor reaping the worker; posts still queued when the bridge dies are dropped.
class JobBridge : public JobObserver {
public:
    explicit JobBridge(JobReports reports) : calls_("job_report"), reports_(std::move(reports)) {}
    void on_running(bool running) override;
    void on_progress(int percent) override;
    void on_message(const UserMessage& message) override;
    void on_progress_sample(const ProgressSample& sample) override;

private:
    // Runs `call` on the UI thread, later.
    void post(std::function<void()> call);

    UiCalls calls_;
    JobReports reports_;
};

}  // namespace vt
