#pragma once
// The export job's part of the application object: starting and stopping a job, its worker
// thread, the bridge that carries the worker's reports to the UI thread, the per-frame settings
// handed to a running job, and the progress text. Its state is its own. UI thread only, except
// where a member says otherwise.

#include <QObject>
#include <atomic>
#include <memory>
#include <thread>

#include "app/job_host.hpp"
#include "export/job.hpp"
#include "export/job_progress.hpp"
#include "export/live_settings.hpp"

namespace vt {

class JobHost;
class AppProbe;
class JobBridge;
struct CaptionControls;

class JobController : public QObject {
    Q_OBJECT

public:
    // `app` owns this controller and outlives it.
    explicit JobController(JobHost& app);
    // Stops a running job and waits for its worker.
    ~JobController() override;

    // True while a job runs (any thread).
    bool processing() const { return flags_.processing.load(); }

    // What became of "开始处理".
    enum class StartOutcome {
        Started,
        NotStarted,     // refused, or the user said no
        UseBurnInMode,  // the user chose "改用硬字幕" for an MKV that would play turned
    };
    // "开始处理": validates the settings, asks what must be asked (a caption off the picture,
    // an MKV that will play turned) and starts the worker; reports what is wrong instead. A
    // busy cursor shows while the input is read for the questions.
    StartOutcome start_processing();
    // "停止": asks a running job to stop after the frame being drawn.
    void stop_processing();
    // Hands what a running job reads for every frame, taken from `c`, to the job. The one
    // entry for the per-frame settings: the control binders call it on every change.
    void publish(const CaptionControls& c);

private:
    friend class AppProbe;

    // Start disabled and stop enabled while a job runs; the other way round after it.
    void _set_buttons_state(bool processing_now);
    // Shows a running job's progress sample as text beside the progress bar.
    void _show_progress_sample(const ProgressSample& sample);

    // The job-start settings as the controls hold them.
    JobForm _job_form() const;
    // Waits for the worker of the last job to end (it ends by itself; this only reaps it).
    void _join_worker();

    JobHost& app_;
    // Shared with the worker: `processing` (a job is running) and `stop` (stop requested).
    JobFlags flags_;
    // The per-frame settings, read by the worker.
    LiveSettingsStore live_settings_;
    std::unique_ptr<JobBridge> bridge_;    // the worker's reports to the UI
    std::thread worker_;                   // the last job's thread, until reaped
    ProgressEstimator progress_estimate_;  // the running job's estimate (UI thread)
    JobState shown_;                       // what the main window shows of the job
};

}  // namespace vt
