#pragma once
// Tells ThreadSanitizer of an ordering between threads that a library not built with it
// provides: work handed to another thread through Qt's posted events or its thread pool is
// ordered by locks inside Qt, which the sanitizer cannot see. The sender calls
// handoff_release(token) before it hands the work over, the receiver handoff_acquire(token)
// before it touches the work; `token` is any address both sides know (the bridge object, the
// task). Without ThreadSanitizer both compile to nothing. Any thread.

#if defined(__SANITIZE_THREAD__)
#define VT_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VT_THREAD_SANITIZER 1
#endif
#endif

#if defined(VT_THREAD_SANITIZER)
#include <sanitizer/tsan_interface.h>
#endif

namespace vt {

inline void handoff_release([[maybe_unused]] const void* token) noexcept {
#if defined(VT_THREAD_SANITIZER)
    __tsan_release(const_cast<void*>(token));
#endif
}

inline void handoff_acquire([[maybe_unused]] const void* token) noexcept {
#if defined(VT_THREAD_SANITIZER)
    __tsan_acquire(const_cast<void*>(token));
#endif
}

}  // namespace vt
