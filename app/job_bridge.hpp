#pragma once
// Carries an export job's reports from its worker thread to the UI thread.

#include "export/job.hpp"

namespace vt {

class JobController;

// A JobObserver whose calls, made on the worker thread, become queued calls on the UI thread.
// Nothing here waits for the UI: message boxes are posted and the worker goes on. The job
// controller outlives every job (its destructor reaps the worker), so posting to it from the
// worker is safe; posts still queued when it dies are dropped by the toolkit.
class JobBridge : public JobObserver {
public:
    explicit JobBridge(JobController& job) : job_(job) {}
    void on_running(bool running) override;
    void on_progress(int percent) override;
    void on_message(const UserMessage& message) override;
    void on_progress_sample(const ProgressSample& sample) override;

private:
    JobController& job_;
};

}  // namespace vt
