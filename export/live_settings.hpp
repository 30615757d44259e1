#pragma once
// The settings a running job reads again for every frame, and the store that hands them from
// the UI thread to the job.

#include <atomic>
#include <cstdint>
#include <mutex>

#include "render/caption_style.hpp"
#include "text/caption.hpp"

namespace vt {

// The settings a running job reads again for every frame (burn-in) or caption (MKV).
struct LiveSettings {
    TextOptions text;
    // The caption's look as the controls hold it now. A job keeps the scale and the outline
    // width it read at its start (job_caption_style); the rest it takes from here as it goes.
    CaptionStyle style;
};

// The live settings shared between the UI thread (writer) and a job (reader). Readers pay one
// atomic load per frame when nothing changed.
class LiveSettingsStore {
public:
    // UI thread, on every control change.
    void publish(const LiveSettings& settings);
    // Worker: copies the settings into `local` only when they changed since `seen` (start with
    // seen = 0); returns true when it copied.
    bool refresh(LiveSettings& local, std::uint64_t& seen) const;
    // A copy of the current settings. Any thread.
    LiveSettings get() const;

private:
    mutable std::mutex mutex_;
    LiveSettings settings_;
    std::atomic<std::uint64_t> version_{1};
};

}  // namespace vt
