/*
 * Passes settings between threads under a mutex, with a version counter that lets a reader skip
 * the lock when nothing new was published.
 */
#include "export/live_settings.hpp"

namespace vt {

void LiveSettingsStore::publish(const LiveSettings& settings) {
    std::lock_guard lock(mutex_);
    settings_ = settings;
    version_.fetch_add(1, std::memory_order_release);
}

bool LiveSettingsStore::refresh(LiveSettings& local, std::uint64_t& seen) const {
    if (version_.load(std::memory_order_acquire) == seen) {
        return false;
    }
    std::lock_guard lock(mutex_);
    local = settings_;
    // Relaxed order is enough here, since publish moves the counter only while holding this same
    // mutex.
    seen = version_.load(std::memory_order_relaxed);
    return true;
}

LiveSettings LiveSettingsStore::get() const {
    std::lock_guard lock(mutex_);
    return settings_;
}

}  // namespace vt
