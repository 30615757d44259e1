#pragma once
// The settings a running job reads again for every frame, and the store that hands them from
// the UI thread to the job.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>

#include "base/types.hpp"
#include "text/caption.hpp"

namespace vt {

// The settings a running job reads again for every frame (burn-in) or caption (MKV).
struct LiveSettings {
    TextOptions text;
    int point_size = 0;               // font_pt_entry as an integer, 0 when it does not parse
    std::filesystem::path font_path;  // the chosen font file, may be empty
    int font_face_index = 0;          // the chosen face of that file
    Bgr color{255, 255, 255};
    Bgr stroke_color{0, 0, 0};
    int jagged = 0;               // 0..10
    std::optional<double> scale;  // font_entry read now; nothing when it does not parse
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
