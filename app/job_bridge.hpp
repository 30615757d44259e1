#pragma once
// Carries an export job's reports from its worker thread to the UI thread.

#include <QPointer>

#include "export/job.hpp"

namespace vt {

class VideoTimestampApp;

// A JobObserver whose calls, made on the worker thread, become queued calls on the UI thread.
// Nothing here waits for the UI: message boxes are posted and the worker goes on. The
// application object outlives every job (its destructor reaps the worker), so posting to it
// from the worker is safe; posts still queued when it dies are dropped by the toolkit.
class JobBridge : public JobObserver {
public:
    explicit JobBridge(VideoTimestampApp& app) : app_(app) {}
    void on_running(bool running) override;
    void on_progress(int percent) override;
    void on_message(const UserMessage& message) override;
    void on_progress_sample(const ProgressSample& sample) override;

private:
    VideoTimestampApp& app_;
};

}  // namespace vt
